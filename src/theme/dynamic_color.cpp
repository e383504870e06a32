/*
 * Picks the light or dark value on each call, by asking Theme about the palette in use.
 */
#include "theme/dynamic_color.h"

#include "theme/theme.h"

#include <QWidget>

namespace corvalen {

QColor DynamicColor::resolve(const QPalette& palette) const
{
    return Theme::isDark(palette) ? dark() : light();
}

QColor DynamicColor::current(const QWidget* widget) const
{
    return resolve(Theme::paletteOf(widget));
}

} // namespace corvalen
