#pragma once

#include <QWidget>

namespace corvalen {

// The map pin: an accent disc 14 across, edged inside by a white line 2.5 wide, with a soft shadow.
// Its widget is larger than the disc by the shadow's reach, and the disc sits at its centre.
class PinMark : public QWidget {
    Q_OBJECT
public:
    static constexpr double diameter = 14;

    explicit PinMark(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
