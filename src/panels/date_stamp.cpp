/*
 * Draws one line of text on a rounded, tinted card with a bar beneath it, shrinking the text to
 * the width and eliding it when shrinking is not enough. setDate stores the text and whether there
 * is a date; paintEvent reads both at the next repaint to choose the text's colour and the bar's
 * strength. The height is taken from the full-size font in the size hints as well as in painting,
 * so the card stays equally tall while the text shrinks.
 */
#include "panels/date_stamp.h"

#include "theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {

namespace {
constexpr double textSize = 30;
constexpr double minimumScale = 0.6;
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 12;
constexpr int spacing = 6;
constexpr int barHeight = 2;
constexpr double cornerRadius = 8;

QFont stampFont(double pixelSize)
{
    return Theme::serifFont(pixelSize, QFont::DemiBold);
}

int lineHeight()
{
    return int(std::ceil(QFontMetricsF(stampFont(textSize)).height()));
}
} // namespace

DateStamp::DateStamp(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setDate(std::nullopt);
}

void DateStamp::setDate(const std::optional<PartialDate>& date)
{
    m_dated = date.has_value();
    m_text = date ? date->displayString() : undatedText;
    setAccessibleName(date ? QStringLiteral("Date ") + m_text : QStringLiteral("No date entered"));
    update();
}

double DateStamp::fittedPixelSize(int width) const
{
    // With a width of 228, 200 are left for the text. A natural width of 250 gives a scale of 0.8
    // and 24 pixels; one of 400 would give 0.5, which is raised to 0.6, so 18 pixels. Rounding
    // down errs on the narrow side.
    const double available = width - 2 * horizontalPadding;
    const double natural = QFontMetricsF(stampFont(textSize)).horizontalAdvance(m_text);
    if (natural <= available)
        return textSize;
    const double scale = std::max(minimumScale, available / natural);
    return std::floor(textSize * scale);
}

QSize DateStamp::sizeHint() const
{
    const int width = int(std::ceil(QFontMetricsF(stampFont(textSize)).horizontalAdvance(m_text)));
    return QSize(width + 2 * horizontalPadding, lineHeight() + spacing + barHeight + 2 * verticalPadding);
}

QSize DateStamp::minimumSizeHint() const
{
    // Only the padding counts towards the least width, so a layout may make the stamp narrower
    // than its text.
    return QSize(2 * horizontalPadding, sizeHint().height());
}

void DateStamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::accent.current(this);
    auto faded = [&](double opacity) {
        QColor color = accent;
        color.setAlphaF(float(opacity));
        return color;
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(0.06));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setPen(QPen(faded(0.22), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the whole 1-wide outline inside the widget, and its corner radius
    // shrinks by the same amount.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);

    const QRectF text(horizontalPadding, verticalPadding, width() - 2 * horizontalPadding, lineHeight());
    const QFont font = stampFont(fittedPixelSize(width()));
    painter.setFont(font);
    painter.setPen(m_dated ? accent : Theme::foreground(Theme::Foreground::tertiary, this));
    // At the smallest scale the text can still be too wide, and then it ends in an ellipsis.
    const QString shown = QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);

    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(m_dated ? 0.45 : 0.12));
    painter.drawRect(QRectF(horizontalPadding, text.bottom() + spacing, text.width(), barHeight));
}

} // namespace corvalen
