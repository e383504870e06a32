// Renders every registered screen, light and dark, to PNG files named after what they show.

#include "screenshot_registry.h"

#include "imaging/ocr_store.h"
#include "theme/theme.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace corvalen::screenshots {
namespace {

// The registrars run while static objects are being set up, in no fixed order between source
// files. A static inside a function is made on first use, so the map exists for whichever comes
// first. Being a map, it also renders the screens in order of name.
std::map<QString, ScreenshotFactory>& registry()
{
    static std::map<QString, ScreenshotFactory> screens;
    return screens;
}

// Set by render before the factory runs; ScreenshotContext::dark() reads it, so a factory can tell
// which pass it is in.
bool g_dark = false;

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e), base(0x2a, 0x2a, 0x2a), text(0xec, 0xec, 0xec);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x0a, 0x84, 0xff));
    // The disabled colours come last: setColor without a group writes all groups and would
    // overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
    return palette;
}

QPalette lightPalette()
{
    // Starts from the style's own palette and not the application's, which still holds the dark
    // colours of the screen rendered before.
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x7a, 0xff));
    palette.setColor(QPalette::Link, QColor(0x00, 0x7a, 0xff));
    return palette;
}

// The widget with the sheets and alerts it shows drawn over it, as a person sees them: centred, at
// the top edge of the window.
QPixmap withSheets(QWidget& widget)
{
    QPixmap picture = widget.grab();
    QPainter painter(&picture);
    for (QDialog* sheet : widget.findChildren<QDialog*>()) {
        // A dialog embedded as a plain child is already in the grab of the widget; only visible
        // dialogs that are windows need drawing.
        if (!sheet->isVisible() || !sheet->isWindow())
            continue;
        const QPixmap face = sheet->grab();
        // Both widths are divided by their ratio to get logical units. A picture 1400 pixels wide
        // at ratio 2 is 700, a sheet of 800 is 400, so x is (700 - 400) / 2 = 150.
        const int x = (picture.width() / picture.devicePixelRatio() - face.width() / face.devicePixelRatio()) / 2;
        // The shade is drawn once per sheet, so a second sheet also dims the first.
        painter.fillRect(QRect(0, 0, widget.width(), widget.height()), QColor(0, 0, 0, 40));
        painter.drawPixmap(QPoint(x, 28), face);
    }
    return picture;
}

// The flag and the palette are set before the factory runs, so that widgets are built in the right
// colours. The scratch folder is declared before the widget and therefore outlives it, and each
// pass gets a new one. Returns false when the factory gives nothing or the file can't be saved.
bool render(const QString& name, const ScreenshotFactory& make, bool dark, const QString& outFolder)
{
    g_dark = dark;
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    QTemporaryDir scratch;
    ScreenshotContext context(scratch.path());
    std::unique_ptr<QWidget> widget = make(context);
    if (!widget) {
        std::fprintf(stderr, "screenshot %s: nothing to show\n", qPrintable(name));
        return false;
    }
    QWidget* subject = context.subject() ? context.subject() : widget.get();
    subject->show();
    context.settle();
    const QString path = outFolder + "/" + name + (dark ? "-dark" : "-light") + ".png";
    const bool saved = withSheets(*subject).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

} // namespace

bool ScreenshotContext::dark() const { return g_dark; }

// The condition is tested before any event is processed, so one that already holds returns true at
// once. The time is checked only between passes, so a slow condition or event handler can run past
// the limit.
bool ScreenshotContext::waitUntil(const std::function<bool()>& condition, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Uses up the whole time even when nothing is queued; zero or less returns at once.
void ScreenshotContext::settle(int ms) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs before main, so there is no QApplication yet and the factory is only stored. emplace keeps
// the first entry when a name is used twice.
ScreenshotRegistrar::ScreenshotRegistrar(const char* name, ScreenshotFactory factory)
{
    registry().emplace(QString::fromUtf8(name), std::move(factory));
}

} // namespace corvalen::screenshots

// The arguments are the output folder, a part of the names to render and "2x". They go by
// position, so doubling every screen takes an empty second argument. The environment is set before
// QApplication is made, because the platform plugin is chosen there.
int main(int argc, char** argv)
{
    using namespace corvalen::screenshots;
    // A third argument "2x" draws at twice the pixels, on a screen 1440 pixels tall (720 logical), and names the
    // pictures so.
    const bool doubled = argc > 3 && QByteArray(argv[3]) == "2x";
    // Keep the pictures away from the user's own settings, places and caches.
    QTemporaryDir home;
    // A platform already named in the environment is kept, and then the screen sizes below don't
    // apply.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A desktop's screen, not the offscreen default of 800 by 600, which windows are fitted to.
        QFile screens(home.filePath("screens.json"));
        if (screens.open(QIODevice::WriteOnly)) {
            screens.write(doubled ? R"({"screens":[{"name":"shots","x":0,"y":0,"width":1280,"height":720,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})"
                                  : R"({"screens":[{"name":"shots","x":0,"y":0,"width":1920,"height":1200,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
            // Closed before its name is passed on, so that the whole text is on disk when the
            // plugin reads it.
            screens.close();
            qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toUtf8());
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + "/" + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        // Qt warns about a runtime directory that others can access, so the folders are limited to
        // their owner.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toUtf8());
    }
    qputenv("CORVALEN_REDUCE_MOTION", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvalen");
    // Must come before the first render, since lightPalette asks the current style for its
    // colours.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    corvalen::Theme::useUnhintedText();
    corvalen::Theme::useControlFonts();

    const QString outFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outFolder);
    int failures = 0;
    for (const auto& [name, make] : registry()) {
        // Any part of a name matches, with case: "place-picker" also renders
        // place-picker-nothing-found and place-picker-results. A filter that matches nothing
        // renders nothing and still exits with 0.
        if (!only.isEmpty() && !name.contains(only))
            continue;
        // Failures are counted per picture, so one screen can add two. With "2x" the name becomes,
        // for example, place-picker-2x-light.png.
        for (bool dark : {false, true})
            failures += render(doubled ? name + "-2x" : name, make, dark, outFolder) ? 0 : 1;
    }
    // A back's text read may still be under way; it must not run on through the exit.
    corvalen::OcrStore::finishReads();
    return failures == 0 ? 0 : 1;
}
