#pragma once

#include <QString>

#include <stdexcept>

namespace corvalen {

// Base of the small error classes whose fixed English message is shown to the user as it is.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace corvalen
