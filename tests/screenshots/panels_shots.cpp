/*
 * Registers pictures of the date and caption panels, each alone on a strip as wide as the rail. A
 * factory creates a RailScene, which writes four small scans and opens a model over them, then
 * place() adds the panel on that model and a shared RailFocus. The factory next sets text, dates
 * or focus through the model and focus object, as the panel has to exist before its buttons can be
 * clicked. finish() comes last: it lets queued reactions run and then fits the scene's height to
 * the panel.
 */
#include "screenshot_registry.h"

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"
#include "model/app_model.h"
#include "model/app_model_fixture.h"
#include "panels/caption_panel.h"
#include "panels/date_panel.h"
#include "panels/rail_focus.h"
#include "places/places_store.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QVBoxLayout>

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

// A strip of the rail: a model over a folder of two prints with backs, and one panel on the rail's
// (or the footer's) background, 20 px in from each side as in the window.
class RailScene : public QWidget {
public:
    // footer only picks the background. recent fills the list of earlier dates, and backText
    // stands in for the text reader that is run on a print's back.
    RailScene(ScreenshotContext& context, bool footer, QList<RecentDate> recent = {},
              std::function<QString(const QString&)> backText = {})
        : m_footer(footer), m_defaults(QDir(context.folder()).filePath("defaults.json")),
          m_places(QDir(context.folder()).filePath("places.json"))
    {
        const QString scans = QDir(context.folder()).filePath("scans");
        QDir().mkpath(scans);
        for (const char* name : {"print01_a.jpg", "print01_b.jpg", "print02_a.jpg", "print02_b.jpg"}) {
            QImage image(48, 32, QImage::Format_RGB32);
            image.fill(QColor(200, 180, 150));
            image.save(QDir(scans).filePath(QString::fromLatin1(name)), "JPG");
        }
        // Stored before the model is built over the same store, so the dates are there whenever
        // the model reads them.
        Defaults::storeRecentDates(m_defaults, recent);
        AppModel::Recognizers recognizers;
        // Calling an empty std::function throws, so a scene without a back text gets a reader that
        // finds nothing.
        recognizers.text = backText ? backText : [](const QString&) { return QString(); };
        recognizers.orientation = [](const QImage&) { return std::optional<OrientationResult>(); };
        m_model = std::make_unique<AppModel>(m_defaults, m_places, nullptr, m_search, std::move(recognizers));
        m_model->open(scans);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(20, 16, 20, 16);
        // Only the width is fixed here; finish() sets the height once the panel has its content.
        setFixedWidth(int(Theme::railWidth));
        // The scene holds the window's first focus, so no rail field takes it unasked.
        setFocusPolicy(Qt::StrongFocus);
        setFocus();
    }

    ~RailScene() override
    {
        // The base class deletes child widgets only after this class's members are gone. Deleting
        // the panel here lets it go while the model and focus it refers to still exist; if no
        // panel was placed, the pointer is null and nothing happens.
        delete m_panel;
    }

    // Call this once per scene: m_panel remembers a single panel for the destructor. Panel must be
    // constructible from the model and the focus.
    template <typename Panel>
    Panel* place()
    {
        auto* panel = new Panel(*m_model, m_focus);
        m_panel = panel;
        m_layout->addWidget(panel);
        // The stretch takes up spare height, which keeps the panel at the top at its own size.
        m_layout->addStretch(1);
        return panel;
    }

    AppModel& model() { return *m_model; }
    RailFocus& focus() { return m_focus; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), (m_footer ? Theme::bar : Theme::rail).current(this));
    }

private:
    bool m_footer;
    JsonDefaultsStore m_defaults;
    PlacesStore m_places;
    test::FakePlaceSearch m_search;
    // Comes after the stores and the search so that it is destroyed before them.
    std::unique_ptr<AppModel> m_model;
    RailFocus m_focus;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_panel = nullptr;
};

QList<RecentDate> threeRecentDates()
{
    // make() may yield no value, so the dereferences rely on these literals being valid dates. The
    // first two entries share 5 June 1987 and differ only in the time 14:05; the third has a year
    // alone.
    return {RecentDate{*PartialDate::make(1987, 6, 5), std::nullopt},
            RecentDate{*PartialDate::make(1987, 6, 5), TimeOfDay::make(14, 5)},
            RecentDate{*PartialDate::make(1962), std::nullopt}};
}

std::unique_ptr<QWidget> finish(std::unique_ptr<RailScene> scene, ScreenshotContext& context)
{
    // Settling has to come first: adjustSize() measures the panel as it is now, so a row that
    // appeared later would not be counted in the height.
    context.settle();
    scene->adjustSize();
    return scene;
}

} // namespace

CORVALEN_SCREENSHOT("date-panel-empty", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, false);
    scene->place<DatePanel>();
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("date-panel-typing-year", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, false);
    scene->place<DatePanel>();
    scene->focus().setField(RailField::year);
    // Three digits are a year still being typed, with the focus in the field that holds them.
    scene->model().setYearText("198");
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("date-panel-time-added", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, false);
    DatePanel* panel = scene->place<DatePanel>();
    scene->model().setYearText("1954");
    // Clicked as a person would, so the panel adds the time through its own handler.
    panel->addTimeButton()->click();
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("date-panel-recent-dates", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, false, threeRecentDates());
    scene->place<DatePanel>();
    // Same day as the first two recent entries, with no time set, so the first one matches the
    // model exactly.
    scene->model().setDate(PartialDate::make(1987, 6, 5));
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("date-panel-full-date-and-time", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, false, threeRecentDates());
    scene->place<DatePanel>();
    // September 25 at 14:05 is in none of the recent entries, so the list stands beside a date
    // that differs from all of them.
    scene->model().setDate(PartialDate::make(1987, 9, 25));
    scene->model().setTime(TimeOfDay::make(14, 5));
    scene->focus().setField(RailField::minute);
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("date-panel-warnings", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, false);
    scene->place<DatePanel>();
    scene->model().setYearText("1975");
    // Month 13 is past 12, and the hour is given without a minute. The text setters take what was
    // typed, which is how such unfinished or impossible values reach the model.
    scene->model().setMonthText("13");
    scene->model().setHourText("14");
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("caption-panel-empty", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, true);
    scene->place<CaptionPanel>();
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("caption-panel-reading-the-back", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    // The reader waits until the scene is gone, so the back stays pending.
    auto gate = std::make_shared<QSemaphore>();
    auto scene = std::make_unique<RailScene>(context, true, QList<RecentDate>{}, [gate](const QString&) {
        // The semaphore starts at zero, so this blocks until the release below or for 3000 ms.
        // That limit is far above the two settles of 200 ms that come before the picture, and it
        // ends the read even if no release arrives.
        gate->tryAcquire(1, 3000);
        return QString();
    });
    scene->place<CaptionPanel>();
    // destroyed is emitted when the scene's own members are already gone, so the handler uses only
    // the gate, which its shared pointer keeps alive. Releasing 100 permits lets several waiting
    // reads through, not just one.
    QObject::connect(scene.get(), &QObject::destroyed, [gate] { gate->release(100); });
    context.waitUntil([&] { return scene->model().isReadingBack(); });
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("caption-panel-back-text", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, true, QList<RecentDate>{}, [](const QString&) {
        // Leading spaces, several lines and a final newline show what the panel does with text
        // that is neither trimmed nor short.
        return QStringLiteral("  Aunt Vera and Tomas at the lake house,\nsummer 1962. The boat was new that year "
                              "and nobody could row it.\nLine four\nLine five\nLine six\n");
    });
    scene->place<CaptionPanel>();
    // The text arrives through the event loop, so without this wait the height could be measured
    // before it is there.
    context.waitUntil([&] { return scene->model().backText().has_value(); });
    return finish(std::move(scene), context);
});

CORVALEN_SCREENSHOT("caption-panel-long-caption", [](ScreenshotContext& context) -> std::unique_ptr<QWidget> {
    auto scene = std::make_unique<RailScene>(context, true);
    scene->place<CaptionPanel>();
    scene->model().setCaption("First line\nSecond line\nThird line\nFourth line\nFifth line");
    scene->focus().setField(RailField::caption);
    return finish(std::move(scene), context);
});
