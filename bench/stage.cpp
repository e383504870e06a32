// The stage over a folder of 20,000 pairs, shown offscreen: the filmstrip scrolled end to end (the cards
// it keeps, the time of one scroll step), moving to the next print when its previews were prefetched
// (from the model's index change until the new print has been painted), and a fast fling and a slow
// scroll through the strip (thumbnails decoded against thumbnails shown).
// Goals: every frame's median under one frame (16.7 ms) and its worst under two (33 ms); decoded
// thumbnails within 1.5 times those shown.

#include "defaults/json_defaults_store.h"
#include "imaging/image_loader.h"
#include "model/app_model.h"
#include "places/place_searching.h"
#include "places/places_store.h"
#include "stage/filmstrip.h"
#include "stage/print_table.h"
#include "theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvalen;

namespace {

constexpr int pairs = 20000;
constexpr double frameMs = 1000.0 / 60.0;
// Prints from here on have scan-sized files, so moving among them paints real previews.
constexpr int largeFrom = 12000;
constexpr int largeCount = 40;
constexpr int moves = 30;

class NoPlaceSearch : public PlaceSearching {
public:
    QFuture<QList<PlaceSearchResult>> search(const QString&, const std::optional<GeoPoint>&) override
    {
        return QtFuture::makeReadyFuture(QList<PlaceSearchResult>{});
    }
};

QString writeTemplate(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // Some detail, so the JPEG decodes like a photo rather than a flat colour.
    for (int y = 0; y < size.height(); y += 7)
        for (int x = (y * 13) % 11; x < size.width(); x += 11)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    if (!image.save(path, "JPG", 88))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// Pairs "printNNNNN_a.jpg" / "printNNNNN_b.jpg" as hard links of a few template files.
void makeFolder(const QString& root, const QString& folder)
{
    QDir().mkpath(folder);
    const QString smallFront = writeTemplate(QDir(root).filePath("small_a.jpg"), QSize(600, 400), QColor(150, 110, 80));
    const QString smallBack = writeTemplate(QDir(root).filePath("small_b.jpg"), QSize(600, 400), QColor(240, 236, 228));
    const QString largeFront = writeTemplate(QDir(root).filePath("large_a.jpg"), QSize(3600, 2400), QColor(90, 120, 150));
    const QString largeBack = writeTemplate(QDir(root).filePath("large_b.jpg"), QSize(3600, 2400), QColor(240, 236, 228));
    for (int number = 0; number < pairs; ++number) {
        const bool large = number >= largeFrom && number < largeFrom + largeCount;
        const QString stem = QDir(folder).filePath(QStringLiteral("print%1").arg(number, 5, 10, QLatin1Char('0')));
        if (::link(qPrintable(large ? largeFront : smallFront), qPrintable(stem + "_a.jpg")) != 0
            || ::link(qPrintable(large ? largeBack : smallBack), qPrintable(stem + "_b.jpg")) != 0)
            qFatal("could not link %s", qPrintable(stem));
    }
}

struct Summary {
    double median;
    double worst;
};

Summary summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

bool report(const char* what, const Summary& summary)
{
    const bool met = summary.median < frameMs && summary.worst < 2 * frameMs;
    std::printf("%-44s median %6.2f ms, worst %6.2f ms   %s\n", what, summary.median, summary.worst, verdict(met));
    return met;
}

void runEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// How many of the fronts in [first, last] have a thumbnail in the loader's cache.
int cachedThumbnails(AppModel& model, int first, int last)
{
    int count = 0;
    for (int position = first; position <= last; ++position)
        count += !model.images().cachedThumbnail(model.queue().at(position).front()).isNull();
    return count;
}

// Scrolls the strip from one card to another at `cardsPerFrame`, one step a real frame, then rests;
// gives the thumbnails decoded and shown on the way (the cache is emptied first).
std::pair<int, int> scrollThrough(AppModel& model, Filmstrip& strip, int from, int to, double cardsPerFrame)
{
    const double pitch = Theme::filmstripCard.width() + Filmstrip::spacing;
    strip.setScrollOffset(from * pitch);
    runEvents(300);
    model.images().waitForQueuedWork();
    model.images().invalidateAll();
    const int shownBefore = strip.shownThumbnailCount();
    for (double card = from; card <= to; card += cardsPerFrame) {
        QElapsedTimer frame;
        frame.start();
        strip.setScrollOffset(card * pitch);
        strip.repaint();
        while (frame.elapsed() < frameMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    runEvents(600);
    model.images().waitForQueuedWork();
    runEvents(100);
    return {cachedThumbnails(model, std::max(0, from - 30), std::min(model.count() - 1, to + 30)),
            strip.shownThumbnailCount() - shownBefore};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVALEN_REDUCE_MOTION", "1"); // the strip jumps to the current card; no animation in the timings
    QApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + "/corvalen-bench-stage-XXXXXX");
    if (!root.isValid())
        qFatal("no temporary folder");
    const QString folder = root.filePath("scans");
    makeFolder(root.path(), folder);

    JsonDefaultsStore defaults(root.filePath("defaults.json"));
    PlacesStore places(root.filePath("places.json"));
    NoPlaceSearch search;
    AppModel::Recognizers recognizers;
    recognizers.text = [](const QString&) { return QString(); };
    recognizers.orientation = [](const QImage&) { return std::optional<OrientationResult>(); };
    AppModel model(defaults, places, nullptr, search, std::move(recognizers));
    model.open(folder);
    if (model.count() != pairs)
        qFatal("the folder holds %d prints, not %d", model.count(), pairs);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* table = new PrintTable(model);
    auto* strip = new Filmstrip(model);
    column->addWidget(table, 1);
    column->addWidget(strip);
    window.resize(980 - 364, 560);
    window.show();
    runEvents(300);
    model.images().waitForQueuedWork(); // the thumbnails the model prefetches on opening
    runEvents(100);
    std::printf("Stage over %d pairs, a strip %d px wide (%d card widgets: the strip is one widget)\n", pairs,
                strip->width(), int(strip->findChildren<QWidget*>().size()));
    bool met = true;

    // End to end, a screen's width of cards a step.
    std::vector<double> steps;
    int mostCards = 0;
    const double end = strip->maximumScrollOffset();
    for (double offset = 0; offset <= end + strip->width(); offset += strip->width()) {
        QElapsedTimer timer;
        timer.start();
        strip->setScrollOffset(offset);
        strip->repaint();
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
        mostCards = std::max(mostCards, strip->liveCardCount());
        QCoreApplication::processEvents();
    }
    std::printf("%-44s %d steps; at most %d cards kept (%d in view)\n", "filmstrip end to end:", int(steps.size()),
                mostCards, strip->visibleRange().second - strip->visibleRange().first + 1);
    met &= mostCards <= 40;
    met &= report("filmstrip scroll step (move and paint)", summarise(steps));

    // Moving to the next print among scan-sized files, each time after its prefetch.
    model.go(largeFrom);
    runEvents(200);
    std::vector<double> nextTimes;
    for (int move = 0; move < moves; ++move) {
        model.images().waitForQueuedWork();
        runEvents(30);
        QElapsedTimer timer;
        timer.start();
        model.goNext();
        table->repaint();
        strip->repaint();
        nextTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    met &= report("next print (index change to painted preview)", summarise(nextTimes));

    // Thumbnails: a fling of 30 cards a frame, then a slow scroll of a card a frame.
    const auto [flingDecoded, flingShown] = scrollThrough(model, *strip, 2000, 6000, 30);
    const auto [slowDecoded, slowShown] = scrollThrough(model, *strip, 8000, 8120, 1);
    for (const auto& [what, decoded, shown] :
         {std::tuple{"fast fling (30 cards a frame) thumbnails:", flingDecoded, flingShown},
          std::tuple{"slow scroll (1 card a frame) thumbnails:", slowDecoded, slowShown}}) {
        const bool ok = decoded <= 1.5 * std::max(shown, 1);
        std::printf("%-44s %d decoded, %d shown   %s\n", what, decoded, shown, verdict(ok));
        met &= ok;
    }
    std::printf("%s\n", met ? "All goals met." : "Some goals MISSED.");
    return met ? 0 : 1;
}
