#pragma once

// A real model with the fake place searcher, the rail focus, a loopback tile server, and one place view
// in a shown, active window. The double-click interval is short so that clicks settle quickly.

#include "model/app_model_fixture.h"
#include "panels/rail_focus.h"
#include "support/http_test_server.h"
#include "support/tile_fixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QVBoxLayout>

namespace corvalen::test {

class PlaceViewsFixture : public AppModelFixture {
protected:
    static constexpr int clickIntervalMs = 120;

    PlaceViewsFixture()
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(clickIntervalMs);
        makeModel();
    }

    ~PlaceViewsFixture() override { window.reset(); }

    // The view, made with the model and focus, in a window of the given width.
    template <typename View>
    View& show(int width = 332)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* view = new View(*model, focus, tiles);
        layout->addWidget(view);
        window->resize(width + 24, window->sizeHint().height());
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        focus.clear(); // the window gave its first field the focus; tests start with none
        return *view;
    }

    // Waits longer than the double-click interval, so that a single click has settled.
    static void waitPastClickInterval() { QTest::qWait(clickIntervalMs * 3); }

    static QList<PlaceSearchResult> hits(int count)
    {
        QList<PlaceSearchResult> results;
        for (int number = 1; number <= count; ++number)
            results.append(PlaceSearchResult(QStringLiteral("Place %1").arg(number),
                                             number % 2 ? std::optional<QString>(QStringLiteral("Region %1").arg(number))
                                                        : std::nullopt,
                                             GeoPoint(40 + number * 0.1, -3 - number * 0.1)));
        return results;
    }

    // Runs a search for text that the fake searcher answers with results.
    void searchAnswered(const QString& text, const QList<PlaceSearchResult>& results)
    {
        model->setSearchText(text);
        model->searchPlaces();
        search.answer(search.calls.size() - 1, results);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isSearching(); }, 5000));
    }

    HttpTestServer server;
    QString tiles = TileFixtures::serve(server, TileFixtures::Look::position);
    RailFocus focus;
    std::unique_ptr<QWidget> window;
};

} // namespace corvalen::test
