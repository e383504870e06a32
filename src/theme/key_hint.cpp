/*
 * Measures and paints a short text on a tinted cap, using the widget's own font for both so that
 * the text fits.
 */
#include "theme/key_hint.h"

#include "theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {

namespace {
constexpr double horizontalMargin = 5;
constexpr double verticalMargin = 1;
} // namespace

KeyHint::KeyHint(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setFont(Theme::monospacedFont(Theme::TextStyle::caption2, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyHint::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so the text is not clipped: an advance of 20.3 plus two margins of 5 gives 31.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * horizontalMargin)),
                 int(std::ceil(metrics.height() + 2 * verticalMargin)));
}

void KeyHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor cap = Theme::foreground(Theme::Foreground::primary, this);
    // Replaces the colour's alpha instead of scaling it, so the cap has the same strength whatever
    // alpha Theme returned.
    cap.setAlphaF(0.07f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cap);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setFont(font());
    painter.setPen(Theme::foreground(Theme::Foreground::secondary, this));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace corvalen
