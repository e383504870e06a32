#pragma once

#include "settings/settings_tab.h"

#include <QWidget>

class QVBoxLayout;

namespace corvalen {

class AppModel;
class SegmentedPicker;

// The settings window: a fixed 540 by 430 window of its own, not modal, with the Pairing, Saving and
// Places tabs. A tab's view is built anew each time it is chosen.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(AppModel& model, SettingsTab initialTab = SettingsTab::pairing, QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    QWidget* tabView() const { return m_view; }
    // Shows the window on the tab and brings it to the front.
    void open(SettingsTab tab = SettingsTab::pairing);

private:
    void buildTabView();

    AppModel& m_model;
    SettingsTab m_tab;
    SegmentedPicker* m_picker = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_view = nullptr;
};

} // namespace corvalen
