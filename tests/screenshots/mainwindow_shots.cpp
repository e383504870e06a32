/*
 * Registers pictures of the main window in different states. Each factory builds a WholeApp, which
 * runs a CorvalenApp over stores and scans in the scratch folder, and where a screen needs more it
 * then changes the model or the updater, or opens a dialog. window() hands the bundle to an empty
 * keeper widget and names the main window as the subject. The renderer holds the keeper until the
 * picture is taken, and deleting it takes down the whole bundle.
 */
#include "screenshot_model.h"
#include "screenshot_registry.h"

#include "app/corvalen_app.h"
#include "defaults/defaults.h"
#include "mainwindow/main_window.h"
#include "reviewprompt/review_prompt_dialog.h"
#include "updater/update_manifest.h"
#include "updater/updater_model.h"

#include <QMessageBox>

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

// The whole application over generated scans; the main window is the picture.
class WholeApp : public QObject {
public:
    // prepare runs after the scans are written and before the CorvalenApp is built, so the
    // application starts from whatever prepare leaves in the stores.
    explicit WholeApp(ScreenshotContext& context, int prints = 6, const std::function<void(ScreenshotModel&)>& prepare = {})
        : m_shot(context.folder())
    {
        m_shot.makePrints(prints);
        if (prepare)
            prepare(m_shot);
        m_app = std::make_unique<CorvalenApp>(m_shot.defaults(), m_shot.places(), m_search);
        m_app->setQuit([] {});
    }

    CorvalenApp& app() { return *m_app; }
    ScreenshotModel& shot() { return m_shot; }

    // A keeper of this bundle, with the main window as the picture.
    std::unique_ptr<QWidget> window(ScreenshotContext& context)
    {
        auto keeper = std::make_unique<QWidget>();
        // From here the keeper owns this object. A factory must return that keeper, since nothing
        // else deletes the bundle.
        setParent(keeper.get());
        m_app->mainWindow().resize(1200, 760);
        context.setSubject(&m_app->mainWindow());
        return keeper;
    }

private:
    ScreenshotModel m_shot;
    ScreenshotModel::QuietSearch m_search;
    // Declared last so that it is destroyed first, while the stores and the search it was built
    // with still exist.
    std::unique_ptr<CorvalenApp> m_app;
};

} // namespace

CORVALEN_SCREENSHOT("window-welcome", [](ScreenshotContext& context) {
    // Folders opened in an earlier run: they are recent, and none is reopened.
    auto* whole = new WholeApp(context, 0, [&context](ScreenshotModel& shot) {
        for (const char* name : {"Wedding album", "Box 3 - 1970s", "Grandpa's slides"}) {
            const QString folder = context.folder() + "/" + name;
            QDir().mkpath(folder);
            // This model belongs to the bundle, not to the application; the two meet in the shared
            // defaults store.
            shot.model().open(folder);
        }
        shot.defaults().remove(Defaults::sourceFolderBookmark);
    });
    return whole->window(context);
});

CORVALEN_SCREENSHOT("window-empty-folder", [](ScreenshotContext& context) {
    auto* whole = new WholeApp(context);
    // The generated prints lie in the scans folder, so this new folder beside it holds no images.
    const QString folder = context.folder() + "/Box 3 - 1970s";
    QDir().mkpath(folder);
    whole->app().model().open(folder);
    return whole->window(context);
});

CORVALEN_SCREENSHOT("window-review", [](ScreenshotContext& context) {
    auto* whole = new WholeApp(context);
    whole->app().model().open(whole->shot().scans());
    whole->app().model().setYearText("1972");
    whole->app().model().setMonthText("7");
    return whole->window(context);
});

CORVALEN_SCREENSHOT("window-trash-confirmation", [](ScreenshotContext& context) {
    auto* whole = new WholeApp(context);
    whole->app().model().open(whole->shot().scans());
    auto window = whole->window(context);
    whole->app().model().setConfirmingTrash(true);
    return window;
});

CORVALEN_SCREENSHOT("window-update-sheet", [](ScreenshotContext& context) {
    auto* whole = new WholeApp(context);
    whole->app().model().open(whole->shot().scans());
    auto window = whole->window(context);
    UpdateManifest manifest;
    manifest.version = QStringLiteral("0.2.0");
    manifest.notes = QStringLiteral("Faster saves of HEIC scans.\nThe map keeps its zoom between prints.");
    whole->app().updater().setPhase(UpdaterModel::Phase::available(manifest));
    return window;
});

CORVALEN_SCREENSHOT("window-review-prompt", [](ScreenshotContext& context) {
    auto* whole = new WholeApp(context);
    auto window = whole->window(context);
    // withSheets() draws only dialogs it finds below the subject, which is why the main window is
    // passed in.
    QMessageBox* alert = ReviewPromptDialog::makeAlert(1234, QStringLiteral("example.org"), &whole->app().mainWindow());
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, whereas exec() would hold the factory in a loop of its own until the
    // alert is answered.
    alert->open();
    return window;
});
