/*
 * Lays out one sheet with the theme's small controls, its named colours and the stage surface, and
 * registers it as a single picture. The callback builds the sheet from top to bottom as rows in
 * one vertical stack, showing states such as disabled, focused and pressed next to the normal
 * ones. Widgets are created without a parent and pass to the sheet when their row joins the stack.
 * Swatch and Stage do their own painting and look their colours up each time they paint.
 */
#include "screenshot_registry.h"

#include "theme/card_field_background.h"
#include "theme/key_hint.h"
#include "theme/panel_action.h"
#include "theme/panel_header.h"
#include "theme/primary_button_style.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

// A swatch of one theme colour, painted at paint time like every view does.
class Swatch : public QWidget {
public:
    // Keeps the dynamic colour itself rather than a resolved one, so that each paint can resolve
    // it for this widget.
    explicit Swatch(DynamicColor color) : m_color(color) { setFixedSize(40, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color.current(this));
        painter.setPen(Theme::hairline.current(this));
        // A one-pixel pen draws the right and bottom edges just outside the given rectangle.
        // Shrinking 40 by 24 to 39 by 23 keeps the whole outline inside the swatch.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    DynamicColor m_color;
};

class Stage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stageSurface(QRectF(rect()), this));
    }
};

} // namespace

CORVALEN_SCREENSHOT("theme-controls", [](ScreenshotContext&) -> std::unique_ptr<QWidget> {
    auto sheet = std::make_unique<QWidget>();
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    // This colour is resolved once, while the sheet is built, unlike those in the swatches.
    palette.setColor(QPalette::Window, Theme::rail.current());
    sheet->setPalette(palette);
    auto* stack = new QVBoxLayout(sheet.get());
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(12);

    stack->addWidget(new PanelHeader("Recently used", new PanelAction("Clear", [] {})));
    auto* disabled = new PanelAction("Disabled action", [] {});
    disabled->setEnabled(false);
    stack->addWidget(new PanelHeader("Saved places", disabled));

    auto* row = new QHBoxLayout;
    row->addWidget(new KeyHint("Ctrl+L"));
    row->addWidget(new KeyHint("1"));
    for (const char* name : {"clock", "xmark.circle.fill", "arrow.uturn.backward", "exclamationmark.circle",
                             "chevron.left", "chevron.right"})
        row->addWidget(new SymbolButton(QString::fromLatin1(name), 16, Theme::accent));
    // The stretch takes the leftover width, so the items stay at the left in their own size.
    row->addStretch(1);
    stack->addLayout(row);

    auto* fields = new QHBoxLayout;
    for (bool focused : {false, true}) {
        auto* field = new CardFieldBackground;
        field->setFixedSize(120, 30);
        // The focused look is set by hand, since keyboard focus could not be in two places and
        // need not be here at all.
        field->setFocused(focused);
        fields->addWidget(field);
    }
    fields->addStretch(1);
    stack->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton("Save and Next");
    PrimaryButtonStyle::apply(save);
    auto* off = new QPushButton("Save and Next");
    PrimaryButtonStyle::apply(off);
    off->setEnabled(false);
    auto* pressed = new QPushButton("Pressed");
    PrimaryButtonStyle::apply(pressed);
    // Shows the pressed look without a mouse press, so no click is sent.
    pressed->setDown(true);
    buttons->addWidget(save);
    buttons->addWidget(pressed);
    buttons->addWidget(off);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    auto* swatches = new QGridLayout;
    const std::pair<const char*, DynamicColor> colours[] = {
        {"accent", Theme::accent},     {"stageTop", Theme::stageTop},           {"stageBottom", Theme::stageBottom},
        {"rail", Theme::rail},         {"paper", Theme::paper},                 {"field", Theme::field},
        {"bar", Theme::bar},           {"hairline", Theme::hairline},           {"tickUntouched", Theme::tickUntouched},
        {"tickSkipped", Theme::tickSkipped}, {"warning", Theme::warning}};
    int position = 0;
    for (const auto& [name, colour] : colours) {
        auto* cell = new QHBoxLayout;
        cell->addWidget(new Swatch(colour));
        cell->addWidget(new ThemeText(QString::fromLatin1(name), Theme::font(Theme::TextStyle::caption),
                                      Theme::Foreground::secondary));
        // Fills three columns row by row: position 3, rail, starts the second row, and position
        // 10, warning, lands in row 3, column 1, counted from zero.
        swatches->addLayout(cell, position / 3, position % 3);
        ++position;
    }
    stack->addLayout(swatches);
    auto* stage = new Stage;
    // This widget has no content to give it a size, so the height is fixed to keep the surface
    // visible.
    stage->setFixedHeight(60);
    stack->addWidget(stage);
    sheet->resize(420, 400);
    return sheet;
});
