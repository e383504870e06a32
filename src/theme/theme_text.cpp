/*
 * Measures and paints a text, wrapped or not, in an ink resolved at paint time. The size methods
 * go through lineBounds() and textHeight(), which keep their last results; whatever alters the
 * text, font, wrapping, alignment or line limit has to call forgetMeasures() before the layout
 * asks again. With wrapping and a line limit, wrappedLines() serves both the height and the
 * painting, so that both see the same breaks at the same width.
 */
#include "theme/theme_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace corvalen {

namespace {
// Stands for "no limit" in the rectangles given to boundingRect().
constexpr double unbounded = 100000;
}

ThemeText::ThemeText(const QString& text, const QFont& font, Ink ink, QWidget* parent)
    : QWidget(parent), m_text(text), m_ink(ink)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ThemeText::setText(const QString& text)
{
    // An equal text keeps the measures and spares the layout another pass.
    if (text == m_text)
        return;
    m_text = text;
    forgetMeasures();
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
    forgetMeasures();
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
    forgetMeasures();
    update();
}

void ThemeText::setTracking(double pixels)
{
    QFont tracked = font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    // setFont() sends a FontChange event when the font differs, and changeEvent() drops the
    // measures there.
    setFont(tracked);
    updateGeometry();
}

void ThemeText::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    forgetMeasures();
    updateGeometry();
    update();
}

int ThemeText::flags() const
{
    return int(m_alignment) | (m_wrap ? Qt::TextWordWrap : 0);
}

QStringList ThemeText::wrappedLines(double width) const
{
    QStringList lines;
    const QFontMetricsF metrics(font());
    // QTextLayout does not break at '\n', so each paragraph gets a layout of its own.
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With a limit of 2, this is reached when one line is already stored: the second takes
            // the rest of its paragraph and the later ones, joined by spaces because elidedText()
            // yields a single line.
            if (m_maximumLines > 0 && lines.size() == m_maximumLines - 1) {
                // The last line allowed: everything left, cut at its end.
                QString rest = paragraph.mid(line.textStart());
                if (p + 1 < paragraphs.size())
                    rest += QLatin1Char(' ') + paragraphs.mid(p + 1).join(QLatin1Char(' '));
                lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
                layout.endLayout();
                return lines;
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

void ThemeText::forgetMeasures()
{
    m_lineBounds.reset();
    m_heightForWidth.reset();
}

void ThemeText::changeEvent(QEvent* event)
{
    // Also reached when the font is inherited anew from a parent, which passes through none of the
    // setters.
    if (event->type() == QEvent::FontChange)
        forgetMeasures();
    QWidget::changeEvent(event);
}

QSizeF ThemeText::lineBounds() const
{
    if (!m_lineBounds) {
        const QFontMetricsF metrics(font());
        // The wrap flag is masked out to get the natural width; line breaks within the text still
        // count.
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, unbounded, unbounded), flags() & ~Qt::TextWordWrap, m_text);
        // An empty text still takes the height of one line.
        m_lineBounds = QSizeF(bounds.width(), std::max(bounds.height(), metrics.height()));
    }
    return *m_lineBounds;
}

QSize ThemeText::sizeHint() const
{
    const QSizeF bounds = lineBounds();
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(bounds.width())) + margins.left() + margins.right(),
                 int(std::ceil(bounds.height())) + margins.top() + margins.bottom());
}

QSize ThemeText::minimumSizeHint() const
{
    if (!m_wrap)
        return sizeHint();
    const QMargins margins = contentsMargins();
    // Wrapped text lets a layout squeeze it to any width, but not below the height of one line.
    return QSize(0, int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom());
}

int ThemeText::heightForWidth(int width) const
{
    // A layout asks with its own width even where the text is narrower (a fixed or maximum width).
    width = std::min(width, maximumWidth());
    const QMargins margins = contentsMargins();
    // Margins of 8 on both sides leave 84 of 100. The minimum of 1 keeps the width positive when
    // the margins take it all.
    const double inner = std::max(1, width - margins.left() - margins.right());
    return int(std::ceil(textHeight(inner))) + margins.top() + margins.bottom();
}

double ThemeText::textHeight(double width) const
{
    // One width is remembered at a time. Exact comparison works because heightForWidth() passes
    // whole numbers.
    if (m_heightForWidth && m_heightForWidth->first == width)
        return m_heightForWidth->second;
    const QFontMetricsF metrics(font());
    double height;
    if (m_maximumLines > 0)
        height = double(std::max<qsizetype>(1, wrappedLines(width).size())) * metrics.lineSpacing();
    else
        height = metrics.boundingRect(QRectF(0, 0, width, unbounded), flags(), m_text).height();
    height = std::max(height, metrics.height());
    m_heightForWidth = std::pair(width, height);
    return height;
}

void ThemeText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_ink.resolve(this));
    painter.setFont(font());
    const QRect area = contentsRect();
    // Without both wrapping and a limit, drawText() breaks the text itself, under the same flags
    // used for measuring.
    if (!(m_wrap && m_maximumLines > 0)) {
        painter.drawText(area, flags(), m_text);
        return;
    }
    const QFontMetricsF metrics(font());
    double y = area.top();
    for (const QString& line : wrappedLines(area.width())) {
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.lineSpacing()),
                         int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
}

} // namespace corvalen
