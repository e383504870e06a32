/*
 * Paints a symbol, with a text after it when one is set, as a single block centred in the button.
 * contentSize() measures that block for both sizeHint() and paintEvent(), so the room a layout
 * reserves and the drawing agree. The ink is stored unresolved and turned into a colour at each
 * paint.
 */
#include "theme/symbol_button.h"

#include "theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {

SymbolButton::SymbolButton(const QString& symbol, double symbolSize, Ink ink, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_ink(ink)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setLabel(const QString& text, const QFont& font, double spacing)
{
    setText(text);
    setFont(font);
    m_spacing = spacing;
    updateGeometry();
}

void SymbolButton::setInk(Ink ink)
{
    m_ink = ink;
    update();
}

void SymbolButton::setFrameSize(QSize size)
{
    m_frame = size;
    updateGeometry();
}

// Spacing counts only when there is a text: a symbol of 10, spacing 4 and a text 50 wide and 13
// high give 64 by 13.
QSizeF SymbolButton::contentSize() const
{
    if (text().isEmpty())
        return QSizeF(m_symbolSize, m_symbolSize);
    const QFontMetricsF metrics(font());
    return QSizeF(m_symbolSize + m_spacing + metrics.horizontalAdvance(text()),
                  std::max(m_symbolSize, metrics.height()));
}

QSize SymbolButton::sizeHint() const
{
    const QSizeF content = contentSize();
    // Rounding up keeps fractional text widths from being cut. An unset frame is -1 by -1, so the
    // content wins.
    return QSize(std::max(m_frame.width(), int(std::ceil(content.width()))),
                 std::max(m_frame.height(), int(std::ceil(content.height()))));
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_ink.resolve(this);
    const QSizeF content = contentSize();
    const QPointF origin((width() - content.width()) / 2, (height() - content.height()) / 2);
    // The symbol is centred on the block's height: 10 in a block 13 high starts 1.5 down.
    const QRectF symbolRect(origin.x(), origin.y() + (content.height() - m_symbolSize) / 2, m_symbolSize,
                            m_symbolSize);
    Theme::drawSymbol(painter, symbolRect, m_symbol, color);
    if (text().isEmpty())
        return;
    painter.setPen(color);
    painter.setFont(font());
    const QRectF textRect(symbolRect.right() + m_spacing, origin.y(), content.width() - m_symbolSize - m_spacing,
                          content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace corvalen
