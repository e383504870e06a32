/*
 * Registers pictures of the settings window, one for each tab state worth seeing. Every
 * registration is a callback that goes through settingsOn, which builds a model in the context's
 * folder, lets an optional step change it, and then opens the window on the wanted tab. The window
 * that comes back is also the Qt parent of that model.
 */
#include "screenshot_model.h"
#include "screenshot_registry.h"

#include "settings/settings_window.h"
#include "values/saved_place.h"

using namespace corvalen;
using namespace corvalen::screenshots;

namespace {

std::unique_ptr<QWidget> settingsOn(ScreenshotContext& context, SettingsTab tab,
                                    const std::function<void(ScreenshotModel&)>& prepare = {})
{
    auto* shot = new ScreenshotModel(context.folder());
    if (prepare)
        prepare(*shot);
    // The window is built after the prepare step, so it opens on a model that already holds the
    // prepared values.
    auto window = std::make_unique<SettingsWindow>(shot->model(), tab);
    // Parenting ties the model's life to the window: it stays while the picture is taken and is
    // deleted with the window.
    shot->setParent(window.get());
    return window;
}

} // namespace

CORVALEN_SCREENSHOT("settings-pairing", [](ScreenshotContext& context) {
    return settingsOn(context, SettingsTab::pairing);
});

CORVALEN_SCREENSHOT("settings-pairing-off", [](ScreenshotContext& context) {
    return settingsOn(context, SettingsTab::pairing, [](ScreenshotModel& shot) { shot.model().setBackSuffix(""); });
});

CORVALEN_SCREENSHOT("settings-saving-in-place", [](ScreenshotContext& context) {
    return settingsOn(context, SettingsTab::saving);
});

CORVALEN_SCREENSHOT("settings-saving-copies", [](ScreenshotContext& context) {
    return settingsOn(context, SettingsTab::saving, [](ScreenshotModel& shot) {
        shot.model().setWriteMode(WriteMode::copyToFolder);
        shot.model().setUnknownMonth(2);
        shot.model().setUnknownDay(31);
    });
});

CORVALEN_SCREENSHOT("settings-places-empty", [](ScreenshotContext& context) {
    return settingsOn(context, SettingsTab::places);
});

CORVALEN_SCREENSHOT("settings-places", [](ScreenshotContext& context) {
    return settingsOn(context, SettingsTab::places, [](ScreenshotModel& shot) {
        const QStringList names{"Grandma's house, Porto", "Lisbon", "Sintra", "Cascais", "Évora", "Coimbra",
                                "Braga", "Faro", "Nazaré", "Óbidos", "Tomar"};
        // The coordinates are spaced by index, not looked up: Tomar, at index 10, gets 40.07,
        // -8.43.
        for (int i = 0; i < names.size(); ++i)
            shot.places().addPlace(names.at(i), GeoPoint(38.7 + i * 0.137, -9.14 + i * 0.071));
    });
});

