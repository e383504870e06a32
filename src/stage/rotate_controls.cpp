/*
 * Draws a translucent capsule with its own shadow and places two buttons in it that turn one side
 * of the print through the model. The layout margins and `capsule` both start from `shadowMargin`,
 * which keeps the buttons inside the painted shape. No rotation is stored here; a click goes
 * straight to the model.
 */
#include "stage/rotate_controls.h"

#include "model/app_model.h"
#include "stage/drop_shadow.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvalen {
namespace {

constexpr QSize buttonFrame(26, 20);
constexpr double symbolSize = 12;
constexpr int buttonSpacing = 2;
constexpr int paddingX = 5;
constexpr int paddingY = 3;
constexpr double fillOpacity = 0.9;

} // namespace

RotateControls::RotateControls(PrintSide side, AppModel& model, QWidget* parent)
    : QWidget(parent), m_side(side), m_left(makeButton("rotate.left", "Turn left")),
      m_right(makeButton("rotate.right", "Turn right"))
{
    auto* row = new QHBoxLayout(this);
    // If each button takes its 26 by 20 frame, the widget comes to 80 by 42 and the capsule inside
    // the shadow margin to 64 by 26.
    row->setContentsMargins(shadowMargin + paddingX, shadowMargin + paddingY, shadowMargin + paddingX,
                            shadowMargin + paddingY);
    row->setSpacing(buttonSpacing);
    row->addWidget(m_left);
    row->addWidget(m_right);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The model is the connection's context object, so the lambda's reference to it is not used
    // after the model is gone.
    connect(m_left, &QAbstractButton::clicked, &model, [&model, side] { model.rotateLeft(side); });
    connect(m_right, &QAbstractButton::clicked, &model, [&model, side] { model.rotateRight(side); });
}

SymbolButton* RotateControls::makeButton(const QString& symbol, const QString& help)
{
    auto* button = new SymbolButton(symbol, symbolSize, Theme::Foreground::primary, this);
    button->setFrameSize(buttonFrame);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // A widget without a cursor of its own shows its parent's, so the arrow is set explicitly.
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QRect RotateControls::capsule() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void RotateControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule();
    const double radius = shape.height() / 2;
    // The shadow goes down first so that the body covers it. Its radius of 6 and offset of 2 add
    // up to the margin of 8; larger values here call for a larger `shadowMargin`.
    DropShadow::paint(painter, shape, radius, 0.18, 6, QPointF(0, 2));
    QPainterPath body;
    body.addRoundedRect(shape, radius, radius);
    QColor fill = Theme::bar.current(this);
    fill.setAlphaF(fillOpacity);
    painter.fillPath(body, fill);
    QPainterPath edge;
    // Half a pixel inwards, the one-pixel pen covers whole pixels along the capsule's edge instead
    // of straddling two.
    edge.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(Theme::hairline.current(this), 1));
    painter.drawPath(edge);
}

void RotateControls::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvalen
