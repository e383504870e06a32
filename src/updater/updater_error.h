/*
 * Gives each updater failure a factory function, so that throwing code names the failure and
 * supplies at most a detail. The constructor is private, which keeps the message, the kind and the
 * detail in agreement.
 */
#pragma once

#include "values/user_error.h"

#include <QString>

namespace corvalen {

// The updater's failures, each with its fixed message (and the detail that follows it).
class UpdaterError : public UserError {
public:
    // A new kind needs a factory below and a case in describe(), or its message would be empty.
    enum class Kind { downloadFailed, mountFailed, signatureRejected, swapFailed, badAppcast, appNotFoundInDMG };

    static UpdaterError downloadFailed(const QString& detail) { return {Kind::downloadFailed, detail}; }
    static UpdaterError mountFailed(const QString& detail) { return {Kind::mountFailed, detail}; }
    static UpdaterError signatureRejected(const QString& detail) { return {Kind::signatureRejected, detail}; }
    static UpdaterError swapFailed(const QString& detail) { return {Kind::swapFailed, detail}; }
    static UpdaterError badAppcast() { return {Kind::badAppcast, {}}; }
    static UpdaterError appNotFoundInDMG() { return {Kind::appNotFoundInDMG, {}}; }

    // Lets a handler branch on the failure without reading its message.
    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

private:
    UpdaterError(Kind kind, const QString& detail);
    static QString describe(Kind kind, const QString& detail);

    Kind m_kind;
    QString m_detail;
};

} // namespace corvalen
