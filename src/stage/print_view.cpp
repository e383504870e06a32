/*
 * Draws one side of a print into a painter that the caller supplies, and turns pointer input over
 * its paper into signals. Mouse clicks and the accessible press action both end in `tapped`, while
 * a change of side, file, tappability or hover ends in `appearanceChanged`, which tells the owner
 * to paint again. `paint` stores the size of the loaded preview, and `paperRect` reads it for both
 * drawing and hit testing. Until the first paint after a new file the paper therefore has the
 * fallback size used for unreadable scans.
 */
#include "stage/print_view.h"

#include "imaging/area_downscaler.h"
#include "imaging/image_loader.h"
#include "model/app_model.h"
#include "stage/drop_shadow.h"
#include "theme/theme.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace corvalen {
namespace {

// A side that can be clicked is a button for assistive technology too: pressing it does what the
// click does, and its file's name is its value.
// The words on the pale sheet: the sheet is paper, light in both appearances, so its text is dark in
// both (the secondary level would be a light grey on mid grey in the dark), at 4.5:1 or more.
constexpr DynamicColor missingInk = Theme::dynamic(0x5C5C5C, 0x000000);

class PrintViewAccessible : public QAccessibleWidget {
public:
    explicit PrintViewAccessible(PrintView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    PrintView* view() const { return static_cast<PrintView*>(widget()); }
    QAccessible::Role role() const override { return view()->isTappable() ? QAccessible::Button : QAccessible::Graphic; }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return view()->isTappable() ? QFileInfo(view()->file()).fileName() : QString();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override
    {
        return view()->isTappable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && view()->isTappable())
            view()->press();
    }
};

// Qt asks its installed factories by class name; returning null for other classes leaves them to
// the remaining factories and the built-in widgets.
QAccessibleInterface* printViewAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(PrintView::staticMetaObject.className()) && object->isWidgetType())
        return new PrintViewAccessible(static_cast<PrintView*>(object));
    return nullptr;
}

constexpr double hoverScale = 1.01;
constexpr int hoverMs = 150;
constexpr double missingMaxWidth = 420;
constexpr double missingMaxHeight = 300;
constexpr double missingOpacity = 0.45;

// Expects degrees already reduced to 0 to 359: 90 and 270 swap width and height, while 450 or -90
// would count as upright.
bool isQuarterTurn(int degrees)
{
    return degrees == 90 || degrees == 270;
}

double mix(double from, double to, double amount)
{
    return from + (to - from) * amount;
}

// Area-averages `source` down to `pixels`; quicker and finer than a smooth scale for big shrinks. A
// scan not smaller on both sides is kept as it is: the painter's smooth transform scales it as it
// draws, without a copy.
QImage shrink(const QImage& source, QSize pixels)
{
    if (pixels.width() >= source.width() || pixels.height() >= source.height())
        return source;
    const bool grey = source.format() == QImage::Format_Grayscale8;
    // The downscaler is fed one byte per pixel for grey and four for colour, so a scan in another
    // format is converted first; a grey scan stays grey and takes a quarter of the memory.
    const QImage input = grey || source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    QImage target(pixels, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    AreaDownscaler downscaler(input.size(), grey ? 1 : 4, target);
    // QImage pads its rows to four bytes, so the real row length is passed along: a grey row 1001
    // pixels wide takes 1004 bytes.
    downscaler.addRows(input.constBits(), input.height(), input.bytesPerLine());
    return target;
}

} // namespace

void PrintView::press()
{
    if (m_tappable)
        Q_EMIT tapped();
}

PrintView::PrintView(AppModel& model, PrintSide side, bool lifted, QWidget* parent)
    : QWidget(parent), m_model(model), m_side(side), m_lifted(lifted)
{
    // A function's static is initialised once, so the factory is installed with the first view and
    // not again for later ones.
    static const bool accessibleInstalled = (QAccessible::installFactory(printViewAccessible), true);
    Q_UNUSED(accessibleInstalled);
    // Without tracking, move events come only while a button is held, and plain hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    m_hover.setDuration(hoverMs);
    m_hover.setEasingCurve(QEasingCurve::OutCubic);
    m_hover.setStartValue(0.0);
    m_hover.setEndValue(1.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, &PrintView::appearanceChanged);
    refreshTexts();
}

void PrintView::setSide(PrintSide side)
{
    m_side = side;
    refreshTexts();
    Q_EMIT appearanceChanged();
}

void PrintView::setFile(const QString& file)
{
    if (file == m_file)
        return;
    m_file = file;
    // The scaled copy and the size belong to the old file. Clearing the size also makes
    // `paperRect` fall back to the missing sheet's limits until the next paint.
    m_scaled = QImage();
    m_scaledFrom = 0;
    m_previewSize = QSize();
    refreshTexts();
    Q_EMIT appearanceChanged();
}

void PrintView::setTappable(bool tappable)
{
    if (tappable == m_tappable)
        return;
    m_tappable = tappable;
    refreshTexts();
    refreshPointer();
    Q_EMIT appearanceChanged();
}

double PrintView::scale() const
{
    if (m_lifted || !m_tappable)
        return 1;
    // At rest the amount comes from the hover flag, not from the animation, because with reduced
    // motion the animation is stopped and its value is out of date. Halfway through a run the
    // amount 0.5 gives a scale of 1.005.
    const double amount = m_hover.state() == QAbstractAnimation::Running ? m_hover.currentValue().toDouble()
                                                                         : (m_hovering ? 1.0 : 0.0);
    return mix(1, hoverScale, amount);
}

void PrintView::refreshTexts()
{
    const QString name = QFileInfo(m_file).fileName();
    const QString side = toRawValue(m_side);
    if (m_tappable) {
        setAccessibleName(m_lifted ? "Put the " + side + " down" : "Enlarge the " + side);
        setToolTip(m_lifted ? QStringLiteral("Click to put it back") : QStringLiteral("Click to enlarge"));
        // The file's name is the element's value; a widget has no value of its own, so it is told here.
        setAccessibleDescription(name);
    } else {
        setAccessibleName(name);
        setToolTip(QString());
        setAccessibleDescription(QString());
    }
}

// Works out the paper as if upright, then swaps its sides back for a quarter turn. An unreadable
// scan in a 632 by 430 frame has 600 by 400 left after the shadow's room; at 90 degrees that
// becomes 400 by 600, the limits make the paper 400 by 300, and on screen it is 300 by 400,
// centred.
QRectF PrintView::paperRect(const QRectF& outer) const
{
    const QRectF frame = outer.marginsRemoved(shadowRoom);
    const int turn = m_model.visualRotation(m_side).rawValue();
    // A frame smaller than the shadow's margins would give a negative size, so each side stops at
    // zero.
    const QSizeF room = frame.size().expandedTo(QSizeF(0, 0));
    const QSizeF inner = isQuarterTurn(turn) ? room.transposed() : room;
    QSizeF paper;
    if (m_previewSize.isEmpty()) {
        paper = QSizeF(std::min(inner.width(), missingMaxWidth), std::min(inner.height(), missingMaxHeight));
    } else {
        const double border = Theme::printBorder;
        const QSizeF space(std::max(0.0, inner.width() - 2 * border), std::max(0.0, inner.height() - 2 * border));
        // The fit keeps the scan's proportions inside the space left by the border, and may
        // enlarge a small scan. The border is added back afterwards, so it has the same width on
        // all four sides.
        const QSizeF fitted = QSizeF(m_previewSize).scaled(space, Qt::KeepAspectRatio);
        paper = fitted + QSizeF(2 * border, 2 * border);
    }
    if (isQuarterTurn(turn))
        paper.transpose();
    QRectF rect(QPointF(), paper);
    rect.moveCenter(frame.center());
    return rect;
}

// Blends twice: from resting to hovered by the hover amount, then from there to lifted by `lift`.
// Half hovered gives opacity 0.30, radius 18 and offset 8; a `lift` of 0.5 on top of that gives
// 0.33, 22 and 9.5.
PrintView::Shadow PrintView::shadow(double lift) const
{
    const Shadow resting{0.28, 16, 7};
    const Shadow hovered{0.32, 20, 9};
    const Shadow lifted{0.36, 26, 11};
    // Recovers the hover amount from the scale, so shadow and size stay in step: a scale of 1.005
    // gives 0.5.
    const double hover = (m_tappable && !m_lifted) ? (scale() - 1) / (hoverScale - 1) : 0;
    const Shadow base{mix(resting.opacity, hovered.opacity, hover), mix(resting.radius, hovered.radius, hover),
                      mix(resting.offset, hovered.offset, hover)};
    return {mix(base.opacity, lifted.opacity, lift), mix(base.radius, lifted.radius, lift),
            mix(base.offset, lifted.offset, lift)};
}

const QImage& PrintView::scaledPreview(const QImage& preview, QSize pixels, bool moving)
{
    // The cache key changes with the image's contents, so a newly decoded preview is scaled
    // afresh. While `moving`, a copy of the same preview is reused whatever its size; the first
    // call with `moving` false then replaces it if the size differs. The reference returned points
    // at the member and holds until the next rescale.
    const bool sameSource = m_scaledFrom == preview.cacheKey() && !m_scaled.isNull();
    if (sameSource && (moving || m_scaled.size() == pixels))
        return m_scaled;
    m_scaled = shrink(preview, pixels);
    m_scaledFrom = preview.cacheKey();
    return m_scaled;
}

void PrintView::paint(QPainter& painter, const QRectF& frame, double lift, bool moving)
{
    // Asked at every paint: the loader's cache makes it cheap, and a miss decodes here and now.
    const QImage preview = m_model.images().preview(m_file);
    // Must be set before `paperRect` is called below, which takes its proportions from here.
    m_previewSize = preview.isNull() ? QSize() : preview.size();
    const int turn = m_model.visualRotation(m_side).rawValue();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double zoom = scale();
    if (zoom != 1) {
        // Moves the frame's centre to the origin and back around the scaling, so the paper grows
        // evenly on all sides instead of away from the top left corner.
        painter.translate(frame.center());
        painter.scale(zoom, zoom);
        painter.translate(-frame.center());
    }
    if (preview.isNull()) {
        paintMissing(painter, frame, turn);
        painter.restore();
        return;
    }
    const QRectF paper = paperRect(frame);
    const Shadow cast = shadow(lift);
    DropShadow::paint(painter, paper, Theme::printCorner, cast.opacity, cast.radius, QPointF(0, cast.offset));
    QPainterPath sheet;
    sheet.addRoundedRect(paper, Theme::printCorner, Theme::printCorner);
    painter.fillPath(sheet, Theme::paper.current(this));

    // The scan is laid out upright in the turned frame, then turned clockwise about the centre.
    const double border = Theme::printBorder;
    const QRectF image = paper.adjusted(border, border, -border, -border);
    const QSizeF upright = isQuarterTurn(turn) ? image.size().transposed() : image.size();
    // Scales to device pixels, hover zoom included, so the painter has little left to resample: a
    // width of 500 on a screen with ratio 2 at zoom 1.01 needs 1010 pixels.
    const double ratio = painter.device()->devicePixelRatioF() * zoom;
    // The image area can shrink to nothing in a tiny frame; one pixel keeps the target image
    // valid.
    const QSize pixels(std::max(1, int(std::lround(upright.width() * ratio))),
                       std::max(1, int(std::lround(upright.height() * ratio))));
    const QImage& scaled = scaledPreview(preview, pixels, moving);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rectangle drawn is centred on the origin, so the rotation turns it about its own centre.
    // An upright 200 by 300 scan starts at (-100, -150) and covers 300 by 200 after a turn of 90.
    painter.translate(image.center());
    painter.rotate(turn);
    painter.drawImage(QRectF(QPointF(-upright.width() / 2, -upright.height() / 2), upright), scaled);
    painter.restore();
}

// Called from `paint` with the preview's size already cleared, which gives the sheet its fallback
// size. The words turn with the sheet, and `paint` restores the painter's state afterwards.
void PrintView::paintMissing(QPainter& painter, const QRectF& frame, int turn)
{
    const QRectF paper = paperRect(frame);
    painter.translate(paper.center());
    painter.rotate(turn);
    const QSizeF upright = isQuarterTurn(turn) ? paper.size().transposed() : paper.size();
    const QRectF sheet(QPointF(-upright.width() / 2, -upright.height() / 2), upright);
    QColor fill = Theme::paper.current(this);
    fill.setAlphaF(missingOpacity);
    QPainterPath path;
    path.addRoundedRect(sheet, Theme::printCorner, Theme::printCorner);
    painter.fillPath(path, fill);
    painter.setFont(Theme::font(Theme::TextStyle::caption));
    painter.setPen(missingInk.current(this));
    painter.drawText(sheet, Qt::AlignCenter, missingText());
}

QString PrintView::missingText() const
{
    // The loader reads a file at once when asked: without a preview the read has failed.
    return QStringLiteral("Couldn't read ") + QFileInfo(m_file).fileName();
}

// Tests the unzoomed paper, so its edge doesn't move under the pointer as the hover grows. The
// corners cut off by the rounding don't count.
bool PrintView::onPaper(QPointF position) const
{
    QPainterPath shape;
    shape.addRoundedRect(paperRect(rect()), Theme::printCorner, Theme::printCorner);
    return shape.contains(position);
}

void PrintView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refreshPointer();
    if (m_lifted || !m_tappable) {
        Q_EMIT appearanceChanged();
        return;
    }
    if (Theme::reducedMotion()) {
        m_hover.stop();
        Q_EMIT appearanceChanged();
        return;
    }
    // A run in progress is picked up where it stands, so turning back causes no jump: leaving at
    // 0.4 runs from 0.4 to 0. The value must be read before `stop`, since the state checked here
    // is gone after it.
    const double from = m_hover.state() == QAbstractAnimation::Running ? m_hover.currentValue().toDouble()
                                                                       : (hovering ? 0.0 : 1.0);
    m_hover.stop();
    m_hover.setStartValue(from);
    m_hover.setEndValue(hovering ? 1.0 : 0.0);
    m_hover.start();
}

// Also called when tappability changes, so the cursor is right even if the pointer stays still.
void PrintView::refreshPointer()
{
    if (m_hovering && m_tappable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

bool PrintView::event(QEvent* event)
{
    // The tooltip belongs to the paper, not to the empty part of the slot around it.
    if (event->type() == QEvent::ToolTip && !onPaper(static_cast<QHelpEvent*>(event)->pos())) {
        QToolTip::hideText();
        // Returning true keeps QWidget from showing its tooltip, while ignoring the event lets Qt
        // offer it to the parent.
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void PrintView::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(onPaper(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PrintView::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void PrintView::mousePressEvent(QMouseEvent* event)
{
    // The lifted copy covers the dimmed table, which puts it down too.
    m_pressed = event->button() == Qt::LeftButton && m_tappable && (m_lifted || onPaper(event->position()));
    // An ignored press goes on to the parent widget, so a click beside the paper can still reach
    // the table.
    if (!m_pressed)
        event->ignore();
}

void PrintView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs press and release both on the paper, so dragging off it before letting go
    // cancels. The lifted copy accepts a release anywhere within the view.
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && (m_lifted ? rect().contains(event->position().toPoint()) : onPaper(event->position()));
    // Cleared before the signal goes out, so a slot that changes this view finds no press pending.
    m_pressed = false;
    if (click)
        Q_EMIT tapped();
}

} // namespace corvalen
