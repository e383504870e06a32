#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvalen {

// The update feed's one record: the offered version and where its release archive lies.
struct UpdateManifest {
    QString version;
    QUrl url;
    std::optional<qint64> sizeBytes;
    std::optional<QString> minSystemVersion;
    std::optional<QString> notes;
    std::optional<QString> publishedAt;

    // Unknown keys are ignored; a missing required key, a value of the wrong JSON type or a "url"
    // that is not a valid URL gives nothing.
    static std::optional<UpdateManifest> fromJson(const QJsonObject& object);
    // Absent optional fields are left out.
    QJsonObject toJson() const;

    friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

} // namespace corvalen
