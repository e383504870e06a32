/*
 * Stacks two zoom buttons with a thin rule between them and fixes its size to fit. It keeps no
 * zoom state: each button runs the function handed in for it, and the zooming is left to whoever
 * supplied them.
 */
#include "panels/map_zoom_stepper.h"

#include "panels/map_ghost_control.h"
#include "theme/theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace corvalen {
namespace {

// The 16 by 1 rule between the two buttons.
class StepperRule : public QWidget {
public:
    StepperRule() { setFixedSize(16, 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Theme::hairline.current(this));
    }
};

} // namespace

MapZoomStepper::MapZoomStepper(std::function<void()> zoomIn, std::function<void()> zoomOut, QWidget* parent)
    : MapGhostBackground(parent)
    , m_in(new MapGhostControl(QStringLiteral("plus"), QStringLiteral("Zoom in"), std::move(zoomIn)))
    , m_out(new MapGhostControl(QStringLiteral("minus"), QStringLiteral("Zoom out"), std::move(zoomOut)))
{
    auto* stack = new QVBoxLayout(this);
    // The base class already keeps the shadow's room as contents margins.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_in, 0, Qt::AlignHCenter);
    stack->addWidget(new StepperRule, 0, Qt::AlignHCenter);
    stack->addWidget(m_out, 0, Qt::AlignHCenter);
    // The size hint counts only what is in the layout, so this must follow the last addWidget.
    setFixedSize(sizeHint());
}

} // namespace corvalen
