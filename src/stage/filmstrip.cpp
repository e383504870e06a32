#include "stage/filmstrip.h"

#include "imaging/image_loader.h"
#include "model/app_model.h"
#include "stage/drop_shadow.h"
#include "theme/theme.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvalen {
namespace {

constexpr double cardWidth = Theme::filmstripCard.width();
constexpr double cardHeight = Theme::filmstripCard.height();
constexpr double pitch = cardWidth + Filmstrip::spacing;
constexpr double markSize = 16;
constexpr double markPadding = 2;
constexpr double markSymbolSize = 10;
constexpr double dotSize = 7;
constexpr double dotPadding = 3;
constexpr double dimmedOpacity = 0.35;
constexpr double backgroundOpacity = 0.55;
// A wheel notch moves about three cards.
constexpr double wheelStep = 3 * pitch;

// The part of `image` that fills `target`'s shape, cut evenly from the longer sides.
QRectF fillingSource(const QImage& image, const QSizeF& target)
{
    const QSizeF source = image.size();
    // The larger ratio makes the image cover the target both ways. A 400x200 image on a 100x100
    // card gives max(0.25, 0.5) = 0.5, so 200x200 of it is shown, from x 100 and y 0. The image
    // must not be null, or this divides by zero.
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
}

} // namespace

Filmstrip::Filmstrip(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(int(Theme::filmstripHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Filmstrip"));
    m_clock.start();
    m_scroll.setDuration(scrollMs);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setScrollOffset(value.toDouble()); });
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &Filmstrip::startDueLoads);

    connect(&model, &AppModel::queueChanged, this, &Filmstrip::queueChanged);
    connect(&model, &AppModel::folderChanged, this, &Filmstrip::queueChanged);
    connect(&model, &AppModel::indexChanged, this, &Filmstrip::followIndex);
    connect(&model, &AppModel::imageSerialChanged, this, &Filmstrip::syncCards);
    // These change only badges and tooltips, which are read from the model when needed, so a
    // repaint is enough.
    for (auto changed : {&AppModel::sessionChanged, &AppModel::datedOnDiskChanged})
        connect(&model, changed, this, qOverload<>(&QWidget::update));
}

Filmstrip::~Filmstrip()
{
    dropAllCards();
}

// n cards have n - 1 gaps: three cards need 28 + 3 * cardWidth + 12. An empty queue is just the
// padding, 28, since the formula would count a gap of -1.
double Filmstrip::contentWidth() const
{
    const int count = m_model.count();
    return count == 0 ? 2 * paddingX : 2 * paddingX + count * cardWidth + (count - 1) * spacing;
}

// Never below 0, even when the cards fit with room to spare, because std::clamp needs a lower
// bound no greater than its upper one.
double Filmstrip::maximumScrollOffset() const
{
    return std::max(0.0, contentWidth() - width());
}

void Filmstrip::setScrollOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maximumScrollOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    // Stamped before syncCards, so the cards this step brings in count as moving and wait
    // loadDelayMs before they load.
    m_lastScrolled = m_clock.elapsed();
    syncCards();
    update();
}

void Filmstrip::scrollToCard(int position, bool animated)
{
    // cardRect is in widget coordinates; adding m_offset gives the place in the content, and
    // taking off half the width puts the card's centre in the middle. For the first cards this can
    // be negative, which clamps to 0.
    const double target = cardRect(position).center().x() + m_offset - width() / 2.0;
    const double clamped = std::clamp(target, 0.0, maximumScrollOffset());
    // A running animation would otherwise keep setting offsets towards its old target.
    m_scroll.stop();
    if (!animated) {
        setScrollOffset(clamped);
        return;
    }
    m_scroll.setStartValue(m_offset);
    m_scroll.setEndValue(clamped);
    m_scroll.start();
}

void Filmstrip::followIndex()
{
    // Only a change of the index scrolls; the strip never moves by itself when first shown.
    scrollToCard(m_model.index(), !Theme::reducedMotion());
    // At an end of the strip the offset may stay the same, yet the taller card and its accent edge
    // still move.
    update();
}

// Cards are keyed by position, and a position may now mean another photo, so none is carried over.
// The offset is written directly, not as a scroll: new cards are due at once unless the strip
// scrolled in the last 90 ms.
void Filmstrip::queueChanged()
{
    dropAllCards();
    m_scroll.stop();
    m_offset = std::clamp(m_offset, 0.0, maximumScrollOffset());
    syncCards();
    update();
}

QRectF Filmstrip::cardRect(int position) const
{
    const bool current = position == m_model.index();
    const double height = current ? cardHeight + Theme::filmstripCurrentLift : cardHeight;
    const double x = paddingX + position * pitch - m_offset;
    return QRectF(x, (this->height() - height) / 2, cardWidth, height);
}

std::pair<int, int> Filmstrip::visibleRange() const
{
    const int count = m_model.count();
    if (count == 0)
        return {0, -1};
    // A card counts as gone once its right edge, spacing short of the next card, has passed the
    // left side. At offset 0 the value is -8 / pitch, which floors below 0 and is raised to 0.
    const int first = std::max(0, int(std::floor((m_offset - paddingX + spacing) / pitch)));
    const int last = std::min(count - 1, int(std::floor((m_offset + width() - paddingX) / pitch)));
    return {first, last};
}

int Filmstrip::cardAt(QPointF point) const
{
    const auto [first, last] = visibleRange();
    for (int position = first; position <= last; ++position)
        if (cardRect(position).contains(point))
            return position;
    return -1;
}

bool Filmstrip::hasThumbnail(int position) const
{
    const auto found = m_cards.constFind(position);
    return found != m_cards.cend() && !found->image.isNull();
}

void Filmstrip::syncCards()
{
    const QList<PhotoPair>& queue = m_model.queue();
    const auto [first, last] = visibleRange();
    const int keepFirst = first - spareCards;
    const int keepLast = last + spareCards;
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it.key() < keepFirst || it.key() > keepLast || it.key() >= queue.size()) {
            dropCard(*it);
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const qint64 now = m_clock.elapsed();
    const bool moving = now - m_lastScrolled < loadDelayMs;
    const qint64 serial = m_model.imageSerial();
    for (int position = std::max(0, keepFirst); position <= std::min(keepLast, int(queue.size()) - 1); ++position) {
        Card& card = m_cards[position];
        const QString& url = queue.at(position).front();
        if (card.url == url && card.serial == serial)
            continue;
        // A new card, or a new key for it (another file, a raised serial): start from the cache. The
        // same file keeps showing its old thumbnail until the new one comes.
        dropCard(card);
        const QImage cached = m_model.images().cachedThumbnail(url);
        card.image = !cached.isNull() || card.url != url ? cached : card.image;
        card.url = url;
        card.serial = serial;
        card.asked = !cached.isNull();
        card.due = moving ? now + loadDelayMs : now;
    }
    startDueLoads();
}

void Filmstrip::startDueLoads()
{
    // A strip not on screen asks for nothing, nor one not painted yet: the thumbnail workers are
    // started after the window's first frame, not in the way of it.
    if (!isVisible() || !m_painted)
        return;
    const qint64 now = m_clock.elapsed();
    const auto [first, last] = visibleRange();
    // The earliest due time still ahead. At 1000 ms, with cards due at 1040 and 1090, the timer is
    // set to 40 ms, and that run sets it again for the later card.
    qint64 nextDue = -1;
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        Card& card = *it;
        if (card.asked)
            continue;
        // The spare cards wait until they come into view.
        if (it.key() < first || it.key() > last)
            continue;
        if (card.due <= now)
            startLoad(it.key(), card);
        else if (nextDue < 0 || card.due < nextDue)
            nextDue = card.due;
    }
    if (nextDue >= 0)
        m_loadTimer.start(int(std::max<qint64>(1, nextDue - now)));
}

void Filmstrip::startLoad(int position, Card& card)
{
    card.asked = true;
    const QFuture<QImage> load = m_model.images().loadThumbnail(card.url);
    if (load.isFinished()) {
        // Ready from the cache: a prefetch got there first. Nothing else repaints the card.
        if (load.resultCount() > 0)
            card.image = load.result();
        updateCard(position);
        return;
    }
    card.watcher = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage>* watcher = card.watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, position, watcher] {
        watcher->deleteLater();
        const auto found = m_cards.find(position);
        // A card that went away or changed its key meanwhile has let go of this watcher.
        if (found == m_cards.end() || found->watcher != watcher)
            return;
        found->watcher = nullptr;
        const QFuture<QImage> done = watcher->future();
        if (!done.isCanceled() && done.resultCount() > 0)
            found->image = done.result();
        updateCard(position);
    });
    watcher->setFuture(load);
}

void Filmstrip::updateCard(int position)
{
    update(cardRect(position).toAlignedRect().adjusted(-2, -2, 2, 2));
}

// Lets go of the load only; image and asked are left to the callers, which erase the card or fill
// it anew.
void Filmstrip::dropCard(Card& card)
{
    if (!card.watcher)
        return;
    // Nobody waits any more: the loader skips the decode unless it has started.
    card.watcher->future().cancel();
    card.watcher->disconnect(this);
    card.watcher->deleteLater();
    card.watcher = nullptr;
}

void Filmstrip::dropAllCards()
{
    for (Card& card : m_cards)
        dropCard(card);
    m_cards.clear();
}

QString Filmstrip::toolTipFor(int position) const
{
    if (position < 0 || position >= m_model.count())
        return QString();
    QString text = QStringLiteral("%1 (%2 of %3)")
                       .arg(m_model.queue().at(position).displayName())
                       .arg(position + 1)
                       .arg(m_model.count());
    switch (m_model.state(position)) {
    case PhotoState::dated:
        text += QStringLiteral(", dated this session");
        break;
    case PhotoState::skipped:
        text += QStringLiteral(", skipped");
        break;
    case PhotoState::untouched:
        if (m_model.hasDateOnDisk(position))
            text += QStringLiteral(", already has a date");
        break;
    }
    return text;
}

QSize Filmstrip::sizeHint() const
{
    return QSize(int(std::ceil(std::min(contentWidth(), 600.0))), int(Theme::filmstripHeight));
}

QSize Filmstrip::minimumSizeHint() const
{
    return QSize(0, int(Theme::filmstripHeight));
}

void Filmstrip::resizeEvent(QResizeEvent*)
{
    // A wider strip has a smaller maximum offset, so the old one may lie past the end.
    m_offset = std::clamp(m_offset, 0.0, maximumScrollOffset());
    // The first layout and every later resize bring cards into view that no scroll asked for.
    syncCards();
}

void Filmstrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loads that came due while the strip was hidden were passed over, so they are picked up here.
    startDueLoads();
}

void Filmstrip::startLoadsAfterFirstPaint()
{
    if (std::exchange(m_painted, true))
        return;
    // Queued: the rest of the window paints in this same pass.
    QMetaObject::invokeMethod(this, &Filmstrip::startDueLoads, Qt::QueuedConnection);
}

void Filmstrip::paintEvent(QPaintEvent* event)
{
    startLoadsAfterFirstPaint();
    QPainter painter(this);
    QColor background = Theme::rail.current(this);
    background.setAlphaF(backgroundOpacity);
    painter.fillRect(rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto [first, last] = visibleRange();
    for (int position = first; position <= last; ++position) {
        const auto found = m_cards.find(position);
        if (found == m_cards.end() || !event->rect().intersects(cardRect(position).toAlignedRect().adjusted(-2, -2, 2, 2)))
            continue;
        paintCard(painter, position, *found);
    }
}

void Filmstrip::paintCard(QPainter& painter, int position, Card& card)
{
    const QRectF rect = cardRect(position);
    const PhotoState state = m_model.state(position);
    const bool current = position == m_model.index();
    QPainterPath shape;
    shape.addRoundedRect(rect, Theme::filmstripCorner, Theme::filmstripCorner);
    painter.fillPath(shape, Theme::tickUntouched.current(this));
    if (!card.image.isNull()) {
        // The clip and the dimming end with restore, so the badge and edge of a skipped card stay
        // at full strength.
        painter.save();
        painter.setClipPath(shape);
        painter.setOpacity(state == PhotoState::skipped ? dimmedOpacity : 1.0);
        painter.drawImage(rect, card.image, fillingSource(card.image, rect.size()));
        painter.restore();
        m_shown.insert(card.url);
    }
    // One badge at most: dated wins over skipped, and the dot for a date on disk is left to
    // untouched photos.
    if (state == PhotoState::dated)
        paintMark(painter, rect, "checkmark", Theme::accent.current(this));
    else if (state == PhotoState::skipped)
        paintMark(painter, rect, "minus", Theme::tickSkipped.current(this));
    else if (m_model.hasDateOnDisk(position)) {
        const QRectF dot(rect.right() - dotPadding - dotSize, rect.top() + dotPadding, dotSize, dotSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent.current(this));
        painter.drawEllipse(dot);
        QColor edge = Theme::paper.current(this);
        edge.setAlphaF(0.85);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The edge is drawn inside the card's border.
    const double edgeWidth = current ? 2 : 1;
    // A pen is centred on its path, so moving the path in by half the width keeps a 2 px edge,
    // inset by 1, within the card. The corner radius shrinks by the same amount to stay parallel.
    const double inset = edgeWidth / 2;
    painter.setPen(QPen((current ? Theme::accent : Theme::hairline).current(this), edgeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), Theme::filmstripCorner - inset,
                            Theme::filmstripCorner - inset);
}

void Filmstrip::paintMark(QPainter& painter, const QRectF& card, const QString& symbol, const QColor& fill)
{
    const QRectF circle(card.right() - markPadding - markSize, card.bottom() - markPadding - markSize, markSize,
                        markSize);
    DropShadow::paint(painter, circle, markSize / 2, 0.25, 1, QPointF(0, 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const QRectF glyph(circle.center().x() - markSymbolSize / 2, circle.center().y() - markSymbolSize / 2,
                       markSymbolSize, markSymbolSize);
    Theme::drawSymbol(painter, glyph, symbol, Theme::paper.current(this));
}

void Filmstrip::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    double delta = 0;
    // Devices that report pixels scroll by exactly that; a wheel reports 120 per notch, so 120
    // gives 3 pitches and 40 gives one. The larger axis counts, so vertical turning moves the
    // strip too.
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 120.0 * wheelStep;
    m_scroll.stop();
    setScrollOffset(m_offset - delta);
    event->accept();
}

void Filmstrip::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? cardAt(event->position()) : -1;
}

void Filmstrip::mouseReleaseEvent(QMouseEvent* event)
{
    const int position = cardAt(event->position());
    // Released on another card or in a gap, the press does nothing.
    const bool click = event->button() == Qt::LeftButton && position >= 0 && position == m_pressed;
    m_pressed = -1;
    // Cards are never disabled: moving stays possible while a save runs.
    if (click)
        m_model.go(position);
}

bool Filmstrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int position = cardAt(help->pos());
        if (position < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), toolTipFor(position), this,
                               cardRect(position).toAlignedRect());
        return true;
    }
    // Colours are read from the theme while painting, so a repaint is all a palette change needs.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QWidget::event(event);
}

} // namespace corvalen
