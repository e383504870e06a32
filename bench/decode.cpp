// Preview and thumbnail decoding of 6000 × 4000 JPEG scans, and text recognition on backs, against the
// command-line tools that do the same job, on the same files in the same run; and the thumbnails of a
// folder of 600 such scans on the loader's workers against the same decodes one by one on one thread.
#include "imaging/image_loader.h"
#include "imaging/ocr_store.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <exiv2/exiv2.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace corvalen;

namespace {

constexpr int repetitions = 5;
// The preview against djpeg, whose goal is the closest to its mark: more turns, for a steadier median.
constexpr int previewRepetitions = 9;
constexpr int folderSize = 600;

// Every goal printed as met; main exits 1 otherwise.
bool allMet = true;

bool noted(bool met)
{
    allMet = allMet && met;
    return met;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of several runs, in milliseconds.
double medianMs(const std::function<void()>& run, int runs = repetitions)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::function<void()> tool(const QString& program, const QStringList& arguments)
{
    return [=] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            std::fprintf(stderr, "%s failed\n", qPrintable(program));
    };
}

// The medians of two pieces of work timed in turns, so that both see the same load on a shared machine,
// after one untimed turn each (the first pays for loading plugins and libraries).
std::pair<double, double> pairedMs(const std::function<void()>& ours, const std::function<void()>& theirs,
                                   int runs = repetitions)
{
    ours();
    theirs();
    std::vector<double> oursMs, theirsMs;
    for (int i = 0; i < runs; ++i) {
        oursMs.push_back(medianMs(ours, 1));
        theirsMs.push_back(medianMs(theirs, 1));
    }
    return {median(oursMs), median(theirsMs)};
}

// Processor time used so far, in milliseconds: this process's, every thread's, or its waited-for
// children's.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct PairedTimes {
    double oursMs, theirsMs, oursCpuMs, theirsCpuMs;
};

// As pairedMs, with the processor time of each side beside its wall time: ours in this process, the
// tool's in the child.
PairedTimes pairedTimes(const std::function<void()>& ours, const std::function<void()>& theirs, int runs)
{
    ours();
    theirs();
    std::vector<double> oursMs, theirsMs, oursCpu, theirsCpu;
    for (int i = 0; i < runs; ++i) {
        const double selfBefore = cpuMs(RUSAGE_SELF);
        oursMs.push_back(medianMs(ours, 1));
        oursCpu.push_back(cpuMs(RUSAGE_SELF) - selfBefore);
        const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
        theirsMs.push_back(medianMs(theirs, 1));
        theirsCpu.push_back(cpuMs(RUSAGE_CHILDREN) - childrenBefore);
    }
    return {median(oursMs), median(theirsMs), median(oursCpu), median(theirsCpu)};
}

// A print-like scan: soft gradients, shapes and a little grain.
QImage scanImage(int seed)
{
    QRandomGenerator random(seed);
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(210, 190, 160));
    gradient.setColorAt(1, QColor(70, 60, 50));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        painter.setOpacity(0.3);
        painter.drawEllipse(QPointF(random.bounded(6000), random.bounded(4000)), random.bounded(20, 600),
                            random.bounded(20, 600));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(9)) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                           std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return image;
}

void embedThumbnail(const QString& path, const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData exif = file->exifData();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    file->setExifData(exif);
    file->writeMetadata();
}

QImage backImage(int seed)
{
    static const char* lines[] = {"Summer 1962", "Aunt May and Uncle Bill", "at the lake house", "Brighton, June",
                                  "Printed by Kodak", "Christmas 1974 with the twins"};
    QImage image(1800, 1200, QImage::Format_RGB32);
    image.fill(QColor(245, 240, 230));
    QPainter painter(&image);
    QFont font("DejaVu Serif");
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 70));
    for (int i = 0; i < 4; ++i)
        painter.drawText(120, 220 + i * 220, lines[(seed + i) % 6]);
    return image;
}

void report(const char* what, double ours, const char* otherName, double other, double goal, bool goalBelow)
{
    const double ratio = ours / other;
    const bool met = noted(goalBelow ? ratio < goal : ratio <= goal);
    std::printf("  %-34s %8.1f ms   %-14s %8.1f ms   ratio %.2f (goal %s %.2f: %s)\n", what, ours, otherName, other,
                ratio, goalBelow ? "<" : "<=", goal, met ? "met" : "MISSED");
}

// The loader's thumbnail workers run at this niceness; the one-thread road is timed at the same.
void lowerThisThreadsPriority()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
}

// How late a 10 ms timer on the GUI thread fires at worst while `work` runs the event loop until it
// calls `done`.
struct GuiLateness {
    double elapsedMs = 0;
    double worstLateMs = 0;
};

GuiLateness whileTicking(const std::function<void(std::function<void()> done)>& work)
{
    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    GuiLateness result;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.worstLateMs = std::max(result.worstLateMs, sinceTick.nsecsElapsed() / 1e6 - 10);
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    work([&] { loop.quit(); });
    loop.exec();
    result.elapsedMs = clock.nsecsElapsed() / 1e6;
    return result;
}

// The thumbnails of a folder without embedded ones: as the filmstrip asks for them, in order, from the
// GUI thread, against the same decodes one after another on one thread.
void benchmarkFolder(const QStringList& scans, QTemporaryDir& dir)
{
    QStringList folder;
    for (int i = 0; i < folderSize; ++i) {
        folder.append(dir.filePath(QString("folder-%1.jpg").arg(i, 3, 10, QChar('0'))));
        if (::link(QFile::encodeName(scans[i % scans.size()]).constData(), QFile::encodeName(folder.last()).constData()) != 0)
            std::fprintf(stderr, "could not link %s\n", qPrintable(folder.last()));
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Thumbnails of a folder of %d 6000 x 4000 scans without embedded thumbnails (load average %.1f):\n",
                folderSize, load[0]);
    std::fflush(stdout);

    // In rounds of a hundred, one way then the other, so that both see the same load.
    constexpr int rounds = 6;
    constexpr int perRound = folderSize / rounds;
    const GuiLateness idle = whileTicking([](auto done) { QTimer::singleShot(2000, done); });
    GuiLateness oneThread, workers;
    ImageLoader loader;
    ImageLoader oneThreadLoader;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        const QStringList files = folder.mid(round * perRound, perRound);
        const GuiLateness serial = whileTicking([&](auto done) {
            std::thread([&oneThreadLoader, files, done] {
                lowerThisThreadsPriority();
                for (const QString& path : files)
                    oneThreadLoader.thumbnail(path);
                QMetaObject::invokeMethod(qApp, done);
            }).detach();
        });
        int finished = 0;
        const GuiLateness parallel = whileTicking([&](auto done) {
            for (const QString& path : files) {
                loader.loadThumbnail(path).then(qApp, [&, done](const QImage& image) {
                    failed += image.isNull();
                    if (++finished == perRound)
                        done();
                });
            }
        });
        oneThread.elapsedMs += serial.elapsedMs;
        oneThread.worstLateMs = std::max(oneThread.worstLateMs, serial.worstLateMs);
        workers.elapsedMs += parallel.elapsedMs;
        workers.worstLateMs = std::max(workers.worstLateMs, parallel.worstLateMs);
    }
    if (failed > 0)
        std::printf("  %d thumbnails failed\n", failed);
    const double speedUp = oneThread.elapsedMs / workers.elapsedMs;
    std::printf("  %-34s %8.0f ms   %5.1f a second\n", "one by one on one thread", oneThread.elapsedMs,
                folderSize / oneThread.elapsedMs * 1000);
    std::printf("  %-34s %8.0f ms   %5.1f a second   %.1fx faster (goal >= 5.0x: %s)\n",
                qPrintable(QString("loader, %1 workers").arg(loader.thumbnailWorkers())), workers.elapsedMs,
                folderSize / workers.elapsedMs * 1000, speedUp, noted(speedUp >= 5) ? "met" : "MISSED");
    std::printf("  GUI thread, worst lateness of a 10 ms timer: %.1f ms idle, %.1f ms during the one-thread run, "
                "%.1f ms during the loader's\n",
                idle.worstLateMs, oneThread.worstLateMs, workers.worstLateMs);
}

void benchmarkDecoding(const QStringList& plain, const QStringList& embedded, QTemporaryDir& dir)
{
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Decoding (median of %d runs per image, %d for the preview against djpeg, taken in turns with the "
                "tool after a warm-up turn each; load average %.1f):\n",
                repetitions, previewRepetitions, load[0]);
    std::vector<double> previewRatios;
    for (const QStringList* files : {&plain, &embedded}) {
        for (const QString& file : *files) {
            std::printf(" %s (%.1f MB)\n", qPrintable(QFileInfo(file).fileName()), QFileInfo(file).size() / 1e6);
            std::fflush(stdout);
            const auto preview = [&] { ImageLoader::downsampled(file, 4000); };
            const PairedTimes times =
                pairedTimes(preview, tool("djpeg", {"-outfile", QProcess::nullDevice(), file}), previewRepetitions);
            report("preview 4000 / full djpeg decode", times.oursMs, "djpeg", times.theirsMs, 0.9, false);
            // The preview spreads its decode over threads, djpeg runs on one: the processor time tells
            // what the wall time hides.
            std::printf("  %-34s %8.1f ms   %-14s %8.1f ms   ratio %.2f (processor time, every thread)\n",
                        "  processor time", times.oursCpuMs, "djpeg", times.theirsCpuMs,
                        times.oursCpuMs / times.theirsCpuMs);
            previewRatios.push_back(times.oursMs / times.theirsMs);
            const auto [oursAgain, vips] =
                pairedMs(preview, tool("vipsthumbnail", {file, "-s", "4000", "-o", dir.filePath("vips-%s.v")}));
            report("preview 4000 / vipsthumbnail 4000", oursAgain, "vipsthumbnail", vips, 1.0, true);
            const auto thumbnail = [&] { ImageLoader(4000, 16, 600).thumbnail(file); };
            if (files == &embedded) {
                const double ms = medianMs(thumbnail);
                std::printf("  %-34s %8.2f ms   (goal < 5 ms: %s)\n", "thumbnail from embedded", ms,
                            noted(ms < 5) ? "met" : "MISSED");
            } else {
                const auto [eighth, djpegEighth] =
                    pairedMs(thumbnail, tool("djpeg", {"-scale", "1/8", "-outfile", QProcess::nullDevice(), file}));
                report("thumbnail 96 / djpeg -scale 1/8", eighth, "djpeg 1/8", djpegEighth, 1.1, false);
                const auto [thumbnailMs, vipsThumbnail] =
                    pairedMs(thumbnail, tool("vipsthumbnail", {file, "-s", "96", "-o", dir.filePath("vips-%s.v")}));
                report("thumbnail 96 / vipsthumbnail 96", thumbnailMs, "vipsthumbnail", vipsThumbnail, 1.0, true);
            }
        }
    }
    const double previewRatio = median(previewRatios);
    std::printf(" preview 4000 / full djpeg decode, median over the scans: %.2f (goal <= 0.90: %s)\n", previewRatio,
                noted(previewRatio <= 0.9) ? "met" : "MISSED");
}

void benchmarkRecognition(QTemporaryDir& dir)
{
    // Tesseract's command reads a list of images in one process, setting itself up once, as the
    // recogniser does once for the whole application; what one process costs to start and set up is
    // taken out by timing it on the first image alone, so both sides time backs 2 to N.
    constexpr int backs = 6;
    constexpr int recognitionRuns = 3;
    std::printf("Text recognition on %d 1800 x 1200 backs (median of %d runs):\n", backs, recognitionRuns);
    QStringList backFiles;
    for (int i = 0; i < backs; ++i) {
        backFiles.append(dir.filePath(QString("back-%1.jpg").arg(i)));
        backImage(i).save(backFiles.last(), "JPEG", 90);
    }
    const auto listFile = [&](const QString& name, const QStringList& images) {
        QFile list(dir.filePath(name));
        list.open(QIODevice::WriteOnly);
        list.write((images.join('\n') + '\n').toUtf8());
        return list.fileName();
    };
    const QString allBacks = listFile("backs.txt", backFiles);
    const QString firstBack = listFile("first-back.txt", backFiles.mid(0, 1));
    std::fflush(stdout);
    OcrStore::recognize(backFiles.first()); // the first call sets Tesseract up once
    std::vector<double> oursMs, tesseractMs;
    for (int i = 0; i < recognitionRuns; ++i) {
        oursMs.push_back(medianMs(
            [&] {
                for (const QString& back : backFiles.mid(1))
                    OcrStore::recognize(back);
            },
            1));
        tesseractMs.push_back(medianMs(tool("tesseract", {allBacks, "stdout"}), 1) -
                              medianMs(tool("tesseract", {firstBack, "stdout"}), 1));
    }
    report("recognize backs 2-6 / tesseract", median(oursMs), "tesseract", median(tesseractMs), 1.1, false);
}

} // namespace

// With no arguments every part runs; otherwise those named: decoding, folder, recognition.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(part); };
    for (const char* tool : {"djpeg", "vipsthumbnail", "tesseract"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::fprintf(stderr, "%s is missing: run scripts/install-deps\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    std::printf("Preparing 6000 x 4000 scans...\n");
    std::fflush(stdout);
    QStringList plain, embedded;
    for (int i = 0; i < 2; ++i) {
        const QImage scan = scanImage(i + 1);
        plain.append(dir.filePath(QString("scan-%1.jpg").arg(i)));
        embedded.append(dir.filePath(QString("scan-%1-thumb.jpg").arg(i)));
        scan.save(plain.last(), "JPEG", 92);
        QFile::copy(plain.last(), embedded.last());
        embedThumbnail(embedded.last(), scan);
    }

    if (wanted("decoding"))
        benchmarkDecoding(plain, embedded, dir);
    if (wanted("folder"))
        benchmarkFolder(plain, dir);
    if (wanted("recognition"))
        benchmarkRecognition(dir);
    std::printf("%s\n", allMet ? "All goals met." : "Some goals MISSED.");
    return allMet ? 0 : 1;
}
