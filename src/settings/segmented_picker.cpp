/*
 * Draws a row of equal segments and lets a mouse press choose one. segmentRect is the one source
 * of geometry, used both for painting and for hit testing, so what is drawn and what reacts to a
 * press stay aligned. Presses and callers alike go through setCurrent, which stores the index,
 * asks for a repaint and then emits currentChanged.
 */
#include "settings/segmented_picker.h"

#include "theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvalen {

namespace {
constexpr int pickerHeight = 22;
constexpr double corner = 6;
} // namespace

SegmentedPicker::SegmentedPicker(QStringList titles, QWidget* parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
{
    setFixedHeight(pickerHeight);
    setAccessibleName(m_titles.join(QStringLiteral(", ")));
}

void SegmentedPicker::setCurrent(int index)
{
    // An out-of-range index is ignored, and choosing the current segment again emits nothing,
    // which stops a listener that calls back from looping.
    if (index < 0 || index >= m_titles.size() || index == m_current)
        return;
    m_current = index;
    update();
    Q_EMIT currentChanged(index);
}

QRect SegmentedPicker::segmentRect(int index) const
{
    const int count = int(m_titles.size());
    // Both edges are rounded down by the same formula, so neighbours share an edge: a width of 100
    // in three gives 0 to 33, 33 to 66 and 66 to 100.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, pickerHeight);
}

QSize SegmentedPicker::sizeHint() const
{
    return {330, pickerHeight};
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = Theme::foreground(Theme::Foreground::primary, this);
    track.setAlphaF(0.07);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), corner, corner);

    const QRectF chosen = QRectF(segmentRect(m_current)).adjusted(1, 1, -1, -1);
    painter.setBrush(Theme::field.current(this));
    painter.setPen(QPen(Theme::hairline.current(this), 1));
    // The half-pixel inset puts the 1 wide outline on whole pixels.
    painter.drawRoundedRect(chosen.adjusted(0.5, 0.5, -0.5, -0.5), corner - 1, corner - 1);

    painter.setFont(Theme::font(Theme::TextStyle::body));
    for (int i = 0; i < m_titles.size(); ++i) {
        const bool isCurrent = i == m_current;
        painter.setPen(Theme::foreground(isCurrent ? Theme::Foreground::primary : Theme::Foreground::secondary, this));
        painter.drawText(segmentRect(i), Qt::AlignCenter, m_titles.at(i));
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            setCurrent(i);
            return;
        }
    }
}


} // namespace corvalen
