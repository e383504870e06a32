/*
 * Frames one content widget and paints the stage behind it; a press the content doesn't accept
 * arrives here and is announced as a background click.
 */
#include "mainwindow/stage_area.h"

#include "theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalen {

StageArea::StageArea(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("stage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 26, 30, 18);
    layout->setSpacing(14);
    layout->addWidget(content);
}

void StageArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::stageSurface(QRectF(rect()), this));
    QLinearGradient shade(0, 0, 0, 8);
    // The alpha falls from 25 (25.5 cut to a whole number) at the top edge to 0 at pixel 8.
    shade.setColorAt(0, QColor(0, 0, 0, int(0.10 * 255)));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, width(), 8), shade);
}

void StageArea::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT backgroundClicked();
    QWidget::mousePressEvent(event);
}

} // namespace corvalen
