#pragma once

#include <QProcess>
#include <QString>

#include <sys/types.h>

namespace corvalen::test {

// Whether the user can run the program at `path`: a build under a home only root may enter cannot be
// run again as an unprivileged user, and the tests that do so skip.
inline bool userCanRun(uid_t uid, gid_t gid, const QString& path)
{
    QProcess check;
    check.start("/usr/bin/setpriv", {"--reuid=" + QString::number(uid), "--regid=" + QString::number(gid),
                                     "--clear-groups", "/usr/bin/test", "-x", path});
    return check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

} // namespace corvalen::test
