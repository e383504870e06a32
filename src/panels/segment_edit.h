#pragma once

#include <QLineEdit>

namespace corvalen {

// A line edit whose placeholder stays visible while it is focused and empty (Qt hides it in a centred
// line edit), so a field the focus moved into still says what it wants.
class SegmentEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
