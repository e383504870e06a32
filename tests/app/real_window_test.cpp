// The application itself in a real X session: its own Xvfb and openbox, the built program with a
// fresh home, driven by xdotool's key and mouse events and checked in the files with ExifTool. An
// offscreen window is always active and never waits for a window manager; this one does both.

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"
#include "places/places_store.h"
#include "support/exiftool.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvalen::test {
namespace {

constexpr int prints = 30;
// Generous: the suite runs many programs at once.
constexpr int startMs = 30000;
constexpr int waitMs = 20000;

// 37 shares no factor with 360, so the 30 prints get 30 different hues: print 1 has 37, print 10
// has 370 % 360 = 10. Neighbours in the strip differ by about 122 in their summed channels, twice
// the tolerance in cardsShowingTheirPrint.
QColor printColor(int number)
{
    return QColor::fromHsv(number * 37 % 360, 230, 220);
}

// Two digits with a leading zero, 3 giving "print03", keep the order by name the same as the order
// by number. The strip's position p is therefore print p + 1.
QString stem(int number)
{
    return QStringLiteral("print%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Polls with the condition first, so one that already holds returns at once. The deadline is
// looked at only between calls: a slow condition can overrun it, and one that comes true during
// the last pause still counts.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = waitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // qWait runs the event loop, through which QProcess notices output and exits; a plain
        // sleep would leave startDisplay looking at a stale state.
        QTest::qWait(50);
    }
    return true;
}

// A window's pixels as xwd gives them.
class WindowShot {
public:
    // The header is 25 big-endian 32-bit words, 100 bytes. Shorter data, as from a failed grab,
    // leaves width and height 0, and pixel() then gives an invalid colour everywhere.
    explicit WindowShot(const QByteArray& xwd) : m_data(xwd)
    {
        if (m_data.size() < 100)
            return;
        for (int field = 0; field < 25; ++field)
            m_header[field] = qFromBigEndian<quint32>(m_data.constData() + 4 * field);
        // Word 0 is the header's whole length, window name included, and word 19 counts the
        // 12-byte colour entries after it. A header of 107 bytes with 256 entries puts the first
        // pixel at 107 + 3072 = 3179.
        m_pixels = int(m_header[0] + m_header[19] * 12);
    }

    int width() const { return int(m_header[4]); }
    int height() const { return int(m_header[5]); }

    QColor pixel(int x, int y) const
    {
        const int bytes = int(m_header[11]) / 8;
        // Word 12 is the length of a stored row, which may be padded beyond width times bytes, so
        // rows must be stepped by it and not by the width.
        const qsizetype at = m_pixels + qsizetype(y) * m_header[12] + qsizetype(x) * bytes;
        if (x < 0 || y < 0 || x >= width() || y >= height() || at + bytes > m_data.size())
            return QColor();
        quint32 value = 0;
        for (int byte = 0; byte < bytes; ++byte) {
            // Through quint8, or a byte above 127 would be sign-extended and fill the higher bits
            // of the value.
            const quint32 part = quint8(m_data[at + byte]);
            // Word 7 is the byte order, 0 meaning least significant first: the bytes 11 22 33 00
            // (hex) give 0x00332211 then, and 0x11223300 otherwise.
            value |= m_header[7] == 0 ? part << (8 * byte) : part << (8 * (bytes - 1 - byte));
        }
        return QColor(channel(value, m_header[14]), channel(value, m_header[15]), channel(value, m_header[16]));
    }

private:
    // Moves the masked bits down to bit 0: 0x00332211 with the mask 0x00FF0000 shifts by 16 and
    // gives 0x33, 51. Nothing is scaled, so the result spans 0 to 255 only for 8-bit masks, which
    // the 24-bit screen of startDisplay provides.
    static int channel(quint32 value, quint32 mask)
    {
        // A zero mask has no set bit for the loop below to stop at.
        if (mask == 0)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        return int((value & mask) >> shift);
    }

    QByteArray m_data;
    quint32 m_header[25] = {};
    int m_pixels = 0;
};

class RealWindowTest : public ::testing::Test {
protected:
    // An ASSERT in a helper leaves only that helper, but GoogleTest skips the test body once SetUp
    // has recorded a fatal failure. Without Xvfb the test is skipped; with it, any other missing
    // tool is a failure.
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed; scripts/install-deps installs it";
        for (const char* tool : {"openbox", "xdotool", "xwd", "xprop"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing";
        ASSERT_TRUE(root.isValid());
        startDisplay(xvfb);
        makeHome();
        makeFolder();
    }

    void TearDown() override
    {
        // Clients go before the server they are connected to. A pointer is still null when SetUp
        // skipped or failed early, because TearDown runs then too.
        for (QProcess* process : {app.get(), windowManager.get(), server.get()}) {
            if (!process || process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Xvfb picks a free display itself and tells its number.
    void startDisplay(const QString& xvfb)
    {
        server = std::make_unique<QProcess>();
        // Standard output carries only the display number, so the server's messages must not be
        // merged into it; they are kept for the failure text below.
        server->setProcessChannelMode(QProcess::SeparateChannels);
        server->start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        ASSERT_TRUE(server->waitForStarted(startMs)) << server->errorString().toStdString();
        // A whole line is needed, as half a number would name another display. The state check
        // ends the wait at once if the server dies, and the empty line read next then reports why.
        ASSERT_TRUE(waitFor([&] { return server->canReadLine() || server->state() == QProcess::NotRunning; }, startMs));
        const QByteArray number = server->readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start: " << server->readAllStandardError().toStdString();
        display = ":" + QString::fromLatin1(number);

        windowManager = std::make_unique<QProcess>();
        // xEnvironment copies `display`, so this and every tool must come after the number is
        // known.
        windowManager->setProcessEnvironment(xEnvironment());
        windowManager->start("openbox", {"--sm-disable"});
        ASSERT_TRUE(windowManager->waitForStarted(startMs));
        // A started process is not yet a working window manager. This root property appears once
        // openbox has taken over, and the active-window queries depend on such a manager.
        ASSERT_TRUE(waitFor([&] { return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); },
                            startMs))
            << "openbox did not come up";
    }

    QProcessEnvironment xEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing of the caller's own desktop: no portal dialog, theme or other display.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                                 "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "XAUTHORITY"})
            environment.remove(name);
        environment.insert("DISPLAY", display);
        return environment;
    }

    QString home() const { return root.filePath("home"); }
    QString scans() const { return root.filePath("scans"); }
    QString scan(int number) const { return QDir(scans()).filePath(stem(number) + "_a.jpg"); }

    void makeHome()
    {
        for (const char* folder : {"home/.config/Corvalen", "home/.local/share/Corvalen", "home/.cache", "run"})
            ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
        // The runtime folder has to be private to its owner: SingleInstance::standardFolder passes
        // over one that others may enter.
        QFile::setPermissions(root.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // No tiles from the network: the map stays blank at once.
        JsonDefaultsStore defaults(home() + "/.config/Corvalen/defaults.json");
        defaults.setString(Defaults::mapTileURL, "http://127.0.0.1:9/{z}/{x}/{y}.png");
        PlacesStore places(home() + "/.local/share/Corvalen/places.json");
        // The only saved place, hence the one that key "1" pins; the first test looks for its
        // latitude, 38.72, in the file.
        places.addPlace("Lisbon", GeoPoint(38.72, -9.14));
    }

    void makeFolder()
    {
        ASSERT_TRUE(QDir().mkpath(scans()));
        for (int number = 1; number <= prints; ++number) {
            QImage front(120, 80, QImage::Format_RGB32);
            front.fill(printColor(number));
            ASSERT_TRUE(front.save(scan(number), "JPG", 95));
            QImage back(120, 80, QImage::Format_RGB32);
            // White is far from every printColor, so a card drawn from a back would not count as
            // showing its print.
            back.fill(Qt::white);
            ASSERT_TRUE(back.save(QDir(scans()).filePath(stem(number) + "_b.jpg"), "JPG", 95));
        }
        // The third print's file already says 1999.
        QProcess stamp;
        // Without -overwrite_original ExifTool would leave a backup copy beside the scan. The
        // other prints stay undated, which the checks on prints 2 and 4 rely on.
        stamp.start("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=1999:06:15 00:00:00", scan(3)});
        ASSERT_TRUE(stamp.waitForFinished(waitMs) && stamp.exitCode() == 0);
    }

    // Also serves for a restart: home and runtime folder outlive the process, so the second run
    // finds the first one's session. Call quitApp before starting again.
    void startApp()
    {
        app = std::make_unique<QProcess>();
        QProcessEnvironment environment = xEnvironment();
        environment.insert("HOME", home());
        // HOME alone is not enough, since XDG variables inherited from the caller would take
        // precedence over it. The paths must match the folders of makeHome.
        environment.insert("XDG_CONFIG_HOME", home() + "/.config");
        environment.insert("XDG_DATA_HOME", home() + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home() + "/.cache");
        environment.insert("XDG_RUNTIME_DIR", root.filePath("run"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("CORVALEN_REVIEW_PROMPT_AT");
        app->setProcessEnvironment(environment);
        app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app->start(CORVALEN_EXECUTABLE, {});
        ASSERT_TRUE(app->waitForStarted(startMs));
        // Before any window exists both queries give an empty string and would compare equal,
        // hence the first check.
        ASSERT_TRUE(waitFor([&] { return !mainWindow().isEmpty() && activeWindow() == mainWindow(); }, startMs))
            << "the window did not become active";
    }

    void quitApp()
    {
        key("ctrl+q");
        ASSERT_TRUE(app->waitForFinished(waitMs));
    }

    // Blocks until the program ends. One that fails to start or runs past waitMs gives an empty
    // string, and the exit code is not looked at, so callers judge by the text or poll for the
    // effect.
    QString run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(xEnvironment());
        process.start(program, arguments);
        if (!process.waitForFinished(waitMs))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Looked up afresh on each call. The anchored pattern matches the window's title with or
    // without the folder open, but not the folder dialog, which belongs to the same process; of
    // several matches the first line is taken.
    QString mainWindow() const
    {
        return run("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(app->processId()),
                               "--name", "^(Corvalen|scans)$"}).section('\n', 0, 0);
    }
    QString activeWindow() const { return run("xdotool", {"getactivewindow"}); }
    QString activeTitle() const { return run("xdotool", {"getactivewindow", "getwindowname"}); }

    // Spaces separate successive strokes while "ctrl+q" is one chord. The events go to whichever
    // window has the focus, so callers first wait for the right one.
    void key(const QString& keys) const { run("xdotool", QStringList{"key", "--delay", "40"} + keys.split(' ')); }
    void type(const QString& text) const { run("xdotool", {"type", "--delay", "40", text}); }

    WindowShot shot() const
    {
        QProcess grab;
        grab.setProcessEnvironment(xEnvironment());
        grab.start("xwd", {"-silent", "-id", mainWindow()});
        grab.waitForFinished(waitMs);
        return WindowShot(grab.readAllStandardOutput());
    }

    // Clicks at a point of the main window.
    void click(int x, int y) const
    {
        // With --window the point is relative to the window, the same coordinates as in a
        // WindowShot, so a spot found there can be passed on unchanged.
        run("xdotool", {"mousemove", "--window", mainWindow(), QString::number(x), QString::number(y), "click", "1"});
    }

    // The print the application shows, as its session file says once the move is written.
    int shownIndex() const
    {
        QFile file(QDir(scans()).filePath(".corvalen-session.json"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // The index counts from 0: 1 means the second print. A missing, half-written or keyless
        // file gives -1, which a poll takes as not there yet.
        return QJsonDocument::fromJson(file.readAll()).object().value("currentIndex").toInt(-1);
    }

    // The middle of the first accent-coloured text in a band of the rail (x from its left edge), below
    // `top`: the saved places' header action, whose place moves with the panels above it.
    static QPoint accentTextInRail(const WindowShot& window, int left, int right, int top)
    {
        // The rail is taken as the rightmost 364 pixels: in a window 1200 wide it starts at 836,
        // and a band from 255 to 300 covers x 1091 to 1135.
        const int rail = window.width() - 364;
        int firstRow = -1;
        QPoint sum;
        int count = 0;
        for (int y = top; y < window.height() - 200; ++y) {
            // Only the first line of text counts, 15 rows from the first hit; accent colour
            // further down would drag the mean away from it.
            if (firstRow >= 0 && y > firstRow + 14)
                break;
            for (int x = rail + left; x < rail + right; ++x) {
                const QColor color = window.pixel(x, y);
                const int hue = color.hsvHue();
                if (hue >= 25 && hue <= 60 && color.hsvSaturationF() > 0.6 && color.valueF() < 0.8) {
                    if (firstRow < 0)
                        firstRow = y;
                    sum += QPoint(x, y);
                    ++count;
                }
            }
        }
        // The mean of all hits lies within the text's extent. A null point means no hit and must
        // be checked before clicking.
        return count == 0 ? QPoint() : sum / count;
    }

    QJsonObject tags(int number) const { return exifTool(scan(number)); }
    // Reads the file anew each time; a missing tag gives an empty string, so a poll with
    // startsWith simply goes on.
    QString dateIn(int number) const { return tags(number)["ExifIFD:DateTimeOriginal"].toString(); }

    // The filmstrip's cards in view that show their print rather than the flat placeholder.
    int cardsShowingTheirPrint(int* inView) const
    {
        const WindowShot window = shot();
        const int column = window.width() - 364 - 1;
        const int middle = window.height() - 30;
        int showing = 0;
        *inView = 0;
        for (int position = 0; position < prints; ++position) {
            // Cards repeat every 46 pixels with the first centre at 34. In a window 1200 wide the
            // column ends at 835: the card at position 16 has its centre at 770 and counts, the
            // next, at 816, would reach 836 and does not. The strip must stand at its beginning.
            const int x = 14 + position * 46 + 20;
            if (x + 20 > column)
                break;
            ++*inView;
            const QColor seen = window.pixel(x, middle);
            const QColor wanted = printColor(position + 1);
            // JPEG shifts the flat colour a little, so the summed difference of the channels may
            // be up to 59.
            const int distance = std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green())
                                 + std::abs(seen.blue() - wanted.blue());
            showing += distance < 60 ? 1 : 0;
        }
        return showing;
    }

    // Ctrl+O, the folder's path typed into the dialog, Return.
    void openScansWithTheDialog() const
    {
        key("ctrl+o");
        // Text typed before the dialog is active would land in the main window.
        ASSERT_TRUE(waitFor([&] { return activeTitle() == "Choose a folder of scanned photos."; }));
        type(scans());
        key("Return");
        // The path's completion list may take the first Return: the dialog then stays up.
        QElapsedTimer sinceReturn;
        sinceReturn.start();
        const bool opened = waitFor([&] {
            // Return is repeated only while the dialog still has the focus, at most about every
            // three seconds; in the main window the same key would save a print.
            if (sinceReturn.elapsed() > 3000 && activeTitle() == "Choose a folder of scanned photos.") {
                key("Return");
                sinceReturn.restart();
            }
            return activeWindow() == mainWindow() && activeTitle() == "scans";
        });
        ASSERT_TRUE(opened) << "the folder did not open";
    }

    void expectEveryCardInViewShowsItsPrint(const char* when) const
    {
        int inView = 0;
        // The count above 10 keeps a failed grab, 0 of 0 cards, from passing.
        const bool all = waitFor([&] { return cardsShowingTheirPrint(&inView) == inView && inView > 10; }, 10000);
        EXPECT_TRUE(all) << when << ": " << cardsShowingTheirPrint(&inView) << " of " << inView
                         << " cards in view show a thumbnail";
    }

    // Declared first and so destroyed last, after the process objects whose programs use the
    // folder.
    QTemporaryDir root;
    QString display;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> windowManager;
    std::unique_ptr<QProcess> app;
};

TEST_F(RealWindowTest, AFolderIsDatedWithTheKeyboardAndBrowsingLeavesTheDatesAlone)
{
    startApp();
    ASSERT_NO_FATAL_FAILURE(openScansWithTheDialog());
    // At once, as a user does: the Year field must already have the focus.
    type("1972");
    // A year alone becomes the middle of that year, 1972:06:15. Return saves the print and moves
    // on, so the session's index then goes to 1.
    key("Return");
    ASSERT_TRUE(waitFor([&] { return dateIn(1).startsWith("1972:06:15"); })) << dateIn(1).toStdString();
    expectEveryCardInViewShowsItsPrint("after the folder opened");
    ASSERT_TRUE(waitFor([&] { return shownIndex() == 1; }));

    // Let go of the fields, browse there and back, and pin saved place 1: only the place changes.
    struct Step {
        const char* keys;
        const char* what;
    };
    // The index goes from 1 to 2, 3 and back to 2, where Return saves and moves on to 3. Escape
    // has to come first: with the focus in a field, "1" would be typed as text instead of pinning
    // the place.
    for (const Step& step : {Step{"Escape", "release the focus"}, Step{"Right", "to the third print"},
                             Step{"Right", "to the fourth"}, Step{"Left", "back to the third"},
                             Step{"1", "saved place 1"}, Step{"Return", "save the third"}}) {
        SCOPED_TRACE(step.what);
        key(step.keys);
    }
    ASSERT_TRUE(waitFor([&] { return tags(3).contains("GPS:GPSLatitude"); })) << "the third print was not saved";
    EXPECT_NEAR(tags(3)["GPS:GPSLatitude"].toDouble(), 38.72, 1e-4);
    EXPECT_TRUE(dateIn(3).startsWith("1999:06:15")) << "the file's year stayed: " << dateIn(3).toStdString();
    EXPECT_FALSE(tags(2).contains("ExifIFD:DateTimeOriginal")) << "the second print was only passed";
    EXPECT_FALSE(tags(4).contains("GPS:GPSLatitude")) << "the fourth print was only passed";
    ASSERT_TRUE(waitFor([&] { return shownIndex() == 3; }));

    // On the fourth print now: pin place 1, name it from the keyboard; Return saves nothing.
    key("Escape");
    key("1");
    // Tall enough that the rail shows its saved places without scrolling.
    run("xdotool", {"windowsize", mainWindow(), "1200", "940"});
    ASSERT_TRUE(waitFor([&] { return shot().height() == 940; }));
    // The window can have its new size before the application has laid out and redrawn its
    // contents.
    QTest::qWait(300);
    const QPoint saveThisPlace = accentTextInRail(shot(), 255, 300, 450);
    ASSERT_FALSE(saveThisPlace.isNull()) << "no \"Save this place\" in the rail";
    click(saveThisPlace.x(), saveThisPlace.y());
    type("Home");
    key("Return");
    const QString placesFile = home() + "/.local/share/Corvalen/places.json";
    EXPECT_TRUE(waitFor([&] {
        QFile file(placesFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"Home\"");
    })) << "the place was not named";
    QTest::qWait(1500); // a save, were one started, writes well within this
    EXPECT_FALSE(tags(4).contains("GPS:GPSLatitude")) << "Return in the naming field saved the print";

    // Started again, the folder reopens on the fourth print with the focus in Year.
    quitApp();
    startApp();
    ASSERT_TRUE(waitFor([&] { return activeTitle() == "scans"; }));
    type("1985");
    key("Return");
    // Only the fourth print with the focus in Year gives this result, so one date proves both.
    EXPECT_TRUE(waitFor([&] { return dateIn(4).startsWith("1985:06:15"); })) << dateIn(4).toStdString();
    expectEveryCardInViewShowsItsPrint("after the folder reopened");
}

// The folder's prefetch may decode the thumbnails before the strip asks: they must be drawn all the same.
TEST_F(RealWindowTest, AFreshFolderShowsTheThumbnailsInViewWithoutAScrollOrASave)
{
    startApp();
    ASSERT_NO_FATAL_FAILURE(openScansWithTheDialog());
    // No key is sent once the folder is open, so the cards have to be painted unprompted.
    expectEveryCardInViewShowsItsPrint("after the folder opened, before any save");
}

} // namespace
} // namespace corvalen::test
