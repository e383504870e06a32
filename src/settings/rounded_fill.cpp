/*
 * Paints one antialiased rounded rectangle without an outline behind its child widgets, resolving
 * the ink against this widget at every paint rather than storing a colour.
 */
#include "settings/rounded_fill.h"

#include <QPainter>

namespace corvalen {

RoundedFill::RoundedFill(Ink fill, double radius, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.resolve(this));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace corvalen
