#pragma once

#include <QWidget>

class QAbstractButton;
class QPushButton;

namespace corvalen {

class AppModel;
class ThemeText;

// The rail's actions: the problem line, "Save and next", "Skip" and "Move to Trash"; all disabled while
// no print shows or an action runs.
class RailActions : public QWidget {
    Q_OBJECT
public:
    explicit RailActions(AppModel& model, QWidget* parent = nullptr);

    QPushButton* saveButton() const { return m_save; }
    QPushButton* skipButton() const { return m_skip; }
    QAbstractButton* trashButton() const { return m_trash; }
    bool showsProblem() const { return !m_problemRow->isHidden(); }
    QString problemText() const;

private:
    void refresh();

    AppModel& m_model;
    QWidget* m_problemRow = nullptr;
    ThemeText* m_problem = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_skip = nullptr;
    QAbstractButton* m_trash = nullptr;
};

} // namespace corvalen
