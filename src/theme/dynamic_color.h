#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace corvalen {

// One colour with a light and a dark value, chosen each time it is painted from the appearance in force
// (see Theme::isDark), so a switch of the desktop's appearance needs no rebuilt view.
class DynamicColor {
public:
    constexpr DynamicColor(QRgb light, QRgb dark) : m_light(light), m_dark(dark) {}

    QColor light() const { return QColor::fromRgb(m_light); }
    QColor dark() const { return QColor::fromRgb(m_dark); }
    QColor resolve(const QPalette& palette) const;
    // The value for `widget`'s palette, or the application's palette when there is no widget.
    QColor current(const QWidget* widget = nullptr) const;

private:
    QRgb m_light;
    QRgb m_dark;
};

} // namespace corvalen
