/*
 * Draws a filled rounded rectangle and then its border, through one static paint() that the
 * widget's own paintEvent also uses. The focus flag is set from outside, and a repaint is asked
 * for only when it changes.
 */
#include "theme/card_field_background.h"

#include "theme/theme.h"

#include <QPainter>

namespace corvalen {

namespace {
constexpr double cornerRadius = 6;
}

CardFieldBackground::CardFieldBackground(QWidget* parent) : QWidget(parent) {}

void CardFieldBackground::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    update();
}

void CardFieldBackground::paint(QPainter& painter, const QRectF& rect, bool focused, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::field.current(widget));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    const double width = focused ? 2 : 1;
    QPen border(focused ? Theme::accent.current(widget) : Theme::hairline.current(widget), width);
    painter.setPen(border);
    // Without this the second rectangle would lay the field colour down again.
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path moves in by half the width: focused 1 with radius 5,
    // otherwise 0.5 with radius 5.5.
    const double inset = width / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
    painter.restore();
}

void CardFieldBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_focused, this);
}

} // namespace corvalen
