#pragma once

#include "values/saved_place.h"

#include <QWidget>

class QLineEdit;

namespace corvalen {

// One saved place in the settings list: its number badge, its name field and its coordinates. The
// name is written through `renamed` at every keystroke; a press outside the field selects the row and
// a drag from there moves it.
class SavedPlaceRow : public QWidget {
    Q_OBJECT
public:
    static inline const char* const dragFormat = "application/x-corvalen-place-row";

    SavedPlaceRow(qsizetype position, const SavedPlace& place, QWidget* parent = nullptr);

    QUuid id() const { return m_place.id(); }
    qsizetype position() const { return m_position; }
    QString badge() const;
    QString coordinates() const;
    QLineEdit* nameField() const { return m_name; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Takes a renamed place's text unless the user is typing in this row.
    void follow(const SavedPlace& place);

Q_SIGNALS:
    void pressed(const QUuid& id);
    void renamed(const QUuid& id, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qsizetype m_position;
    SavedPlace m_place;
    QLineEdit* m_name;
    bool m_selected = false;
    QPoint m_pressAt;
};

} // namespace corvalen
