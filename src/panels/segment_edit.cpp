#include "panels/segment_edit.h"

#include <QPainter>

namespace corvalen {

void SegmentEdit::paintEvent(QPaintEvent* event)
{
    // Empty and focused, Qt would draw nothing but the caret in the middle.
    if (!text().isEmpty() || !hasFocus() || placeholderText().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, placeholderText());
}

} // namespace corvalen
