/*
 * Finds a function in a shared library by trying each plugin folder in order, beside the
 * executable first.
 */
#include "storage/plugin_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace corvalen {

namespace {

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath needs an application object; without one, the link to the running program
    // is resolved and its last part cut off: "/usr/bin/app" gives "/usr/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

} // namespace

QStringList PluginModule::folders()
{
    const QDir folder(executableFolder());
    return {folder.path(), QDir::cleanPath(folder.filePath(QStringLiteral("../lib/corvalen")))};
}

void* PluginModule::resolve(const QString& module, const char* symbol)
{
    for (const QString& folder : folders()) {
        const QString path = folder + u'/' + QStringLiteral("lib%1.so").arg(module);
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: the libraries behind it keep threads and static state.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // A library that does not load or lacks the symbol is passed over, and the next folder
        // gets its turn.
        if (void* address = reinterpret_cast<void*>(library.resolve(symbol)))
            return address;
    }
    return nullptr;
}

} // namespace corvalen
