#pragma once

#include <QWidget>

class QMenu;
class QPushButton;
class QToolButton;

namespace corvalen {

class AppModel;
class ProgressReadout;

// The bar over the review: the folder menu, the progress readout in the middle, and the buttons for
// the previous and next print and the settings window.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;
    static constexpr int padding = 14;
    static constexpr int spacing = 10;
    static constexpr int recentFolderLimit = 8;

    explicit HeaderBar(AppModel& model, QWidget* parent = nullptr);

    QToolButton* folderButton() const { return m_folder; }
    // Rebuilt from the model each time it opens.
    QMenu* folderMenu() const { return m_menu; }
    ProgressReadout* readout() const { return m_readout; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* settingsButton() const { return m_settings; }

    // Fills the folder menu from the model's state now.
    void rebuildFolderMenu();

Q_SIGNALS:
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* makeButton(const QString& help, const QString& name);
    void refresh();
    void refreshSymbols();
    void placeReadout();

    AppModel& m_model;
    QToolButton* m_folder;
    QMenu* m_menu;
    ProgressReadout* m_readout;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_settings;
};

} // namespace corvalen
