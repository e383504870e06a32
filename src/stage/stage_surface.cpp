/*
 * Fills the whole widget on each paint with what Theme returns for its current rectangle.
 */
#include "stage/stage_surface.h"

#include "theme/theme.h"

#include <QPainter>

namespace corvalen {

void StageSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::stageSurface(QRectF(rect()), this));
}

} // namespace corvalen
