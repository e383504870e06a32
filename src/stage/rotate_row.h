#pragma once

#include "values/print_side.h"

#include <QWidget>

namespace corvalen {

class AppModel;
class RotateControls;

// The rotation controls under the table: one capsule centred under each side's slot (the slots share
// the width the same way), and beside a capsule the sparkles badge while that side was turned upright
// automatically.
class RotateRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 26;
    static constexpr double badgeSize = 11;
    static constexpr double badgeShift = 18;

    explicit RotateRow(AppModel& model, QWidget* parent = nullptr);

    RotateControls* controls(PrintSide side) const;
    bool showsBadge(PrintSide side) const;
    // Where the badge of a side is drawn.
    QRectF badgeRect(PrintSide side) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPair();
    void layoutControls();

    AppModel& m_model;
    RotateControls* m_front;
    RotateControls* m_back;
};

} // namespace corvalen
