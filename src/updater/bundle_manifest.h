#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace corvalen {

// The MANIFEST of a release bundle folder: its identifier, its version and every other item of the
// folder. One record a line, fields separated by tabs, paths relative to the folder:
//
//     corvalen-manifest	1
//     identifier	com.veltrane.corvalen
//     version	1.4.2
//     file	<sha-256 in lower-case hex>	<mode in octal>	bin/corvalen
//     link	<target as stored>	lib/libfoo.so
class BundleManifest {
public:
    struct Entry {
        bool isLink = false;
        QByteArray sha256; // files: lower-case hex
        int mode = 0;      // files: permission bits
        QString linkTarget; // links

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static inline const QString fileName = QStringLiteral("MANIFEST");
    static inline const QString signatureFileName = QStringLiteral("MANIFEST.minisig");

    // Nothing for text that is not a manifest, or that lists a path that is absolute, has a "." or ".."
    // step, or appears twice.
    static std::optional<BundleManifest> parse(const QByteArray& text);
    // The MANIFEST inside the folder, when it is readable and parses.
    static std::optional<BundleManifest> read(const QString& bundlePath);

    const QString& identifier() const { return m_identifier; }
    const QString& version() const { return m_version; }
    const QMap<QString, Entry>& entries() const { return m_entries; }

private:
    QString m_identifier;
    QString m_version;
    QMap<QString, Entry> m_entries;
};

} // namespace corvalen
