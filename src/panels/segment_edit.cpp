/*
 * Lets the line edit paint itself first, then draws the placeholder centred on top when the field
 * is focused, empty and has one.
 */
#include "panels/segment_edit.h"

#include <QPainter>

namespace corvalen {

void SegmentEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || !hasFocus() || placeholderText().isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, placeholderText());
}

} // namespace corvalen
