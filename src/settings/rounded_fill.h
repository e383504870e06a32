#pragma once

#include "theme/ink.h"

#include <QWidget>

namespace corvalen {

// A block on a rounded rectangle filled with one Ink (the settings' example, folder row and list).
class RoundedFill : public QWidget {
    Q_OBJECT
public:
    RoundedFill(Ink fill, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ink m_fill;
    double m_radius;
};

} // namespace corvalen
