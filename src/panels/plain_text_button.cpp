/*
 * Draws a button as bare text, sized to the measured text and faded while it is pressed.
 */
#include "panels/plain_text_button.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {

PlainTextButton::PlainTextButton(const QString& text, const QFont& font, Ink ink, QWidget* parent)
    : QAbstractButton(parent), m_ink(ink)
{
    setText(text);
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlainTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up, since a width of 41.2 cut to 41 could clip the text.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())));
}

void PlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = m_ink.resolve(this);
    // Scales the ink's own alpha: 0.5 becomes 0.3 while pressed.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace corvalen
