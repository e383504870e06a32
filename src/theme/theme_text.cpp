#include "theme/theme_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {

ThemeText::ThemeText(const QString& text, const QFont& font, Ink ink, QWidget* parent)
    : QWidget(parent), m_text(text), m_ink(ink)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ThemeText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ThemeText::setInk(Ink ink)
{
    m_ink = ink;
    update();
}

void ThemeText::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    // A fixed policy caps the height at the one-line size hint; the height for the width must fit.
    policy.setVerticalPolicy(wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    setSizePolicy(policy);
    updateGeometry();
}

void ThemeText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ThemeText::setTracking(double pixels)
{
    QFont tracked = font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    setFont(tracked);
    updateGeometry();
}

int ThemeText::flags() const
{
    return int(m_alignment) | (m_wrap ? Qt::TextWordWrap : 0);
}

QSize ThemeText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 100000, 100000), flags() & ~Qt::TextWordWrap, m_text);
    return QSize(int(std::ceil(bounds.width())), int(std::ceil(std::max(bounds.height(), metrics.height()))));
}

QSize ThemeText::minimumSizeHint() const
{
    if (!m_wrap)
        return sizeHint();
    return QSize(0, int(std::ceil(QFontMetricsF(font()).height())));
}

int ThemeText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 100000), flags(), m_text);
    return int(std::ceil(std::max(bounds.height(), metrics.height())));
}

void ThemeText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_ink.resolve(this));
    painter.setFont(font());
    painter.drawText(rect(), flags(), m_text);
}

} // namespace corvalen
