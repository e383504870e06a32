/*
 * Reads the environment switches that change where the updater looks and what it may do.
 */
#include "updater/updater_environment.h"

#include <QtGlobal>

namespace corvalen::UpdaterEnvironment {

namespace {

bool isOn(const char* name)
{
    // An unset variable reads as an empty text, so it is off, as are "true" and "01".
    return qEnvironmentVariable(name) == QStringLiteral("1");
}

} // namespace

QUrl appcastURL(const QUrl& builtIn)
{
    if (qEnvironmentVariableIsSet("CORVALEN_UPDATE_FEED")) {
        // Strict parsing makes a malformed address invalid, which falls back to the built-in one.
        const QUrl url(qEnvironmentVariable("CORVALEN_UPDATE_FEED"), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            return url;
    }
    return builtIn;
}

bool devOverride()
{
    return isOn("CORVALEN_UPDATE_DEV");
}

bool autoInstall()
{
    return isOn("CORVALEN_UPDATE_AUTOINSTALL");
}

bool devSwap()
{
    return isOn("CORVALEN_UPDATE_DEV_SWAP");
}

} // namespace corvalen::UpdaterEnvironment
