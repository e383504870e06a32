/*
 * Stacks the slots, the rotation row and the caption in one column and shows or hides the three
 * together, depending on whether the model has a current pair. Lift requests from the slots are
 * re-emitted and the lift progress is read from and written to the slots, so no lift state is kept
 * here.
 */
#include "stage/print_table.h"

#include "model/app_model.h"
#include "stage/caption_row.h"
#include "stage/print_slots.h"
#include "stage/rotate_controls.h"
#include "stage/rotate_row.h"

#include <QVBoxLayout>

namespace corvalen {
namespace {

// Both gaps must stay at or above RotateControls::shadowMargin (8), which is subtracted from them
// below: 10 leaves 2 pixels of layout spacing, 14 leaves 6.
constexpr int tableSpacing = 10;
constexpr int captionSpacing = 14;

} // namespace

PrintTable::PrintTable(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_slots(new PrintSlots(model)), m_rotateRow(new RotateRow(model)),
      m_caption(new CaptionRow(model))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_slots, 1);
    // The capsules keep room for their shadow; the gaps between the parts count from the capsule.
    column->addSpacing(tableSpacing - RotateControls::shadowMargin);
    column->addWidget(m_rotateRow);
    column->addSpacing(captionSpacing - RotateControls::shadowMargin);
    column->addWidget(m_caption);
    connect(m_slots, &PrintSlots::liftRequested, this, &PrintTable::liftRequested);
    for (auto changed : {&AppModel::indexChanged, &AppModel::queueChanged, &AppModel::folderChanged})
        connect(&model, changed, this, &PrintTable::showPair);
    // The signals only report later changes, so the starting state is set here.
    showPair();
}

qreal PrintTable::liftProgress() const
{
    return m_slots->liftProgress();
}

void PrintTable::setLiftProgress(qreal progress)
{
    m_slots->setLiftProgress(progress);
}

void PrintTable::showPair()
{
    const bool shown = m_model.currentPair().has_value();
    m_slots->setVisible(shown);
    m_rotateRow->setVisible(shown);
    m_caption->setVisible(shown);
}

} // namespace corvalen
