#pragma once

#include "values/print_side.h"

#include <QWidget>

#include <optional>

namespace corvalen {

class AppModel;
class CaptionRow;
class PrintSlots;
class RotateRow;

// The stage's content for the current print: the table with its slots (and the lifted side over the
// dim layer), the rotation controls under it, and the caption row. Empty while no print is current.
// It asks for lifts; whoever holds it animates `liftProgress` and sets the model's lifted side.
class PrintTable : public QWidget {
    Q_OBJECT
public:
    explicit PrintTable(AppModel& model, QWidget* parent = nullptr);

    // 0: the lifted side rests in its slot; 1: it fills the table over the dim layer.
    qreal liftProgress() const;
    void setLiftProgress(qreal progress);

    PrintSlots* slots() const { return m_slots; }
    RotateRow* rotateRow() const { return m_rotateRow; }
    CaptionRow* captionRow() const { return m_caption; }

Q_SIGNALS:
    // A click on a liftable side asks for it; a click on the dim layer or the lifted side asks for none.
    void liftRequested(std::optional<corvalen::PrintSide> side);

private:
    void showPair();

    AppModel& m_model;
    PrintSlots* m_slots;
    RotateRow* m_rotateRow;
    CaptionRow* m_caption;
};

} // namespace corvalen
