/*
 * Shows the current pair side by side, or a lone front across the whole area, and grows a lifted
 * print over both. Taps only emit liftRequested; the model's lifted side comes back through
 * followLift, while setLiftProgress brings in how far the lift has got. m_shown is the side drawn
 * as lifted, and while a print is put down it outlasts the model's side until the progress is back
 * at 0. The views are placed by layoutViews but drawn from this widget's paintEvent, with one
 * painter.
 */
#include "stage/print_slots.h"

#include "model/app_model.h"
#include "stage/print_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace corvalen {

PrintSlots::PrintSlots(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_front(new PrintView(model, PrintSide::front, false, this)),
      m_back(new PrintView(model, PrintSide::back, false, this)),
      m_lifted(new PrintView(model, PrintSide::front, true, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_lifted->setTappable(true);
    m_lifted->hide();
    // The papers are drawn in this widget's paintEvent, so a change in a view must repaint here.
    for (PrintView* view : {m_front, m_back, m_lifted})
        connect(view, &PrintView::appearanceChanged, this, qOverload<>(&QWidget::update));
    connect(m_front, &PrintView::tapped, this, [this] { Q_EMIT liftRequested(PrintSide::front); });
    connect(m_back, &PrintView::tapped, this, [this] { Q_EMIT liftRequested(PrintSide::back); });
    connect(m_lifted, &PrintView::tapped, this, [this] { Q_EMIT liftRequested(std::nullopt); });

    for (auto changed : {&AppModel::indexChanged, &AppModel::queueChanged, &AppModel::folderChanged})
        connect(&model, changed, this, &PrintSlots::showPair);
    connect(&model, &AppModel::liftedSideChanged, this, &PrintSlots::followLift);
    for (auto changed : {&AppModel::imageSerialChanged, &AppModel::frontRotationChanged,
                         &AppModel::backRotationChanged, &AppModel::frontBaseRotationChanged,
                         &AppModel::backBaseRotationChanged})
        connect(&model, changed, this, qOverload<>(&QWidget::update));
    showPair();
}

bool PrintSlots::hasBack() const
{
    return m_pair && m_pair->hasBack();
}

void PrintSlots::showPair()
{
    const std::optional<PhotoPair> pair = m_model.currentPair();
    // Another print starts with nothing lifted: the model puts the side down when it loads one,
    // without the lift's animation.
    if (pair != m_pair)
        m_progress = 0;
    m_pair = pair;
    m_front->setFile(m_pair ? m_pair->front() : QString());
    m_back->setFile(hasBack() ? *m_pair->back() : QString());
    // The front lifts only beside a back; the back always does.
    m_front->setTappable(hasBack());
    m_back->setTappable(true);
    // Replaces a side still on its way down, which may belong to the previous pair.
    m_shown = m_model.liftedSide();
    followLift();
}

void PrintSlots::followLift()
{
    const std::optional<PrintSide> lifted = m_model.liftedSide();
    // A lifted back that the pair does not have counts as nothing lifted; the dereferences of
    // m_pair and back() below rest on this.
    if (!m_pair || (lifted == PrintSide::back && !hasBack())) {
        m_shown.reset();
    } else if (lifted) {
        m_shown = lifted;
    } else if (m_progress <= 0) {
        // Only once the progress is 0; until then m_shown is kept so the print can be drawn on its
        // way down.
        m_shown.reset();
    }
    if (m_shown) {
        m_lifted->setSide(*m_shown);
        m_lifted->setFile(*m_shown == PrintSide::front ? m_pair->front() : *m_pair->back());
    }
    // On the way down this view is hidden and takes no taps, though paintEvent goes on drawing it.
    m_lifted->setVisible(lifted.has_value() && m_shown.has_value());
    m_lifted->raise();
    layoutViews();
    update();
}

void PrintSlots::setLiftProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    // The last step down: m_shown is cleared and the slot's own view comes back.
    if (m_progress <= 0 && !m_model.liftedSide())
        followLift();
    else
        layoutViews();
    update();
}

QRectF PrintSlots::slotRect(PrintSide side) const
{
    if (!hasBack())
        return rect();
    // A widget narrower than the gap gives both slots width 0 rather than a negative one.
    const double share = std::max(0.0, (width() - spacing) / 2);
    return side == PrintSide::front ? QRectF(0, 0, share, height()) : QRectF(share + spacing, 0, share, height());
}

void PrintSlots::layoutViews()
{
    m_front->setGeometry(slotRect(PrintSide::front).toRect());
    m_back->setGeometry(slotRect(PrintSide::back).toRect());
    m_lifted->setGeometry(rect());
    // The slot of the lifted print is hidden, so the print is not drawn twice.
    m_front->setVisible(m_pair.has_value() && m_shown != PrintSide::front);
    m_back->setVisible(hasBack() && m_shown != PrintSide::back);
}

PrintView* PrintSlots::slotView(PrintSide side) const
{
    return side == PrintSide::front ? m_front : m_back;
}

void PrintSlots::resizeEvent(QResizeEvent*)
{
    layoutViews();
}

void PrintSlots::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

void PrintSlots::mousePressEvent(QMouseEvent* event)
{
    // Outside the papers the table is the stage's background.
    event->ignore();
}

void PrintSlots::paintEvent(QPaintEvent*)
{
    if (!m_pair)
        return;
    QPainter painter(this);
    const bool moving = m_progress > 0 && m_progress < 1;
    for (PrintView* view : {m_front, m_back})
        if (view->isVisible())
            view->paint(painter, QRectF(view->geometry()), 0, false);
    if (!m_shown)
        return;
    if (m_progress > 0)
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * dimOpacity * m_progress))));
    const QRectF from = slotRect(*m_shown);
    const QRectF to = rect();
    // Moves from the slot to the full area in a straight line. In a widget 820 wide, with the
    // back's slot at x 420 and 400 wide, progress 0.5 gives x 210 and width 610.
    const QRectF frame(from.x() + (to.x() - from.x()) * m_progress, from.y() + (to.y() - from.y()) * m_progress,
                       from.width() + (to.width() - from.width()) * m_progress,
                       from.height() + (to.height() - from.height()) * m_progress);
    m_lifted->paint(painter, frame, m_progress, moving);
}

} // namespace corvalen
