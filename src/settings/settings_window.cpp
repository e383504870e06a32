/*
 * Shows a tab picker above one view, which is deleted and rebuilt on each change of tab. The
 * picker and setTab call each other: a press reaches setTab through currentChanged, and setTab
 * moves the picker when a caller chose the tab. Once a view exists, both ignore a value they
 * already hold, which ends the loop.
 */
#include "settings/settings_window.h"

#include "settings/divider.h"
#include "settings/pairing_settings.h"
#include "settings/places_settings.h"
#include "settings/saving_settings.h"
#include "settings/segmented_picker.h"

#include <QVBoxLayout>

namespace corvalen {

SettingsWindow::SettingsWindow(AppModel& model, SettingsTab initialTab, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_tab(initialTab)
{
    setObjectName("settings");
    setWindowTitle(QStringLiteral("Corvalen Settings"));
    setFixedSize(540, 430);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_picker = new SegmentedPicker({QStringLiteral("Pairing"), QStringLiteral("Saving"), QStringLiteral("Places")});
    m_picker->setObjectName("settingsTabs");
    m_picker->setFixedWidth(330);
    // Set before the connection below, so the first view is built once, by buildTabView.
    m_picker->setCurrent(int(m_tab));
    m_layout->addSpacing(12);
    m_layout->addWidget(m_picker, 0, Qt::AlignHCenter);
    m_layout->addSpacing(12);
    m_layout->addWidget(new Divider);
    connect(m_picker, &SegmentedPicker::currentChanged, this, [this](int index) { setTab(SettingsTab(index)); });
    buildTabView();
}

void SettingsWindow::setTab(SettingsTab tab)
{
    if (tab == m_tab && m_view)
        return;
    // Stored before the picker moves, so the nested setTab from its signal finds the tab unchanged
    // and returns, leaving the rebuild to this call.
    m_tab = tab;
    m_picker->setCurrent(int(tab));
    buildTabView();
}

void SettingsWindow::open(SettingsTab tab)
{
    setTab(tab);
    show();
    raise();
    activateWindow();
}

void SettingsWindow::buildTabView()
{
    // The old tab commits what it holds as it goes.
    delete m_view;
    switch (m_tab) {
    case SettingsTab::pairing: m_view = new PairingSettings(m_model); break;
    case SettingsTab::saving: m_view = new SavingSettings(m_model); break;
    case SettingsTab::places: m_view = new PlacesSettings(m_model); break;
    }
    m_layout->addWidget(m_view, 1);
}

} // namespace corvalen
