/*
 * Runs the settings dialog, which holds one tab view at a time under a row of segments. A click on
 * a segment and a call to present both end in setTab, which records the tab, moves the picker and
 * lets buildTabView replace the view.
 */
#include "settings/settings_window.h"

#include "settings/divider.h"
#include "settings/pairing_settings.h"
#include "settings/places_settings.h"
#include "settings/saving_settings.h"
#include "settings/segmented_picker.h"

#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalen {

SettingsWindow::SettingsWindow(AppModel& model, SettingsTab initialTab, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_tab(initialTab)
{
    setObjectName("settings");
    setWindowTitle(QStringLiteral("Corvalen Settings"));
    setFixedSize(540, 430);
    // Escape rejects a dialog by itself; Ctrl+W is every other window's close.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // The titles must keep the order of SettingsTab, because indexes and enum values are cast into
    // each other: Saving is 1 in both.
    m_picker = new SegmentedPicker({QStringLiteral("Pairing"), QStringLiteral("Saving"), QStringLiteral("Places")});
    m_picker->setObjectName("settingsTabs");
    m_picker->setFixedWidth(330);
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
    m_tab = tab;
    // m_tab is already set here, so if the picker reports this change, the nested setTab returns
    // at once.
    m_picker->setCurrent(int(tab));
    buildTabView();
}

void SettingsWindow::present(SettingsTab tab)
{
    setTab(tab);
    // A window already on screen stays where the user put it.
    if (!isVisible())
        centreOverOwner();
    show();
    raise();
    activateWindow();
}

void SettingsWindow::centreOverOwner()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect over = owner ? owner->frameGeometry() : screen()->availableGeometry();
    QRect frame(QPoint(), size());
    frame.moveCenter(over.center());
    const QRect available = (owner ? owner->screen() : screen())->availableGeometry();
    // Keeps the window on the owner's screen. The max stops the upper bound from falling below the
    // lower, which std::clamp forbids: with edges 0 and 499, 499 - 540 = -41 becomes 0.
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - width())));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - height())));
    move(frame.topLeft());
}

void SettingsWindow::buildTabView()
{
    // The old tab commits what it holds as it goes.
    delete m_view;
    // Each tab has to assign m_view, which still points at the deleted view here.
    switch (m_tab) {
    case SettingsTab::pairing: m_view = new PairingSettings(m_model); break;
    case SettingsTab::saving: m_view = new SavingSettings(m_model); break;
    case SettingsTab::places: m_view = new PlacesSettings(m_model); break;
    }
    m_layout->addWidget(m_view, 1);
}

} // namespace corvalen
