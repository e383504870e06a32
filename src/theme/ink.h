#pragma once

#include "theme/dynamic_color.h"
#include "theme/theme.h"

#include <QColor>

#include <optional>

class QWidget;

namespace corvalen {

// A colour as a view names it: a theme colour, a foreground level or a fixed colour, with an opacity.
// It is resolved at paint time against the widget's palette, so views keep an Ink, never a QColor.
//   Ink ink = Theme::accent;                       // follows light and dark
//   Ink faint = Ink(Theme::Foreground::secondary);  // palette text colour at 0.55
//   painter.setPen(ink.resolve(this));
class Ink {
public:
    Ink(DynamicColor color) : m_dynamic(color) {}
    Ink(Theme::Foreground level) : m_foreground(level) {}
    Ink(QColor fixed) : m_fixed(fixed) {}
    Ink(Qt::GlobalColor fixed) : m_fixed(QColor(fixed)) {}

    Ink withOpacity(double opacity) const;
    QColor resolve(const QWidget* widget) const;

private:
    std::optional<DynamicColor> m_dynamic;
    std::optional<Theme::Foreground> m_foreground;
    std::optional<QColor> m_fixed;
    double m_opacity = 1.0;
};

} // namespace corvalen
