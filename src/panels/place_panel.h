#pragma once

#include "values/geo_point.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvalen {

class Spinner;
class AppModel;
class CardFieldBackground;
class CoordinateFields;
class KeyHint;
class PanelAction;
class PlaceListRow;
class PlaceMap;
class PlainTextButton;
class RailFocus;
class ResultsPopover;
class SymbolButton;
class ThemeText;

// The rail's place panel: the place search with its results, the coordinate fields, the small map,
// the saved places (the first nine with number keys) and the places used recently, naming the current
// place as a new saved place, and clearing it. Return in the search field and the number keys are the
// main window's: it calls submitSearch (or the model's searchPlaces) and the model's applySavedPlace.
class PlacePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int historyLimit = 6;
    static inline const QString noSavedPlacesText =
        QStringLiteral("Save a pin here and it comes back with a number key.");

    PlacePanel(AppModel& model, RailFocus& focus, const QString& tileURL, QWidget* parent = nullptr);
    ~PlacePanel() override;

    // Return in the search field: searches the typed text.
    void submitSearch();
    // Return in the naming field: saves the place under the typed name, as the row's button does.
    void commitNewPlace();
    QLineEdit* searchField() const { return m_searchField; }

    bool isShowingResults() const { return m_showingResults; }
    bool isNamingPlace() const { return m_namingPlace; }
    bool isShowingBigMap() const;

    PanelAction* clearAction() const { return m_clear; }
    SymbolButton* searchButton() const { return m_searchButton; }
    SymbolButton* clearSearchButton() const { return m_clearSearch; }
    Spinner* spinner() const { return m_spinner; }
    ResultsPopover* popover() const { return m_popover; }
    CoordinateFields* coordinates() const { return m_coordinates; }
    PlaceMap* placeMap() const { return m_map; }
    PanelAction* savePlaceAction() const { return m_savePlace; }
    QLineEdit* nameField() const { return m_nameField; }
    QPushButton* saveNameButton() const { return m_saveName; }
    PlainTextButton* cancelNameButton() const { return m_cancelName; }
    QList<PlaceListRow*> savedRows() const;
    QList<PlaceListRow*> historyRows() const;
    ThemeText* noSavedPlacesLabel() const { return m_noSaved; }
    QWidget* keyHintRow() const { return m_hintRow; }
    QWidget* historySection() const { return m_history; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeSearchField();
    QWidget* makeSavedPlaces();
    QWidget* makeHistory();
    void setShowingResults(bool showing);
    void startNaming();
    void setNaming(bool naming);
    void rebuildSavedRows();
    void rebuildHistoryRows();
    void updateSelection();
    void updatePlaceActions();
    void updateSearchControls();
    void updateFocusLooks();
    bool isCurrent(const GeoPoint& point) const;

    AppModel& m_model;
    RailFocus& m_focus;
    bool m_showingResults = false;
    bool m_namingPlace = false;

    PanelAction* m_clear = nullptr;
    CardFieldBackground* m_searchBackground = nullptr;
    SymbolButton* m_searchButton = nullptr;
    QLineEdit* m_searchField = nullptr;
    Spinner* m_spinner = nullptr;
    SymbolButton* m_clearSearch = nullptr;
    ResultsPopover* m_popover = nullptr;
    CoordinateFields* m_coordinates = nullptr;
    PlaceMap* m_map = nullptr;
    PanelAction* m_savePlace = nullptr;
    QWidget* m_namingRow = nullptr;
    CardFieldBackground* m_nameBackground = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPushButton* m_saveName = nullptr;
    PlainTextButton* m_cancelName = nullptr;
    ThemeText* m_noSaved = nullptr;
    QWidget* m_savedList = nullptr;
    QVBoxLayout* m_savedRows = nullptr;
    QWidget* m_hintRow = nullptr;
    QWidget* m_history = nullptr;
    QVBoxLayout* m_historyRows = nullptr;
};

} // namespace corvalen
