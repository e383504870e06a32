// A stand-in for the application inside a release bundle: it runs the real updater model with the
// test's key and notes on CORVALEN_TEST_MARKER what happened, so a test can watch a bundle offer,
// download, install and relaunch into its next version.
#include "updater/updater_model.h"

#include "defaults/json_defaults_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {

void note(const QString& line)
{
    QFile marker(qEnvironmentVariable("CORVALEN_TEST_MARKER"));
    if (marker.open(QIODevice::Append))
        marker.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Corvalen");

    corvalen::UpdaterConfig config = corvalen::UpdaterConfig::standard();
    config.publicKey = qgetenv("CORVALEN_TEST_PUBLIC_KEY");
    config.bundleID = qEnvironmentVariable("CORVALEN_TEST_BUNDLE_ID");
    config.launchCheckDelayMs = 100;
    config.openUrl = [](const QUrl& url) { note("opened " + url.toLocalFile()); };
    corvalen::UpdaterModel updater(corvalen::JsonDefaultsStore::standard(), config);
    note("started " + updater.localVersion() + " from " + config.runningExecutable);

    using Kind = corvalen::UpdaterModel::Phase::Kind;
    QObject::connect(&updater, &corvalen::UpdaterModel::phaseChanged, [](const corvalen::UpdaterModel::Phase& phase) {
        if (phase.kind == Kind::failed || phase.kind == Kind::handOff || phase.kind == Kind::upToDate) {
            note("ended " + phase.message);
            QCoreApplication::exit(1);
        }
    });
    updater.autoCheckAtLaunch();
    // A copy with nothing to do leaves; one that is installing is ended by the updater.
    QTimer::singleShot(3000, [&updater] {
        if (updater.phase().kind == Kind::idle) {
            note("idle");
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    return QCoreApplication::exec();
}
