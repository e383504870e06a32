#pragma once

#include "map/map_region.h"
#include "model/click_gate.h"
#include "values/geo_point.h"
#include "values/place_search_result.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvalen {

class Spinner;
class AppModel;
class CardFieldBackground;
class MapZoomStepper;
class PinMark;
class SlippyMap;
class SymbolButton;
class ThemeText;

// The larger place picker, a sheet over the main window: a big map, its own place search and a footer.
// A single click on the map or a picked search result places a draft pin that only "Use this location"
// hands to the model; "Cancel" (or Escape) leaves the place as it was. A double click never moves the
// pin: the sheet has its own click gate.
class BigPlacePicker : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{720, 520};
    static constexpr int resultLimit = 6;
    static inline const QString accessibleLabel =
        QStringLiteral("Map. Click to place the pin, then use this location to keep it.");

    // start: the small map's last reported region. The sheet is window-modal on parent's window.
    BigPlacePicker(AppModel& model, const MapRegion& start, const QString& tileURL, QWidget* parent = nullptr);
    ~BigPlacePicker() override;

    // Centred on the place with a span of at most 0.32, or the start region itself without a place.
    static MapRegion startRegion(const std::optional<GeoPoint>& place, const MapRegion& start);

    const std::optional<GeoPoint>& draft() const { return m_draft; }
    const std::optional<QString>& draftName() const { return m_draftName; }
    const MapRegion& visible() const { return m_visible; }
    bool isShowingResults() const;

    SlippyMap& map() const { return *m_map; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* useButton() const { return m_use; }
    QWidget* resultsPanel() const { return m_results; }
    MapZoomStepper* zoomStepper() const { return m_stepper; }
    // The model's problem text, shown under the search field while the sheet covers the rail's own.
    ThemeText* problemText() const { return m_problem; }

    // "Use this location": a click still waiting to settle counts; without a draft the sheet stays.
    void useLocation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeSearchBar();
    QWidget* makeProblemRow();
    QWidget* makeFooter();
    void showResults(bool showing);
    void rebuildResults();
    void pick(const PlaceSearchResult& result);
    void clicked(QPointF position, int clickCount);
    void setDraft(const std::optional<GeoPoint>& point, const std::optional<QString>& name);
    void look(const GeoPoint& point);
    void step(double factor);
    void showRegion(const MapRegion& region);
    void updateSearchControls();
    void updateReadout();
    void updateProblem();
    void layoutOverlays();

    AppModel& m_model;
    std::optional<GeoPoint> m_draft;
    std::optional<QString> m_draftName;
    MapRegion m_visible;
    ClickGate<GeoPoint> m_clicks;

    CardFieldBackground* m_searchBackground = nullptr;
    SymbolButton* m_searchButton = nullptr;
    QLineEdit* m_searchField = nullptr;
    Spinner* m_spinner = nullptr;
    SymbolButton* m_clearButton = nullptr;
    QWidget* m_problemRow = nullptr;
    ThemeText* m_problem = nullptr;
    SlippyMap* m_map = nullptr;
    PinMark* m_pin = nullptr;
    MapZoomStepper* m_stepper = nullptr;
    QWidget* m_results = nullptr;
    QVBoxLayout* m_resultRows = nullptr;
    ThemeText* m_hint = nullptr;
    ThemeText* m_readoutName = nullptr;
    ThemeText* m_readoutPoint = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_use = nullptr;
};

} // namespace corvalen
