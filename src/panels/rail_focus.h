#pragma once

#include "panels/rail_field.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace corvalen {

// The side rail's one keyboard-focus value: which rail field has the focus, or none. The main window
// owns it and hands it to every panel. A field tied to its case has the keyboard focus exactly when the
// value is that case: setting the value focuses the field, clearing it takes the focus from every tied
// field, and clicking (or tabbing) into a field sets the value to its case.
//   focus.tie(yearEdit, RailField::year);
//   connect(&focus, &RailFocus::fieldChanged, ...);  focus.setField(RailField::month);
class RailFocus : public QObject {
    Q_OBJECT
public:
    explicit RailFocus(QObject* parent = nullptr);

    std::optional<RailField> field() const { return m_field; }
    bool is(RailField field) const { return m_field == field; }
    void setField(std::optional<RailField> field);
    void clear() { setField(std::nullopt); }

    // Ties an editor to a case for as long as the editor lives.
    void tie(QWidget* editor, RailField field);
    QWidget* editor(RailField field) const;

Q_SIGNALS:
    void fieldChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyToEditors();

    std::optional<RailField> m_field;
    QHash<QWidget*, RailField> m_cases;
};

} // namespace corvalen
