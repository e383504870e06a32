#include "mainwindow/file_dialog_folder_chooser.h"
#include "mainwindow/main_window.h"
#include "model/app_model.h"
#include "reviewprompt/defaults_review_prompt_store.h"
#include "reviewprompt/review_prompt_center.h"
#include "defaults/json_defaults_store.h"
#include "places/nominatim_place_search.h"
#include "places/places_store.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvalen");
    QApplication::setApplicationVersion(CORVALEN_VERSION);

    corvalen::JsonDefaultsStore& defaults = corvalen::JsonDefaultsStore::standard();
    corvalen::PlacesStore places;
    corvalen::NominatimPlaceSearch search(corvalen::NominatimPlaceSearch::serviceAddress(defaults));
    corvalen::AppModel model(defaults, places, nullptr, search);
    corvalen::DefaultsReviewPromptStore reviewCounters(defaults);
    corvalen::ReviewPromptCenter reviewPrompt(reviewCounters);
    QObject::connect(&model, &corvalen::AppModel::photoSaved, &reviewPrompt, &corvalen::ReviewPromptCenter::recordPhoto);

    corvalen::MainWindow window;
    corvalen::FileDialogFolderChooser chooser(&window);
    model.setFolderChooser(&chooser);
    window.show();
    return QApplication::exec();
}
