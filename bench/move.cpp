// Steps to the next print in a folder of 20,000 pairs whose session holds an entry for every print,
// and in a folder of 100 pairs, with the dated sweep and text recognition settled. A step is the
// GUI thread's share of goNext: storing the panels, handing the session over to its writer and
// loading the next print. Goal: both medians below one frame (16.7 ms) and their ratio under 2.

#include "defaults/json_defaults_store.h"
#include "metadata/photo_metadata.h"
#include "model/app_model.h"
#include "places/place_searching.h"
#include "places/places_store.h"
#include "session/session_store.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvalen;

namespace {

constexpr int steps = 300;
constexpr double frameMs = 1000.0 / 60.0;

class NoPlaceSearch : public PlaceSearching {
public:
    QFuture<QList<PlaceSearchResult>> search(const QString&, const std::optional<GeoPoint>&) override
    {
        return QtFuture::makeReadyFuture(QList<PlaceSearchResult>{});
    }
};

// One small dated JPEG, as bytes that every file of the folder gets.
QByteArray datedJpeg(const QString& scratch)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(120, 90, 60));
    if (!image.save(scratch, "JPG", 90))
        qFatal("could not write %s", qPrintable(scratch));
    PhotoMetadata::writeInPlace(MetadataWrite{PartialDate::parse("1968-07"), QStringLiteral("10:00:00"), {}, {},
                                              std::nullopt},
                                scratch);
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("could not read %s", qPrintable(scratch));
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

// Pairs "printNNNNN_a.jpg" and "printNNNNN_b.jpg", and a session with a dated entry for every print.
void makeFolder(const QString& folder, int pairs, const QByteArray& jpeg)
{
    QDir().mkpath(folder);
    SessionState session;
    for (int number = 0; number < pairs; ++number) {
        const QString stem = QStringLiteral("print%1").arg(number, 5, 10, QLatin1Char('0'));
        writeFile(QDir(folder).filePath(stem + "_a.jpg"), jpeg);
        writeFile(QDir(folder).filePath(stem + "_b.jpg"), jpeg);
        SessionEntry entry;
        entry.state = PhotoState::dated;
        entry.setValues(PartialDate::parse("1968-07-14"), TimeOfDay::make(10, 30),
                        QStringLiteral("Summer at the lake, print %1").arg(number), GeoPoint(46.45, 6.6));
        session.entries.insert(stem + "_a.jpg", entry);
    }
    SessionStore::save(session, folder);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 95 / 100];
}

struct Result {
    double median;
    double p95;
    double fullWrite; // one synchronous write of the whole session, what every step used to cost
};

Result measure(const QString& root, int pairs, const QByteArray& jpeg)
{
    const QString folder = QDir(root).filePath(QString::number(pairs));
    makeFolder(folder, pairs, jpeg);

    JsonDefaultsStore defaults(QDir(root).filePath(QString::number(pairs) + "-defaults.json"));
    PlacesStore places(QDir(root).filePath(QString::number(pairs) + "-places.json"));
    NoPlaceSearch search;
    AppModel::Recognizers recognizers;
    recognizers.text = [](const QString&) { return QString(); };
    recognizers.orientation = [](const QImage&) { return std::optional<OrientationResult>(); };
    AppModel model(defaults, places, nullptr, search, std::move(recognizers));
    model.open(folder);

    // Let the sweep and the back reading finish, as they do while the user looks at the first print.
    QElapsedTimer settling;
    settling.start();
    while (model.datedOnDisk().size() < pairs && settling.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::vector<double> times;
    QElapsedTimer timer;
    for (int step = 0; step < steps; ++step) {
        timer.start();
        model.goNext();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    model.flushSession();
    if (SessionStore::load(folder).currentIndex != model.index())
        qFatal("the last move did not reach the session file");

    timer.start();
    SessionStore::save(model.session(), folder);
    const double fullWrite = double(timer.nsecsElapsed()) / 1e6;
    return {median(times), percentile95(times), fullWrite};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + "/corvalen-bench-move-XXXXXX");
    if (!root.isValid())
        qFatal("no temporary folder");
    const QByteArray jpeg = datedJpeg(root.filePath("template.jpg"));

    std::printf("Moving to the next print, %d steps per folder; every print has a session entry\n", steps);
    std::printf("%8s %12s %12s %22s\n", "pairs", "median", "95th pct", "whole session write");
    const Result small = measure(root.path(), 100, jpeg);
    std::printf("%8d %9.2f ms %9.2f ms %19.1f ms\n", 100, small.median, small.p95, small.fullWrite);
    std::fflush(stdout);
    const Result large = measure(root.path(), 20000, jpeg);
    std::printf("%8d %9.2f ms %9.2f ms %19.1f ms\n", 20000, large.median, large.p95, large.fullWrite);
    const double ratio = large.median / small.median;
    std::printf("one frame: %.1f ms; 20,000 against 100: %.2f\n", frameMs, ratio);
    const bool met = small.median < frameMs && large.median < frameMs && ratio < 2.0;
    std::printf("goal (both below one frame, ratio under 2): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
