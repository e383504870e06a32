/*
 * Parses a tab-separated manifest into an identifier, a version and a map from relative path to
 * file or link entry. read() loads the text from the bundle's folder and hands it to parse(),
 * which gives up at the first line it cannot accept, so a caller gets a complete manifest or none.
 */
#include "updater/bundle_manifest.h"

#include <QFile>

namespace corvalen {

namespace {

// Accepts "bin/app"; refuses "/bin", "a//b", "a/" and "../x", since an empty step counts as bad
// too.
bool isCleanRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    for (const QString& step : path.split(u'/'))
        if (step.isEmpty() || step == u"." || step == u"..")
            return false;
    return true;
}

// Lower case only. An empty text passes, so the caller checks the length itself.
bool isHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<BundleManifest::Entry> parseEntry(const QList<QByteArray>& fields)
{
    BundleManifest::Entry entry;
    if (fields[0] == "file" && fields.size() == 4) {
        bool ok = false;
        entry.sha256 = fields[1];
        // The mode is octal text: "755" becomes 493.
        entry.mode = fields[2].toInt(&ok, 8);
        if (!ok || entry.sha256.size() != 64 || !isHex(entry.sha256) || entry.mode < 0 || entry.mode > 07777)
            return std::nullopt;
        return entry;
    }
    if (fields[0] == "link" && fields.size() == 3 && !fields[1].isEmpty()) {
        entry.isLink = true;
        entry.linkTarget = QString::fromUtf8(fields[1]);
        return entry;
    }
    return std::nullopt;
}

} // namespace

std::optional<BundleManifest> BundleManifest::parse(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // takeFirst() also removes the header line, so the loop below starts after it.
    if (lines.size() < 3 || lines.takeFirst() != "corvalen-manifest\t1")
        return std::nullopt;
    // A closing newline leaves one empty piece. A second blank line is not forgiven and fails as
    // an entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    BundleManifest manifest;
    bool hasIdentifier = false;
    bool hasVersion = false;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // A repeated identifier or version falls through to parseEntry(), which refuses it.
        if (fields.size() == 2 && fields[0] == "identifier" && !hasIdentifier) {
            manifest.m_identifier = QString::fromUtf8(fields[1]);
            hasIdentifier = true;
            continue;
        }
        if (fields.size() == 2 && fields[0] == "version" && !hasVersion) {
            manifest.m_version = QString::fromUtf8(fields[1]);
            hasVersion = true;
            continue;
        }
        const std::optional<Entry> entry = parseEntry(fields);
        // The path comes last in both forms, and split() yields at least one field, so last() has
        // something to return.
        const QString path = QString::fromUtf8(fields.last());
        // Duplicates are refused rather than overwritten, and the manifest may not list itself or
        // its signature file.
        if (!entry || !isCleanRelativePath(path) || manifest.m_entries.contains(path)
            || path == fileName || path == signatureFileName)
            return std::nullopt;
        manifest.m_entries.insert(path, *entry);
    }
    if (!hasIdentifier || !hasVersion)
        return std::nullopt;
    return manifest;
}

std::optional<BundleManifest> BundleManifest::read(const QString& bundlePath)
{
    QFile file(bundlePath + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

} // namespace corvalen
