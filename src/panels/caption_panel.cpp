/*
 * Ties the caption editor and the text read from the back of the print to the model. An edit goes
 * to AppModel::setCaption, and captionChanged brings the caption back to the editor, where
 * showText drops a text it already has, so the round trip ends there. What stands under the field
 * is decided in refresh, which reads the model afresh at each call.
 */
#include "panels/caption_panel.h"

#include "model/app_model.h"
#include "panels/caption_editor.h"
#include "panels/rail_focus.h"
#include "theme/card_field_background.h"
#include "theme/panel_header.h"
#include "theme/spinner.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalen {

namespace {
constexpr int captionLines = 3;
constexpr int backLines = 3;
} // namespace

CaptionPanel::CaptionPanel(AppModel& model, RailFocus& focus, QWidget* parent)
    : QWidget(parent), m_model(model), m_focus(focus)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(new PanelHeader(QStringLiteral("Caption")));

    m_field = new CardFieldBackground;
    auto* inside = new QVBoxLayout(m_field);
    inside->setContentsMargins(8, 6, 8, 6);
    m_editor = new CaptionEditor(captionLines);
    m_editor->setFont(Theme::font(Theme::TextStyle::body));
    m_editor->setPlaceholderText(QStringLiteral("What the back says"));
    m_editor->showText(m_model.caption());
    inside->addWidget(m_editor);
    stack->addWidget(m_field);

    stack->addWidget(m_backBlock = buildBackBlock());
    stack->addWidget(m_reading = buildReadingRow());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_focus.tie(m_editor, RailField::caption);
    connect(&m_focus, &RailFocus::fieldChanged, this,
            [this] { m_field->setFocused(m_focus.is(RailField::caption)); });
    // fieldChanged reports later changes only, so the state at construction is set by hand.
    m_field->setFocused(m_focus.is(RailField::caption));
    connect(m_editor, &CaptionEditor::edited, &m_model, &AppModel::setCaption);
    connect(&m_model, &AppModel::captionChanged, this, [this] {
        m_editor->showText(m_model.caption());
        refresh();
    });
    connect(&m_model, &AppModel::recognitionChanged, this, &CaptionPanel::refresh);
    connect(&m_model, &AppModel::indexChanged, this, &CaptionPanel::refresh);
    connect(&m_model, &AppModel::queueChanged, this, &CaptionPanel::refresh);
    // Queued, so refresh runs from the event loop once the code that changed the serial has
    // returned, and reads the model as that code leaves it. With the panel as receiver, a call
    // still waiting is dropped if the panel goes first.
    connect(&m_model, &AppModel::panelSerialChanged, this,
            [this] { QMetaObject::invokeMethod(this, &CaptionPanel::refresh, Qt::QueuedConnection); });
    refresh();
}

QWidget* CaptionPanel::buildBackBlock()
{
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    auto* heading = new ThemeText(QStringLiteral("ON THE BACK"), Theme::font(Theme::TextStyle::caption2, QFont::DemiBold),
                                  Theme::Foreground::tertiary);
    heading->setTracking(1.1);
    stack->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    QFont italic = Theme::font(Theme::TextStyle::caption);
    italic.setItalic(true);
    m_backText = new ThemeText(QString(), italic, Theme::Foreground::secondary);
    m_backText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_backText->setWordWrap(true);
    m_backText->setMaximumLines(backLines);
    row->addWidget(m_backText, 1, Qt::AlignTop);
    m_use = new QPushButton(QStringLiteral("Use"));
    m_use->setFont(Theme::font(Theme::TextStyle::subheadline));
    m_use->setToolTip(QStringLiteral("Put what the back says in the caption"));
    // Pressing the button leaves the focus where it is, so a user typing in the caption field
    // keeps the caret there.
    m_use->setFocusPolicy(Qt::NoFocus);
    m_use->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Takes the text from the label that refresh filled. The editor isn't touched here: it follows
    // through captionChanged.
    connect(m_use, &QPushButton::clicked, this, [this] { m_model.setCaption(m_backText->text()); });
    row->addWidget(m_use, 0, Qt::AlignTop);
    stack->addLayout(row);
    return block;
}

QWidget* CaptionPanel::buildReadingRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new Spinner(10), 0, Qt::AlignVCenter);
    layout->addWidget(new ThemeText(readingText, Theme::font(Theme::TextStyle::caption2), Theme::Foreground::tertiary),
                      0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

void CaptionPanel::refresh()
{
    const std::optional<QString> back = m_model.backText();
    // Without a back text the label keeps its last one, out of sight in the hidden block.
    if (back)
        m_backText->setText(*back);
    m_backBlock->setVisible(back.has_value());
    // A text that is there wins over a reading in progress, so the block and this row are never
    // both set to show; with neither, only the header and the field remain.
    m_reading->setVisible(!back && m_model.isReadingBack());
}

} // namespace corvalen
