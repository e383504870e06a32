#pragma once

#include "values/photo_pair.h"
#include "values/print_side.h"

#include <QWidget>

#include <optional>

namespace corvalen {

class AppModel;
class PrintView;

// The table the current print lies on: the front's slot and, when the print has a back, the back's
// slot beside it; while a side is lifted, a dim layer over the whole table and the lifted side drawn
// over it. `liftProgress` moves the lifted side from its slot (0) to the whole table (1).
class PrintSlots : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 26;
    static constexpr double dimOpacity = 0.25;

    explicit PrintSlots(AppModel& model, QWidget* parent = nullptr);

    double liftProgress() const { return m_progress; }
    void setLiftProgress(double progress);

    PrintView* slotView(PrintSide side) const;
    // The copy drawn over the dim layer; shown while the model has a lifted side.
    PrintView* liftedView() const { return m_lifted; }
    // The area of a side's slot.
    QRectF slotRect(PrintSide side) const;

Q_SIGNALS:
    void liftRequested(std::optional<corvalen::PrintSide> side);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPair();
    void followLift();
    void layoutViews();
    bool hasBack() const;

    AppModel& m_model;
    PrintView* m_front;
    PrintView* m_back;
    PrintView* m_lifted;
    std::optional<PhotoPair> m_pair;
    // The side drawn over the table: the lifted one, and while it goes down, the one that was.
    std::optional<PrintSide> m_shown;
    double m_progress = 0;
};

} // namespace corvalen
