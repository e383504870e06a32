#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace corvalen {

class AppModel;
class PlacesStore;
class SavedPlaceRow;

// The saved-places tab: the places in their order with their number keys, renamed in place, reordered
// by dragging or with the arrows, and deleted. Every edit goes straight to the places store.
class PlacesSettings : public QWidget {
    Q_OBJECT
public:
    explicit PlacesSettings(AppModel& model, QWidget* parent = nullptr);

    std::optional<QUuid> selection() const { return m_selection; }
    void select(std::optional<QUuid> id);
    // Moves the selected place one position up (-1) or down (1).
    void move(int step);
    void deleteSelected();
    // What a drop of the row at `from` before the row at `to` does (list-editor offsets).
    void dropRow(qsizetype from, qsizetype to);
    QList<SavedPlaceRow*> rows() const;
    bool showsEmptyState() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeList();
    QWidget* makeEmptyState();
    QWidget* makeButtons();
    void followStore();
    void rebuildRows();
    void refreshButtons();
    qsizetype dropOffset(QPoint at) const;

    AppModel& m_model;
    PlacesStore& m_store;
    std::optional<QUuid> m_selection;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_listArea = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace corvalen
