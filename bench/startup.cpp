// Start-up: from starting the executable until the main window has painted its first frame, with a
// folder of 1,000 pairs reopened, against a minimal Qt Widgets program that opens one empty window.

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int pairs = 1000;
constexpr int runs = 15;
// The ratio has to stay below this; exactly 3.0 counts as missed.
constexpr double goal = 3.0;

// Encodes two small pictures once and copies them for every pair, so 2000 files cost only two JPEG
// encodings.
void makeFolder(const QString& folder)
{
    QDir().mkpath(folder);
    QImage front(64, 48, QImage::Format_RGB32);
    front.fill(QColor(160, 120, 90));
    QImage back(64, 48, QImage::Format_RGB32);
    back.fill(Qt::white);
    QByteArray frontBytes, backBytes;
    front.save(QStringLiteral("%1/sample_a.jpg").arg(folder), "JPG");
    back.save(QStringLiteral("%1/sample_b.jpg").arg(folder), "JPG");
    for (int i = 0; i < pairs; ++i) {
        // Four digits padded with zeros give print0000_a.jpg to print0999_b.jpg, so sorting by
        // name is also sorting by number.
        const QString stem = QStringLiteral("%1/print%2").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        QFile::copy(folder + "/sample_a.jpg", stem + "_a.jpg");
        QFile::copy(folder + "/sample_b.jpg", stem + "_b.jpg");
    }
    // Left in place, the two samples would add files beyond the 1000 pairs.
    QFile::remove(folder + "/sample_a.jpg");
    QFile::remove(folder + "/sample_b.jpg");
}

// Starts from the caller's environment but points the XDG folders into the temporary home, so
// programs that follow them neither read nor change the user's own settings. Both programs are
// started with this same environment.
QProcessEnvironment environmentIn(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home + "/" + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        // The XDG rules require the runtime folder to be accessible to its owner alone; the others
        // simply get the same mode.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(name, path);
    }
    // A platform set by the caller wins, which allows measuring on a real display.
    if (!environment.contains("QT_QPA_PLATFORM"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("CORVALEN_EXIT_AFTER_FIRST_FRAME", "1");
    environment.insert("CORVALEN_UPDATE_DEV", "0");
    return environment;
}

// The monotonic clock is shared by all processes on the machine and is not moved by changes to the
// wall clock, so a time printed by the child can be subtracted from one taken here.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One start of the program: the time from starting it to its first frame, or a negative number.
double startMs(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Taken before the start, so creating the process and loading its libraries count.
    const qint64 started = monotonicNs();
    process.start(program, {});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not finish cleanly\n", qPrintable(program));
        return -1;
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype at = output.indexOf("first-frame-ns ");
    if (at < 0) {
        std::fprintf(stderr, "%s reported no first frame\n", qPrintable(program));
        return -1;
    }
    // 15 is the length of the marker with its space. Text that is no number converts to 0, which
    // makes the result negative, and main() treats that as a failure.
    const qint64 painted = output.mid(at + 15).trimmed().split('\n').first().toLongLong();
    return double(painted - started) / 1e6;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    // Meant for an odd count: of 15 runs it picks index 7, the exact middle.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Any non-empty BENCH_KEEP keeps the folder for inspection.
    home.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    if (!home.autoRemove())
        std::printf("kept %s\n", qPrintable(home.path()));
    const QString folder = home.filePath("scans");
    makeFolder(folder);
    const QProcessEnvironment environment = environmentIn(home.path());
    {
        // The block ends the store's life before either program is started.
        corvalen::JsonDefaultsStore defaults(environment.value("XDG_CONFIG_HOME") + "/Corvalen/defaults.json");
        defaults.setData(corvalen::Defaults::sourceFolderBookmark, folder.toUtf8());
    }
    const QString bin = QCoreApplication::applicationDirPath();
    // In turns, so a change in the machine's load falls on both alike.
    std::vector<double> floorTimes, ourTimes;
    for (int run = 0; run < runs; ++run) {
        floorTimes.push_back(startMs(bin + "/startup_floor", environment));
        ourTimes.push_back(startMs(bin + "/corvalen", environment));
        // One failed start ends the benchmark, as its negative time would distort the median.
        if (floorTimes.back() <= 0 || ourTimes.back() <= 0)
            return 1;
    }
    const double floor = median(floorTimes);
    const double ours = median(ourTimes);
    // For example, 240 ms against 100 ms gives 2.4, which is ok.
    const double ratio = ours / floor;
    // Both exit right after their first frame; the time counts to the frame, not to the exit.
    std::printf("start-up to first frame, %d pairs reopened: %.1f ms; empty Qt window: %.1f ms; ratio %.2f (goal < %.1f) %s\n",
                pairs, ours, floor, ratio, goal, ratio < goal ? "ok" : "MISSED");
    return 0;
}
