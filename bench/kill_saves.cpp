// Kills a process that saves prints in place and undoes the saves, at random moments, then opens the
// folder as the application does after a restart and checks that every print is wholly old or wholly
// new (front and back alike) and that none of our working files is left. Prints the outcome of the
// trials and fails on any print that is neither.
//
//     bench_kill_saves [--trials N]      (200 by default)
//     bench_kill_saves --child <folder>  (the saving process; runs until killed)

#include "editing/edit_engine.h"
#include "editing/save_journal.h"
#include "values/partial_date.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn below, so the saving process runs with the same environment as this one.
extern char** environ;

using namespace corvalen;

namespace {

constexpr int printCount = 3;

QString frontName(int print) { return QStringLiteral("print%1_a.jpg").arg(print); }
QString backName(int print) { return QStringLiteral("print%1_b.jpg").arg(print); }

// The same seed gives the same picture, and the noise starts from the seed, so fronts, backs and
// prints differ from one another and a mixed-up file shows in a byte comparison.
QByteArray scanJpeg(int seed)
{
    QImage image(1200, 800, QImage::Format_RGB888);
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on; seed 0 starts at 1.
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[3 * x] = uchar(x * 255 / image.width());
            line[3 * x + 1] = uchar(y * 255 / image.height());
            // The top six bits give a blue value from 0 to 63.
            line[3 * x + 2] = uchar(noise >> 26);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The values are fixed for each print, because the bytes saved by the killed process are compared
// with those saved once for the reference. Anything that varied between calls, such as the current
// time, would make a finished save look broken.
SaveRequest request(const QString& folder, int print)
{
    SaveRequest request(print, PhotoPair(QDir(folder).filePath(frontName(print)), QDir(folder).filePath(backName(print))));
    request.date = PartialDate::make(1962, 8, 4);
    request.time = TimeOfDay::make(16, 5);
    request.caption = MetadataEdit<QString>::set(QStringLiteral("Harbour, print %1").arg(print));
    request.place = MetadataEdit<GeoPoint>::set(GeoPoint(54.25, -4.5));
    request.rotation = PhotoRotation::left;
    return request;
}

// Keeps this thread's event loop turning until the future is finished, since both callers run
// without app.exec(). Blocking on the result instead would hold up events meant for this thread.
template <typename T>
T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}

// A file that can't be opened gives empty bytes, so a print that has vanished doesn't match its
// old bytes.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

// The saving process: save each print and undo it, over and over.
int runChild(const QString& folder)
{
    EditEngine engine;
    // The parent starts its random delay on this line, so it comes after the engine is built and
    // before the first save. Output to a pipe is buffered, so without the flush the parent would
    // go on waiting.
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        for (int print = 0; print < printCount; ++print) {
            await(engine.save(request(folder, print)));
            // The undo puts the print back before its next turn, so each later save starts from
            // the old bytes again and not from an already rotated print.
            await(engine.undo());
        }
    }
}

struct Print {
    QByteArray front, back;
};

// Every print before and after its save, and how long one round of saves and undos takes.
struct Reference {
    QList<Print> old, saved;
    qint64 roundMicroseconds = 0;
};

Reference makeReference(const QString& folder)
{
    Reference reference;
    // Print 0 gets seeds 0 and 1, print 1 gets 2 and 3, print 2 gets 4 and 5, so no two files
    // share a seed.
    for (int print = 0; print < printCount; ++print)
        reference.old.append({scanJpeg(2 * print), scanJpeg(2 * print + 1)});
    for (int print = 0; print < printCount; ++print) {
        writeFile(QDir(folder).filePath(frontName(print)), reference.old[print].front);
        writeFile(QDir(folder).filePath(backName(print)), reference.old[print].back);
    }
    EditEngine engine;
    QElapsedTimer timer;
    timer.start();
    for (int print = 0; print < printCount; ++print) {
        await(engine.save(request(folder, print)));
        // The new bytes have to be read here, between the save and its undo.
        reference.saved.append({contents(QDir(folder).filePath(frontName(print))),
                                contents(QDir(folder).filePath(backName(print)))});
        await(engine.undo());
        if (contents(QDir(folder).filePath(frontName(print))) != reference.old[print].front)
            qFatal("an undo does not give the old bytes back: the check below would not hold");
    }
    reference.roundMicroseconds = timer.nsecsElapsed() / 1000;
    return reference;
}

// The caller owns what it gets: it must reap the returned process and close the descriptor in
// output, the read end of the child's stdout. The parent's copy of the write end is closed here,
// so that a child that dies early ends the read instead of leaving it waiting.
pid_t startChild(const QString& self, const QString& folder, int* output)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        qFatal("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Named variables, because argv points into their bytes and they must live until the spawn
    // call returns.
    const QByteArray program = QFile::encodeName(self);
    const QByteArray folderArgument = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--child"),
                    const_cast<char*>(folderArgument.constData()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ) != 0)
        qFatal("could not start the saving process");
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    *output = pipeEnds[0];
    return child;
}

// True once the child has written its ready line; false if the pipe ends or fails first.
bool waitForReady(int output)
{
    char line[6] = {};
    qsizetype got = 0;
    // A pipe may deliver the six bytes in pieces, so reading goes on from where the last piece
    // ended.
    while (got < 6) {
        const ssize_t n = ::read(output, line + got, size_t(6 - got));
        if (n <= 0)
            return false;
        got += n;
    }
    return QByteArray(line, 6) == "ready\n";
}

// Sorted because the comparison with the folder listing depends on order.
QStringList expectedNames()
{
    QStringList names;
    for (int print = 0; print < printCount; ++print)
        names << frontName(print) << backName(print);
    names.sort();
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--child"))
        return runChild(arguments[2]);
    int trials = 200;
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--trials"))
        trials = arguments[2].toInt();

    QTemporaryDir root;
    const QString referenceFolder = root.filePath("reference");
    const QString folder = root.filePath("prints");
    QDir().mkpath(referenceFolder);
    const Reference reference = makeReference(referenceFolder);
    // Two rounds, so kills also fall where prints are saved a second time. If a round took 300,000
    // us, the delay would be 0 to 599,999 us.
    const qint64 window = 2 * reference.roundMicroseconds;

    int wholeOld = 0, wholeNew = 0, interrupted = 0, broken = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // A fresh folder for each trial, so nothing left by one kill reaches the next.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int print = 0; print < printCount; ++print) {
            writeFile(QDir(folder).filePath(frontName(print)), reference.old[print].front);
            writeFile(QDir(folder).filePath(backName(print)), reference.old[print].back);
        }
        int output = -1;
        const pid_t child = startChild(QCoreApplication::applicationFilePath(), folder, &output);
        if (!waitForReady(output))
            qFatal("the saving process did not start");
        // Waiting for the killed process to end matters: the folder is examined only once it can't
        // write any more.
        QThread::usleep(QRandomGenerator::global()->bounded(window));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(output);

        // Counted before recovery, which is expected to clear these files away. The leading dot
        // makes them hidden, hence the extra filter.
        if (!QDir(folder).entryList({".corvalen-saving-*"}, QDir::Files | QDir::Hidden).isEmpty())
            ++interrupted;
        SaveJournal::recover(folder); // what opening the folder does
        for (int print = 0; print < printCount; ++print) {
            const Print now{contents(QDir(folder).filePath(frontName(print))), contents(QDir(folder).filePath(backName(print)))};
            // Front and back must match the same state: a new front beside an old back is neither
            // old nor saved, and counts as broken.
            const bool old = now.front == reference.old[print].front && now.back == reference.old[print].back;
            const bool saved = now.front == reference.saved[print].front && now.back == reference.saved[print].back;
            wholeOld += old;
            wholeNew += saved;
            if (!old && !saved) {
                ++broken;
                std::printf("trial %d: print %d is neither wholly old nor wholly new\n", trial, print);
            }
        }
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (names != expectedNames()) {
            ++broken;
            std::printf("trial %d: stray files: %s\n", trial, qPrintable(names.join(u' ')));
        }
    }
    std::printf("%d trials, kills within %lld us of the start of saving: %d prints wholly old, %d wholly new, "
                "%d kills in the middle of a save or undo, %d faults\n",
                trials, static_cast<long long>(window), wholeOld, wholeNew, interrupted, broken);
    return broken == 0 ? 0 : 1;
}
