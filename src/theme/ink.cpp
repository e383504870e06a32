/*
 * Turns whichever colour source was set into a QColor for one widget, then applies the opacity.
 */
#include "theme/ink.h"

#include <QWidget>

namespace corvalen {

Ink Ink::withOpacity(double opacity) const
{
    Ink copy = *this;
    // Opacities multiply: 0.5 applied twice gives 0.25.
    copy.m_opacity *= opacity;
    return copy;
}

QColor Ink::resolve(const QWidget* widget) const
{
    QColor color;
    if (m_dynamic)
        color = m_dynamic->current(widget);
    else if (m_foreground)
        color = Theme::foreground(*m_foreground, widget);
    else
        color = m_fixed.value_or(QColor());
    color.setAlphaF(float(color.alphaF() * m_opacity));
    return color;
}

} // namespace corvalen
