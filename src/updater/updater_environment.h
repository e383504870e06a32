#pragma once

#include <QUrl>

// The updater's environment variables, looked up anew at each use. A switch is on only when its value
// is exactly "1".
namespace corvalen::UpdaterEnvironment {

// "CORVALEN_UPDATE_FEED" when it parses as a URL (no scheme enforced), else the built-in address.
QUrl appcastURL(const QUrl& builtIn);
// "CORVALEN_UPDATE_DEV": the launch check runs for copies not signed by the maker.
bool devOverride();
// "CORVALEN_UPDATE_AUTOINSTALL": with devOverride, an offered update installs at once.
bool autoInstall();
// "CORVALEN_UPDATE_DEV_SWAP": a copy not signed by the maker may still be replaced in place.
bool devSwap();

} // namespace corvalen::UpdaterEnvironment
