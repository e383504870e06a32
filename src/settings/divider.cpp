/*
 * Fills a one-pixel-high widget as a separator line, asking the theme for the colour at each paint
 * instead of storing it.
 */
#include "settings/divider.h"

#include "theme/theme.h"

#include <QPainter>

namespace corvalen {

Divider::Divider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::foreground(Theme::Foreground::quaternary, this));
}

} // namespace corvalen
