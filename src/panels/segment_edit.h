#pragma once

#include <QLineEdit>

namespace corvalen {

// A line edit whose placeholder stays visible while it is focused and empty (Qt hides it in a centred
// line edit), so a field the focus moved into still says what it wants. While it is empty no caret is
// drawn: it would split the centred placeholder in two, and the field's accent border already shows
// where the focus is.
class SegmentEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
