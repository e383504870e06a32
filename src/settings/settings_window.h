#pragma once

#include "settings/settings_tab.h"

#include <QDialog>

class QVBoxLayout;

namespace corvalen {

class AppModel;
class SegmentedPicker;

// The settings window: a fixed 540 by 430 dialog, not modal, with the Pairing, Saving and Places tabs.
// It stays above the window it belongs to, opens centred over it and closes with Escape or Ctrl+W. A
// tab's view is built anew each time it is chosen.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(AppModel& model, SettingsTab initialTab = SettingsTab::pairing, QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    QWidget* tabView() const { return m_view; }
    // Shows the window on the tab, centred over its owner when it was hidden, and brings it to the front.
    void present(SettingsTab tab = SettingsTab::pairing);

private:
    void buildTabView();
    void centreOverOwner();

    AppModel& m_model;
    SettingsTab m_tab;
    SegmentedPicker* m_picker = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_view = nullptr;
};

} // namespace corvalen
