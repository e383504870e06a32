#include "model/action_runner.h"

#include <QException>

namespace corvalen {

// Our own errors carry the fixed texts and the system's descriptions; the future machinery may wrap a
// foreign exception once.
QString ActionRunner::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return describe(wrapped.exception());
        return QStringLiteral("An unknown error occurred.");
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

void ActionRunner::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

} // namespace corvalen
