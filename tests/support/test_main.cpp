#include <QDir>
#include <QFile>
#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cstdlib>

namespace {

// Points every per-user location inside one temporary folder, so a test never touches the user's
// settings, places, Trash or photos. Set before QApplication so Qt reads the new values.
void isolateUserFolders(const QString& root)
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString path = root + "/" + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toUtf8());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid())
        return EXIT_FAILURE;
    isolateUserFolders(root.path());

    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvalen");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
