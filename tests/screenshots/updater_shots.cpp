/*
 * Registers pictures of the update sheet, one for each phase or variant of a phase. Each callback
 * hands a ready-made phase to sheetIn, which writes a small installed bundle into the context's
 * folder, builds an updater over it and puts the sheet on top. Since the phase is set by hand, a
 * picture needs no real check, download or installation. The sheet owns its updater, while the
 * defaults store is shared by all the sheets.
 */
#include "screenshot_registry.h"

#include "defaults/json_defaults_store.h"
#include "updater/update_installer.h"
#include "updater/update_sheet.h"
#include "updater/updater_error.h"

#include <QDir>
#include <QFile>

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

using Phase = UpdaterModel::Phase;

// The notes are one string of nine lines, the last without a line break; without them the field
// keeps its empty value. The size of 10485760 bytes is exactly 10 MiB.
UpdateManifest offered(bool withNotes)
{
    UpdateManifest manifest{"1.5", QUrl("https://example.com/downloads/Corvalen-1.5.tar.xz"), 10485760, {}, {}, {}};
    if (withNotes)
        manifest.notes = "Dates typed with two-digit years are read as the 1900s.\n"
                         "The place search remembers the last map area.\n"
                         "Backs of prints are read again after a rotation.\n"
                         "Faster thumbnails for large TIFF scans.\n"
                         "Fixed: a caption with a line break lost its second line.\n"
                         "Fixed: the filmstrip skipped prints whose back was missing.\n"
                         "Fixed: saving into a copies folder on another disk.\n"
                         "Fixed: the settings window forgot its tab.\n"
                         "Fixed: undo after a rename of the folder.";
    return manifest;
}

// The sheet over an updater of version 1.4.2 put straight into the phase.
std::unique_ptr<QWidget> sheetIn(ScreenshotContext& context, const Phase& phase)
{
    const QString bundle = context.folder() + "/Corvalen";
    // Creates the bundle folder along with bin, so the manifest below has a folder to go into.
    QDir().mkpath(bundle + "/bin");
    QFile manifest(bundle + "/MANIFEST");
    if (manifest.open(QIODevice::WriteOnly))
        manifest.write("corvalen-manifest\t1\nidentifier\tcom.veltrane.corvalen\nversion\t1.4.2\n");
    // Closing flushes the text to disk before the updater is built over this bundle.
    manifest.close();
    // Static, so the store is still there after this function returns and the sheet is being
    // pictured.
    static JsonDefaultsStore defaults(QDir::temp().filePath("corvalen-screenshots-updater-defaults.json"));
    UpdaterConfig config = UpdaterConfig::standard();
    config.runningExecutable = bundle + "/bin/corvalen";
    auto* updater = new UpdaterModel(defaults, config);
    updater->setPhase(phase);
    auto sheet = std::make_unique<UpdateSheet>(*updater, nullptr);
    // The sheet is built on the updater, so the two are tied together and go at the same time.
    updater->setParent(sheet.get());
    return sheet;
}

} // namespace

CORVALEN_SCREENSHOT("update-sheet-checking", [](ScreenshotContext& c) { return sheetIn(c, Phase::checking(true)); });
CORVALEN_SCREENSHOT("update-sheet-available", [](ScreenshotContext& c) { return sheetIn(c, Phase::available(offered(true))); });
CORVALEN_SCREENSHOT("update-sheet-available-plain", [](ScreenshotContext& c) {
    UpdateManifest manifest = offered(false);
    // Without a size and without notes, this shows the sheet with the least an offer can carry
    // here.
    manifest.sizeBytes.reset();
    return sheetIn(c, Phase::available(manifest));
});
CORVALEN_SCREENSHOT("update-sheet-downloading", [](ScreenshotContext& c) {
    return sheetIn(c, Phase::downloading(offered(false), 0.5));
});
CORVALEN_SCREENSHOT("update-sheet-installing", [](ScreenshotContext& c) { return sheetIn(c, Phase::installing(offered(false))); });
CORVALEN_SCREENSHOT("update-sheet-hand-off", [](ScreenshotContext& c) {
    return sheetIn(c, Phase::handOff(UpdateInstaller::handOffMessage));
});
CORVALEN_SCREENSHOT("update-sheet-failed", [](ScreenshotContext& c) {
    return sheetIn(c, Phase::failed(UpdaterError::downloadFailed("unexpected server response (403)").message()));
});
CORVALEN_SCREENSHOT("update-sheet-up-to-date", [](ScreenshotContext& c) { return sheetIn(c, Phase::upToDate()); });
