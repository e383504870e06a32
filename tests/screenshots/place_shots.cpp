// The place panel, its popover and the larger place picker, on tiles from a loopback server.

#include "screenshot_model.h"
#include "screenshot_registry.h"

#include "map/slippy_map.h"
#include "panels/big_place_picker.h"
#include "panels/place_map.h"
#include "panels/place_panel.h"
#include "panels/rail_focus.h"
#include "panels/results_popover.h"
#include "support/http_test_server.h"
#include "support/tile_fixtures.h"
#include "theme/panel_action.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QLineEdit>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

constexpr int railPadding = 16;

// The rail's background around one panel, with the model, focus and tile server it needs.
class RailPage : public QWidget {
public:
    // The members are initialised in declaration order, and the tile address comes from serving on
    // *server, so server must stay declared before tiles. The model, the focus and the server get
    // this page as parent and are deleted with it. The layout starts empty: each screen first puts
    // the model in the state it wants and only then calls addPanel or builds a picker.
    explicit RailPage(ScreenshotContext& context)
        : shot(new ScreenshotModel(context.folder(), this))
        , focus(new RailFocus(this))
        , server(new test::HttpTestServer(this))
        , tiles(test::TileFixtures::serve(*server, test::TileFixtures::Look::picture))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(railPadding, railPadding, railPadding, railPadding);
    }

    // The panel joins the layout before the resize, so that sizeHint() already counts it. The
    // height is fixed at that moment: a screen that makes the panel taller later has to resize the
    // page again, as place-panel-naming does.
    PlacePanel* addPanel()
    {
        panel = new PlacePanel(shot->model(), *focus, tiles);
        layout()->addWidget(panel);
        resize(int(Theme::railWidth), sizeHint().height());
        return panel;
    }

    // The larger picker shown as a plain widget of its own, the page hidden inside it.
    static std::unique_ptr<QWidget> shownAlone(RailPage* page, BigPlacePicker* picker)
    {
        picker->setWindowFlags(Qt::Widget);
        // The picker was made as a child of the page. It has to leave the page before the page can
        // become its child, or the two would be each other's parent.
        picker->setParent(nullptr);
        auto owned = std::unique_ptr<QWidget>(picker);
        page->setParent(picker);
        page->hide();
        picker->show();
        return owned;
    }

    // Each poll grabs the map, which paints it at once, so the two counts are read after a fresh
    // draw. Both must be zero in the same pass. After waitUntil's default of five seconds this
    // returns false; the screens here ignore that and go on with the tiles they have.
    static bool tilesArrived(ScreenshotContext& context, SlippyMap& map)
    {
        return context.waitUntil([&] {
            map.grab();
            return map.tiles().pendingCount() == 0 && map.missingTiles() == 0;
        });
    }

    ScreenshotModel* shot;
    RailFocus* focus;
    test::HttpTestServer* server;
    QString tiles;
    // Null until addPanel has run.
    PlacePanel* panel = nullptr;

protected:
    // The popover picture fills its spare area with this same colour, so the rail seems to go on
    // below the page.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::rail.current(this)); }
};

// Four hits are named just "Paris", so only the second line tells them apart. "Parisot" has no
// second line at all, which shows how a row looks without one.
QList<PlaceSearchResult> parisHits()
{
    return {
        {"Paris", QStringLiteral("Île-de-France, France"), GeoPoint(48.8566, 2.3522)},
        {"Paris", QStringLiteral("Lamar County, Texas, United States"), GeoPoint(33.6609, -95.5555)},
        {"Paris", QStringLiteral("Henry County, Tennessee, United States"), GeoPoint(36.3020, -88.3267)},
        {"Gare de Paris-Nord", QStringLiteral("Rue de Dunkerque, Paris, France"), GeoPoint(48.8809, 2.3553)},
        {"Paris Orly Airport", QStringLiteral("Orly, Val-de-Marne, France"), GeoPoint(48.7262, 2.3652)},
        {"Paris", QStringLiteral("Ontario, Canada"), GeoPoint(43.1939, -80.3844)},
        {"Parisot", std::nullopt, GeoPoint(44.2644, 1.8572)},
        {"Paris Beach", QStringLiteral("Ocean City, Maryland, United States"), GeoPoint(38.3365, -75.0849)},
        {"Paris Hill", QStringLiteral("Oxford County, Maine, United States"), GeoPoint(44.2445, -70.5072)},
    };
}

// The recent uses cover three cases: a place that is also saved under that name, a bare coordinate
// without a name, and a named place that was not saved.
void savePlaces(PlacesStore& places)
{
    places.addPlace("Grandma's house", GeoPoint(48.85837, 2.29448));
    places.addPlace("Lake cottage", GeoPoint(46.45312, 6.58211));
    places.addPlace("St. Mary's church", GeoPoint(48.86110, 2.33583));
    places.recordUse(GeoPoint(48.85837, 2.29448), QStringLiteral("Grandma's house"));
    places.recordUse(GeoPoint(48.87380, 2.29503));
    places.recordUse(GeoPoint(45.76404, 4.83566), QStringLiteral("Lyon, Place Bellecour"));
}

// Needs a page whose addPanel has run, since it goes through page->panel. The focus is cleared
// after show(), because showing a window can give its first field the focus and that would appear
// in the picture.
std::unique_ptr<QWidget> settledPage(std::unique_ptr<RailPage> page, ScreenshotContext& context)
{
    page->show();
    page->focus->clear();
    RailPage::tilesArrived(context, page->panel->placeMap()->map());
    return page;
}

} // namespace

CORVALEN_SCREENSHOT("place-panel-empty", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    page->addPanel();
    return settledPage(std::move(page), context);
});

CORVALEN_SCREENSHOT("place-panel-saved-places", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    savePlaces(page->shot->places());
    // The same coordinates and name as the first saved place, so the model's current place is one
    // that the store knows.
    page->shot->model().apply(GeoPoint(48.85837, 2.29448), QStringLiteral("Grandma's house"));
    page->addPanel();
    return settledPage(std::move(page), context);
});

CORVALEN_SCREENSHOT("place-panel-dropped-pin", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    // Nothing is saved in this screen, so the coordinates stand without a name.
    page->shot->model().setPlace(GeoPoint(48.86366, 2.31220));
    page->addPanel();
    return settledPage(std::move(page), context);
});

CORVALEN_SCREENSHOT("place-panel-naming", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    savePlaces(page->shot->places());
    page->shot->model().setPlace(GeoPoint(48.86366, 2.31220));
    PlacePanel* panel = page->addPanel();
    // The name field is filled only after this click, the same way a person would reach it.
    panel->savePlaceAction()->click();
    panel->nameField()->setText(QStringLiteral("Aunt Odile's flat"));
    // addPanel took its height before the click; this takes the size hint again with the naming
    // controls in place.
    page->resize(page->width(), page->sizeHint().height());
    return settledPage(std::move(page), context);
});

// The popover is a window of its own: the picture shows it over the panel where it opens.
CORVALEN_SCREENSHOT("place-panel-results-popover", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    // The fake search copies its answer at the moment it is asked, so the hits must be set before
    // submitSearch.
    page->shot->answerSearches(parisHits());
    PlacePanel* panel = page->addPanel();
    page->show();
    // The map is complete before the search starts, because the page is grabbed below without
    // another wait for tiles.
    RailPage::tilesArrived(context, panel->placeMap()->map());
    page->shot->model().setSearchText(QStringLiteral("Paris"));
    panel->submitSearch();
    context.waitUntil([&] { return panel->popover()->isVisible(); });
    context.settle();
    // Grabbing the page leaves out the popover, which is a separate window, so the two are grabbed
    // apart and joined by hand.
    const QPixmap under = page->grab();
    const QPixmap popover = panel->popover()->grab();
    // A window's pos() is in screen coordinates; this turns it into the page's own.
    const QPoint at = page->mapFromGlobal(panel->popover()->pos());
    // The picture grows to hold a popover that reaches below the page. With a page of 332 by 400
    // and a popover of 300 by 420 at (16, 120), the popover ends at 540, the padding makes that
    // 556, and the picture becomes 332 by 556.
    const QRect bounds = page->rect().united(QRect(at, panel->popover()->size()).adjusted(0, 0, 0, railPadding));
    // The pixmap is made in device pixels and then told its ratio, so the drawing below can use
    // logical coordinates. At ratio 2 a 332 by 556 area takes 664 by 1112 pixels.
    QPixmap picture(bounds.size() * under.devicePixelRatio());
    picture.setDevicePixelRatio(under.devicePixelRatio());
    picture.fill(Theme::rail.current(page.get()));
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, under);
        painter.drawPixmap(at, popover);
    }
    panel->popover()->hide();
    auto label = std::make_unique<QLabel>();
    label->setPixmap(picture);
    // Back to logical size, or the label would be twice too large at ratio 2.
    label->resize(picture.size() / picture.devicePixelRatio());
    return label;
});

CORVALEN_SCREENSHOT("place-picker", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    page->shot->model().apply(GeoPoint(48.85837, 2.29448), QStringLiteral("Grandma's house"));
    auto* picker = new BigPlacePicker(page->shot->model(), MapRegion{48.85, 2.3, 2.5, 4}, page->tiles, page.get());
    auto owned = RailPage::shownAlone(page.get(), picker);
    RailPage::tilesArrived(context, picker->map());
    return owned;
});

// No answer is set, so the fake search returns an empty list. The picker is shown before the wait,
// because isVisible() stays false for a child of a hidden window.
CORVALEN_SCREENSHOT("place-picker-nothing-found", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    auto* picker = new BigPlacePicker(page->shot->model(), PlaceMap::defaultRegion, page->tiles, page.get());
    auto owned = RailPage::shownAlone(page.get(), picker);
    page->shot->model().setSearchText(QStringLiteral("Atlantis"));
    page->shot->model().searchPlaces();
    context.waitUntil([&] { return picker->problemText()->isVisible(); });
    RailPage::tilesArrived(context, picker->map());
    return owned;
});

CORVALEN_SCREENSHOT("place-picker-results", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto page = std::make_unique<RailPage>(context);
    page->shot->answerSearches(parisHits());
    auto* picker = new BigPlacePicker(page->shot->model(), PlaceMap::defaultRegion, page->tiles, page.get());
    auto owned = RailPage::shownAlone(page.get(), picker);
    page->shot->model().setSearchText(QStringLiteral("Paris"));
    page->shot->model().searchPlaces();
    context.waitUntil([&] { return picker->isShowingResults(); });
    // The tiles are waited for after the results, so that a map moved by the results is complete
    // as well.
    RailPage::tilesArrived(context, picker->map());
    return owned;
});
