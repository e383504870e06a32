/*
 * Builds a chip as a button whose content is a row of child widgets, while the button itself
 * paints only the capsule behind them. The children let the mouse through, so the whole chip acts
 * as one click target. Selection changes nothing but the fill.
 */
#include "panels/recent_chip.h"

#include "theme/key_hint.h"
#include "theme/shortcuts.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace corvalen {

namespace {
// Without this attribute the children, some of them buttons themselves, would take the press
// instead of the chip. Returns its argument so it can wrap a widget inside addWidget().
QWidget* passive(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}
} // namespace

RecentChip::RecentChip(const RecentDate& recent, bool isFirst, QWidget* parent)
    : QAbstractButton(parent), m_recent(recent), m_isFirst(isFirst)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Fill the date in with one you saved"));
    // Not painted by the chip: the text feeds the accessible name and the label below.
    setText(recent.date.shortDisplayString());
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(5);
    row->addWidget(passive(new SymbolButton(QStringLiteral("arrow.uturn.backward"),
                                            Theme::pixelSize(Theme::TextStyle::caption2),
                                            Theme::Foreground::primary)));
    row->addWidget(passive(new ThemeText(text(), Theme::font(Theme::TextStyle::callout), Theme::Foreground::primary)));
    if (recent.time)
        row->addWidget(passive(new SymbolButton(QStringLiteral("clock"), 9, Theme::Foreground::secondary)));
    if (isFirst)
        row->addWidget(passive(new KeyHint(Shortcuts::text(Shortcuts::useLastDate()))));
}

void RecentChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void RecentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_selected ? Theme::accent.current(this) : Theme::foreground(Theme::Foreground::primary, this);
    fill.setAlphaF(m_selected ? 0.16f : 0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Half the height rounds the ends fully: a chip 26 high gets a radius of 13.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace corvalen
