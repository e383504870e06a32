// Kills a process that saves prints and undoes the saves, or trashes prints and brings them back, at
// random moments, then opens the folder as the application does after a restart (and sweeps the
// scratch folders as its start-up does) and checks that every print is wholly old or wholly new, front
// and back alike, that nothing a save moved aside is lost, and that none of our working files is left.
// Every other kill is aimed: it waits for a step's intent record to appear, so that kills surely land
// inside steps; a run in which no kill did fails, since it would prove nothing.
//
//     bench_kill_saves [--mode in-place|copies|trash] [--trials N]   (every mode, 200 trials, by default)
//     bench_kill_saves --child <mode> <root>                          (the working process; runs until killed)

#include "editing/edit_engine.h"
#include "editing/save_journal.h"
#include "editing/scratch_folder.h"
#include "editing/system_trash.h"
#include "values/partial_date.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent plays one uninterrupted round in a reference folder to learn the exact bytes a step
// should give. For each trial it then lays out the same start, spawns this program again as the
// child, waits for its ready line, kills it, runs the recovery and compares what is on disk with
// those bytes. Nothing passes between the two processes but the ready line, the command line and
// the environment: XDG_DATA_HOME and TMPDIR, handed on through environ, make both use the trial's
// own trash and temporary folder. The comparison holds because scans and save requests depend on
// nothing but the print's number.
extern char** environ;

using namespace corvalen;

namespace {

// Prints are numbered 0 to 2, and that number indexes the formats and the lists in Reference,
// seeds the scans and serves as the id given to the engine.
constexpr int printCount = 3;
const QStringList modes{QStringLiteral("in-place"), QStringLiteral("copies"), QStringLiteral("trash")};

// One print of each kind whose save takes its own road: a JPEG rewritten whole, a TIFF with directories
// appended, a PNG with its chunk runs copied.
const char* const printFormats[printCount] = {"jpg", "tif", "png"};

// Print 1 gives print1_a.tif for its front and print1_b.tif for its back; a copy in the copies
// folder is looked up under the same name.
QString frontName(int print) { return QStringLiteral("print%1_a.%2").arg(print).arg(printFormats[print]); }
QString backName(int print) { return QStringLiteral("print%1_b.%2").arg(print).arg(printFormats[print]); }

// Where one trial works: the prints, the copies folder, and the per-user folders of its processes.
struct Folders {
    QString root;
    QString prints() const { return root + QStringLiteral("/prints"); }
    QString copies() const { return root + QStringLiteral("/copies"); }
    QString data() const { return root + QStringLiteral("/data"); }
    QString temporary() const { return root + QStringLiteral("/tmp"); }
    // Where a freedesktop trash keeps its files when XDG_DATA_HOME is data(); runMode must have
    // set that variable before an engine works, or the checks look in the wrong place.
    QString trash() const { return data() + QStringLiteral("/Trash/files"); }
    QString front(int print) const { return QDir(prints()).filePath(frontName(print)); }
    QString back(int print) const { return QDir(prints()).filePath(backName(print)); }
    QString copy(const QString& name) const { return QDir(copies()).filePath(name); }
};

// An encoded test image that is the same for the same seed and format, so a trial can lay out the
// very bytes the reference was made from. The noise makes images of different seeds differ, so a
// front cannot pass for a back or for an earlier copy.
QByteArray scan(int seed, const char* format)
{
    QImage image(1200, 800, QImage::Format_RGB888);
    // Unsigned arithmetic wraps by definition, so the sequence is the same on each run; the added
    // 1 keeps seed 0 from starting at zero.
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[3 * x] = uchar(x * 255 / image.width());
            line[3 * x + 1] = uchar(y * 255 / image.height());
            // The top six bits, so the blue channel runs from 0 to 63.
            line[3 * x + 2] = uchar(noise >> 26);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// Fixed values that differ between prints in nothing but the paths, the id and the caption. The
// child's saves are compared byte for byte with the reference's, so anything that changes from run
// to run, such as the current time, would make a good save look like a fault.
SaveRequest request(const Folders& folders, int print)
{
    SaveRequest request(print, PhotoPair(folders.front(print), folders.back(print)));
    request.date = PartialDate::make(1962, 8, 4);
    request.time = TimeOfDay::make(16, 5);
    request.caption = MetadataEdit<QString>::set(QStringLiteral("Harbour, print %1").arg(print));
    request.place = MetadataEdit<GeoPoint>::set(GeoPoint(54.25, -4.5));
    request.rotation = PhotoRotation::left;
    return request;
}

template <typename T>
T await(QFuture<T> future)
{
    // Blocking on the future would stop this thread's event loop, and work that has to be
    // delivered to this thread would never run; so events are processed until the result is there.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}

// A file that is missing or cannot be read gives empty bytes, which match no reference scan, so
// check counts it as neither old nor new.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops the whole run on failure, since a trial laid out incompletely would be blamed on the kill.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

// The caller owns the engine. The in-place and trash modes share the default one, as trashing is a
// call on the engine and not a write mode.
EditEngine* makeEngine(const QString& mode, const Folders& folders)
{
    if (mode == QLatin1String("copies"))
        return new EditEngine(WriteMode::copyToFolder, folders.copies());
    return new EditEngine;
}

// One step and its undo on each print, over and over.
void doAndUndo(EditEngine& engine, const QString& mode, const Folders& folders, int print)
{
    if (mode == QLatin1String("trash"))
        await(engine.trash(print, PhotoPair(folders.front(print), folders.back(print))));
    else
        await(engine.save(request(folders, print)));
    // The undo starts after the step has finished and is itself awaited, so a kill finds at most
    // one operation under way, and the next round begins from the old state again.
    await(engine.undo());
}

// Never returns; the parent's SIGKILL ends it. The ready line comes after the engine is built, so
// the parent's delays count from the start of the work and not of the process.
int runChild(const QString& mode, const Folders& folders)
{
    std::unique_ptr<EditEngine> engine(makeEngine(mode, folders));
    std::printf("ready\n");
    // Standard output is a pipe here and therefore fully buffered: without the flush the line
    // would stay in this process and the parent would wait for ever.
    std::fflush(stdout);
    for (;;) {
        for (int print = 0; print < printCount; ++print)
            doAndUndo(*engine, mode, folders, print);
    }
}

// Equality needs both sides to match, so a new front beside an old back equals neither the old nor
// the saved print.
struct Print {
    QByteArray front, back;
    friend bool operator==(const Print&, const Print&) = default;
};

// Every print before and after its step, what stood in the copies folder, and how long a round takes.
struct Reference {
    // Indexed by print number. In copies mode saved holds the copies and not the source files; in
    // trash mode it stays empty, and earlierCopies is filled in copies mode alone.
    QList<Print> old, saved, earlierCopies;
    qint64 roundMicroseconds = 0;
};

// The starting state of a trial: the prints, and in copies mode an earlier copy of each.
void lay(const QString& mode, const Folders& folders, const Reference& reference)
{
    // Clears the trash and temporary folder of the trial before as well; old trash could otherwise
    // satisfy the search for files moved aside.
    QDir(folders.root).removeRecursively();
    for (const QString& folder : {folders.prints(), folders.data(), folders.temporary()})
        QDir().mkpath(folder);
    for (int print = 0; print < printCount; ++print) {
        writeFile(folders.front(print), reference.old[print].front);
        writeFile(folders.back(print), reference.old[print].back);
    }
    if (mode != QLatin1String("copies") || reference.earlierCopies.isEmpty())
        return;
    QDir().mkpath(folders.copies());
    for (int print = 0; print < printCount; ++print) {
        writeFile(folders.copy(frontName(print)), reference.earlierCopies[print].front);
        writeFile(folders.copy(backName(print)), reference.earlierCopies[print].back);
    }
}

Print copiesOf(const Folders& folders, int print)
{
    return {contents(folders.copy(frontName(print))), contents(folders.copy(backName(print)))};
}

Print printOf(const Folders& folders, int print)
{
    return {contents(folders.front(print)), contents(folders.back(print))};
}

Reference makeReference(const QString& mode, const Folders& folders)
{
    Reference reference;
    for (int print = 0; print < printCount; ++print) {
        // Seeds 0 to 5 for the prints and 100 to 105 for the earlier copies: print 2 takes 4 and
        // 5, and 104 and 105. No two images share a seed.
        reference.old.append({scan(2 * print, printFormats[print]), scan(2 * print + 1, printFormats[print])});
        if (mode == QLatin1String("copies"))
            reference.earlierCopies.append({scan(100 + 2 * print, printFormats[print]), scan(101 + 2 * print, printFormats[print])});
    }
    lay(mode, folders, reference);
    std::unique_ptr<EditEngine> engine(makeEngine(mode, folders));
    QElapsedTimer timer;
    timer.start();
    for (int print = 0; print < printCount; ++print) {
        if (mode == QLatin1String("trash")) {
            await(engine->trash(print, PhotoPair(folders.front(print), folders.back(print))));
        } else {
            await(engine->save(request(folders, print)));
            // Read between the save and its undo, the one moment when the new bytes are on disk.
            reference.saved.append(mode == QLatin1String("copies") ? copiesOf(folders, print) : printOf(folders, print));
        }
        await(engine->undo());
        // The child undoes each step before the next one, so an undo that gave other bytes would
        // make untouched prints look damaged in the trials.
        if (printOf(folders, print) != reference.old[print])
            qFatal("an undo does not give the old bytes back: the check below would not hold");
    }
    reference.roundMicroseconds = timer.nsecsElapsed() / 1000;
    return reference;
}

// Gives back the child's process id and, in output, the read end of its standard output; the
// caller must close that and wait for the child.
pid_t startChild(const QString& self, const QString& mode, const Folders& folders, int* output)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        qFatal("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Named variables, because argv holds pointers into these arrays and they must live until
    // posix_spawn returns.
    const QByteArray program = QFile::encodeName(self);
    const QByteArray modeArgument = mode.toUtf8();
    const QByteArray rootArgument = QFile::encodeName(folders.root);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--child"),
                    const_cast<char*>(modeArgument.constData()), const_cast<char*>(rootArgument.constData()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ) != 0)
        qFatal("could not start the working process");
    // The parent then closes its own write end: while it stayed open, a child that died early
    // would never show as end of file, and waitForReady would block.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    *output = pipeEnds[0];
    return child;
}

bool waitForReady(int output)
{
    char line[6] = {};
    qsizetype got = 0;
    // A pipe may hand over the six bytes in pieces, so reading goes on until all are there; end of
    // file or an error means that the child never got ready.
    while (got < 6) {
        const ssize_t n = ::read(output, line + got, size_t(6 - got));
        if (n <= 0)
            return false;
        got += n;
    }
    return QByteArray(line, 6) == "ready\n";
}

// The names begin with a dot, so they are listed only with QDir::Hidden. A copies folder that does
// not exist adds nothing.
QStringList records(const Folders& folders)
{
    QStringList names;
    for (const QString& folder : {folders.prints(), folders.copies()})
        names += QDir(folder).entryList({".corvalen-saving-*", ".corvalen-trashing-*"}, QDir::Files | QDir::Hidden);
    return names;
}

// Waits until a step's record is on disk (or the round is surely over).
void waitForAStep(const Folders& folders, qint64 microseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 microseconds or so, to catch a record that may exist only briefly; the time
    // limit keeps a child that writes none from hanging the trial.
    while (records(folders).isEmpty() && timer.nsecsElapsed() / 1000 < microseconds)
        QThread::usleep(20);
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Compared by content, since a trash may store a file under another name when its own is taken.
QSet<QByteArray> trashContents(const Folders& folders)
{
    QSet<QByteArray> found;
    for (const QString& name : namesIn(folders.trash()))
        found.insert(contents(QDir(folders.trash()).filePath(name)));
    return found;
}

// The first two count prints, interrupted counts kills and faults counts messages: 200 trials give
// 600 prints, and one print can bring several faults.
struct Tally {
    int wholeOld = 0, wholeNew = 0, interrupted = 0, faults = 0;
};

// What the kill left, after the folder's opening and the start-up sweep.
void check(const QString& mode, const Folders& folders, const Reference& reference, int trial, Tally& tally)
{
    const auto fault = [&](const QString& what) {
        ++tally.faults;
        std::printf("%s trial %d: %s\n", qPrintable(mode), trial, qPrintable(what));
    };
    const QSet<QByteArray> trashed = trashContents(folders);
    QStringList expectedPrints, expectedCopies;
    for (int print = 0; print < printCount; ++print) {
        const Print now = printOf(folders, print);
        bool old = now == reference.old[print];
        bool saved = false;
        if (mode == QLatin1String("in-place")) {
            saved = now == reference.saved[print];
        } else if (mode == QLatin1String("copies")) {
            if (!old)
                fault(QStringLiteral("the source files of print %1 changed").arg(print));
            const Print copies = copiesOf(folders, print);
            // The sources have been judged above; from here old and saved speak of the copies,
            // which are what a save changes in this mode.
            old = copies == reference.earlierCopies[print];
            saved = copies == reference.saved[print];
            const Print& earlier = reference.earlierCopies[print];
            if (saved && !(trashed.contains(earlier.front) && trashed.contains(earlier.back)))
                fault(QStringLiteral("the earlier copies of print %1 are lost").arg(print));
            expectedCopies << frontName(print) << backName(print);
        } else {
            // Both files must be gone from the folder and both found in the trash; with one side
            // still in place the print is neither old nor new.
            saved = !QFile::exists(folders.front(print)) && !QFile::exists(folders.back(print))
                    && trashed.contains(reference.old[print].front) && trashed.contains(reference.old[print].back);
        }
        tally.wholeOld += old;
        tally.wholeNew += saved;
        if (!old && !saved)
            fault(QStringLiteral("print %1 is neither wholly old nor wholly new").arg(print));
        // A trashed print should leave no file behind. With print 1 in the trash, the folder must
        // hold just the two files each of prints 0 and 2.
        if (mode != QLatin1String("trash") || old)
            expectedPrints << frontName(print) << backName(print);
    }
    // The listing includes hidden files and folders, so a leftover record or half-written file
    // shows up here too.
    if (namesIn(folders.prints()) != sorted(expectedPrints))
        fault(QStringLiteral("stray files: ") + namesIn(folders.prints()).join(u' '));
    if (mode == QLatin1String("copies") && namesIn(folders.copies()) != sorted(expectedCopies))
        fault(QStringLiteral("stray copies: ") + namesIn(folders.copies()).join(u' '));
    if (!namesIn(folders.temporary()).isEmpty())
        fault(QStringLiteral("left in the temporary folder: ") + namesIn(folders.temporary()).join(u' '));
}

bool runMode(const QString& mode, int trials, const QString& root)
{
    const Folders reference{root + QStringLiteral("/reference")};
    const Folders folders{root + QStringLiteral("/trial")};
    // Set before the reference engine is made, so that its trash and temporary files go to the
    // reference folder and not to the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(reference.data()));
    qputenv("TMPDIR", QFile::encodeName(reference.temporary()));
    const Reference expected = makeReference(mode, reference);
    // If a round takes 600 ms, a random kill falls within the first 1200 ms, about two rounds, and
    // step is 100 ms: a round is three steps and three undos.
    const qint64 window = 2 * expected.roundMicroseconds;
    const qint64 step = expected.roundMicroseconds / (2 * printCount);
    // From here on both the child, which inherits the environment, and the recovery in this
    // process work in the trial's folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folders.data()));
    qputenv("TMPDIR", QFile::encodeName(folders.temporary()));

    Tally tally;
    for (int trial = 0; trial < trials; ++trial) {
        lay(mode, folders, expected);
        int output = -1;
        const pid_t child = startChild(QCoreApplication::applicationFilePath(), mode, folders, &output);
        if (!waitForReady(output))
            qFatal("the working process did not start");
        // Even trials are killed at a random moment. Of the odd ones, 1, 5, 9 are killed as soon
        // as a record is seen, and 3, 7, 11 up to one step later, which may also fall after that
        // step.
        if (trial % 2 == 1) {
            waitForAStep(folders, window + 1'000'000);
            // Every other aimed kill comes at once, so that even a short run lands inside a step.
            if (trial % 4 == 3)
                QThread::usleep(QRandomGenerator::global()->bounded(std::max<qint64>(step, 1)));
        } else {
            QThread::usleep(QRandomGenerator::global()->bounded(window));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(output);

        // Counted before the recovery, as a record still there afterwards is reported as a stray
        // file. The child has been waited for by now, so nothing changes the folder any more.
        tally.interrupted += !records(folders).isEmpty();
        SaveJournal::recover(folders.prints()); // what opening the folder does
        SystemTrash trash;
        ScratchFolder::sweepAbandoned(trash); // what the next start-up does
        check(mode, folders, expected, trial, tally);
    }
    std::printf("%s: %d trials, kills within %lld us of the start: %d prints wholly old, %d wholly new, "
                "%d kills in the middle of a step, %d faults\n",
                qPrintable(mode), trials, static_cast<long long>(window), tally.wholeOld, tally.wholeNew,
                tally.interrupted, tally.faults);
    if (tally.interrupted == 0 && trials > 1)
        std::printf("%s: no kill landed inside a step, so the run proves nothing\n", qPrintable(mode));
    // A single trial is excused from landing inside a step: trial 0 is a random kill and may well
    // fall between two.
    return tally.faults == 0 && (tally.interrupted > 0 || trials <= 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The child's command line is told apart before the options are read, since its arguments do
    // not come in option and value pairs.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child"))
        return runChild(arguments[2], Folders{arguments[3]});
    int trials = 200;
    QStringList chosen = modes;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--trials"))
            trials = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--mode") && modes.contains(arguments[i + 1]))
            chosen = {arguments[i + 1]};
        else
            qFatal("usage: bench_kill_saves [--mode in-place|copies|trash] [--trials N]");
    }
    // Made before runMode redirects TMPDIR; the modes get a folder each inside it, and it is
    // removed when main returns.
    QTemporaryDir root;
    bool passed = true;
    // runMode stands to the left of the &&, so the remaining modes still run after one has failed.
    for (const QString& mode : chosen)
        passed = runMode(mode, trials, root.filePath(mode)) && passed;
    return passed ? 0 : 1;
}
