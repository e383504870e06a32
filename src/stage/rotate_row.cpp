/*
 * Places one or two rotation capsules across the row's width and paints a badge next to those
 * whose side the model lists as automatically turned. A change of pair sets the capsules'
 * visibility first and then lays them out, because the layout reads that visibility to choose
 * between one cell and two. Badges are not widgets: their place is computed from the capsule's
 * position, both for painting and for the tooltip.
 */
#include "stage/rotate_row.h"

#include "model/app_model.h"
#include "stage/rotate_controls.h"
#include "theme/theme.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace corvalen {
namespace {

const QString badgeHelp = QStringLiteral("Turned upright automatically");

} // namespace

RotateRow::RotateRow(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_front(new RotateControls(PrintSide::front, model, this)),
      m_back(new RotateControls(PrintSide::back, model, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (auto changed : {&AppModel::indexChanged, &AppModel::queueChanged, &AppModel::folderChanged})
        connect(&model, changed, this, &RotateRow::showPair);
    // A badge takes no part in the layout, so a repaint is enough. `qOverload<>` picks the
    // `update` without arguments.
    connect(&model, &AppModel::autoTurnedSidesChanged, this, qOverload<>(&QWidget::update));
    showPair();
}

RotateControls* RotateRow::controls(PrintSide side) const
{
    return side == PrintSide::front ? m_front : m_back;
}

void RotateRow::showPair()
{
    const std::optional<PhotoPair> pair = m_model.currentPair();
    m_front->setVisible(pair.has_value());
    m_back->setVisible(pair && pair->hasBack());
    layoutControls();
    update();
}

QSize RotateRow::sizeHint() const
{
    // Room for two capsules is asked for even when only the front is shown, so the hint does not
    // change with the pair.
    return QSize(m_front->sizeHint().width() * 2 + int(spacing), m_front->sizeHint().height());
}

QSize RotateRow::minimumSizeHint() const
{
    return QSize(0, m_front->sizeHint().height());
}

void RotateRow::layoutControls()
{
    // `isVisibleTo` also holds while the row itself is hidden, so a layout made before it is shown
    // already counts the back. At a width of 426 each cell is 200 and the second starts at 226; a
    // capsule 80 wide then sits at 60 and at 286.
    const bool twoCells = m_back->isVisibleTo(this);
    const double cell = twoCells ? (width() - spacing) / 2 : width();
    const QSize size = m_front->sizeHint();
    for (RotateControls* controls : {m_front, m_back}) {
        const double left = controls == m_back ? cell + spacing : 0;
        controls->setGeometry(int(left + (cell - size.width()) / 2), 0, size.width(), size.height());
    }
}

void RotateRow::resizeEvent(QResizeEvent*)
{
    layoutControls();
}

bool RotateRow::showsBadge(PrintSide side) const
{
    return controls(side)->isVisibleTo(this) && m_model.autoTurnedSides().contains(side);
}

QRectF RotateRow::badgeRect(PrintSide side) const
{
    RotateControls* owner = controls(side);
    // The capsule is given in its own widget's coordinates and is moved into the row's.
    // `QRect::right` is the last pixel inside, hence the added 1: for a capsule ending at 100, the
    // badge spans 107 to 118.
    const QRect capsule = owner->capsule().translated(owner->pos());
    // Trailing-aligned with the capsule, then moved just outside it.
    return QRectF(capsule.right() + 1 + badgeShift - badgeSize, capsule.center().y() + 0.5 - badgeSize / 2,
                  badgeSize, badgeSize);
}

void RotateRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (PrintSide side : allPrintSides)
        if (showsBadge(side))
            Theme::drawSymbol(painter, badgeRect(side), "sparkles",
                              Theme::foreground(Theme::Foreground::secondary, this));
}

bool RotateRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint position = static_cast<QHelpEvent*>(event)->pos();
        for (PrintSide side : allPrintSides) {
            // Two extra pixels on each side make the 11-pixel badge easier to hit, giving a
            // 15-pixel target.
            if (showsBadge(side) && badgeRect(side).adjusted(-2, -2, 2, 2).contains(position)) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), badgeHelp, this);
                return true;
            }
        }
        // Anywhere else in the row, a tooltip still open from a badge is closed.
        QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QWidget::event(event);
}

} // namespace corvalen
