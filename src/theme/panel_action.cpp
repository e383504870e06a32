/*
 * A button that paints only its text and is exactly as large as that text, rounded up to whole
 * pixels. Clicks reach the given function through the clicked signal.
 */
#include "theme/panel_action.h"

#include "theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {

PanelAction::PanelAction(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setFont(Theme::font(Theme::TextStyle::caption, QFont::Medium));
    // Neither Tab nor a click moves the focus here, so an editor keeps it while the action runs.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty std::function throws when called, so it is not connected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize PanelAction::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())));
}

void PanelAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(isEnabled() ? Theme::accent.current(this)
                               : Theme::foreground(Theme::Foreground::tertiary, this));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace corvalen
