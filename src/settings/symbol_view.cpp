/*
 * Paints one symbol across a fixed square, resolving the ink at each paint rather than storing a
 * colour.
 */
#include "settings/symbol_view.h"

#include "theme/theme.h"

#include <QPainter>

namespace corvalen {

SymbolView::SymbolView(const QString& symbol, double size, Ink ink, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_ink(ink)
{
    setFixedSize(sizeHint());
}

void SymbolView::setInk(Ink ink)
{
    m_ink = ink;
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so that a fractional size still fits: 12.5 gives 13 by 13.
    return QSize(qCeil(m_size), qCeil(m_size));
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Theme::drawSymbol(painter, QRectF(rect()), m_symbol, m_ink.resolve(this));
}

} // namespace corvalen
