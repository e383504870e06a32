/*
 * Paints one search hit by hand on top of a plain button. The size hint and the painter use the
 * same fonts, padding and line gap, so the text fits the height asked of the layout; a change to
 * one must be made in the other. Hover events set a flag and request a repaint, and the painter
 * turns that flag or a press into a background tint.
 */
#include "panels/search_result_row.h"

#include "theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {
namespace {

constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 7;
constexpr double lineSpacing = 1;

QFont nameFont() { return Theme::font(Theme::TextStyle::callout); }
QFont subtitleFont() { return Theme::font(Theme::TextStyle::caption); }

} // namespace

SearchResultRow::SearchResultRow(const PlaceSearchResult& result, QWidget* parent)
    : QAbstractButton(parent), m_result(result)
{
    // The row takes focus neither by click nor by Tab, so the widget being typed in keeps it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(result.subtitle ? result.name + QStringLiteral(", ") + *result.subtitle : result.name);
}

QSize SearchResultRow::sizeHint() const
{
    double height = QFontMetricsF(nameFont()).height();
    if (m_result.subtitle)
        height += lineSpacing + QFontMetricsF(subtitleFont()).height();
    const double width = QFontMetricsF(nameFont()).horizontalAdvance(m_result.name);
    // Rounded up so that fractional metrics don't cost the text its last pixel: a name 100.2 wide
    // needs 120.2, so 121. Only the name sets the width; a longer subtitle is elided.
    return QSize(int(std::ceil(width + 2 * horizontalPadding)), int(std::ceil(height + 2 * verticalPadding)));
}

QSize SearchResultRow::minimumSizeHint() const
{
    // A layout may squeeze the row narrower than its name, which is then elided, but not lower
    // than its lines.
    return QSize(0, sizeHint().height());
}

void SearchResultRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering || isDown()) {
        QColor hover = Theme::foreground(Theme::Foreground::primary, this);
        // A pressed row is usually hovered too, so the press is tested first and gets the stronger
        // tint.
        hover.setAlphaF(isDown() ? 0.1 : 0.06);
        painter.fillRect(rect(), hover);
    }
    const QRectF content = QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QFontMetricsF nameMetrics(nameFont());
    painter.setFont(nameFont());
    painter.setPen(Theme::foreground(Theme::Foreground::primary, this));
    const QRectF nameRect(content.topLeft(), QSizeF(content.width(), nameMetrics.height()));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_result.name, Qt::ElideRight, content.width()));
    if (!m_result.subtitle)
        return;
    const QFontMetricsF subtitleMetrics(subtitleFont());
    painter.setFont(subtitleFont());
    painter.setPen(Theme::foreground(Theme::Foreground::secondary, this));
    const QRectF subtitleRect(QPointF(content.left(), nameRect.bottom() + lineSpacing),
                              QSizeF(content.width(), subtitleMetrics.height()));
    painter.drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(*m_result.subtitle, Qt::ElideRight, content.width()));
}

void SearchResultRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SearchResultRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvalen
