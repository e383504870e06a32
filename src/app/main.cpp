/*
 * Starts the program in a fixed order: Qt and the theme first, then the check for a running copy,
 * then the stores and the application object, and last the event loop. A second copy returns 0
 * before it starts the warm-up threads or reads the settings. The objects live on main's stack and
 * end in reverse order, so instance gives up its lock only after corvalen is gone.
 */
#include "app/corvalen_app.h"
#include "app/first_frame_exit.h"
#include "app/single_instance.h"
#include "app/startup_warmup.h"
#include "defaults/json_defaults_store.h"
#include "imaging/ocr_store.h"
#include "mainwindow/main_window.h"
#include "places/nominatim_place_search.h"
#include "places/places_store.h"
#include "theme/application_style.h"
#include "theme/theme.h"

#include <QApplication>
#include <QStyle>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Must come before JsonDefaultsStore::standard(), since Qt builds the configuration folder's
    // path from this name.
    QApplication::setApplicationName("Corvalen");
    QApplication::setApplicationVersion(CORVALEN_VERSION);
    QApplication::setDesktopFileName("corvalen");
    corvalen::Theme::useUnhintedText();
    corvalen::Theme::useControlFonts();
    QApplication::setStyle(new corvalen::ApplicationStyle(QApplication::style()->name()));

    corvalen::SingleInstance instance;
    if (instance.handOffToRunningCopy())
        return 0;
    const corvalen::StartupWarmup warmup;

    corvalen::JsonDefaultsStore& defaults = corvalen::JsonDefaultsStore::standard();
    corvalen::PlacesStore places;
    corvalen::NominatimPlaceSearch search(corvalen::NominatimPlaceSearch::serviceAddress(defaults));
    corvalen::CorvalenApp corvalen(defaults, places, search);
    // The listener is already open, but its notifier fires from the event loop, so a request made
    // meanwhile waits in the socket's queue.
    QObject::connect(&instance, &corvalen::SingleInstance::showRequested, &corvalen, &corvalen::CorvalenApp::showMain);
    if (qEnvironmentVariable("CORVALEN_EXIT_AFTER_FIRST_FRAME") == u"1")
        corvalen::exitAfterFirstFrame(corvalen.mainWindow()); // the start-up benchmark's measure
    corvalen.showMain();
    const int status = QApplication::exec();
    corvalen::OcrStore::finishReads();
    return status;
}
