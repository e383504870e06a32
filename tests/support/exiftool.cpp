/*
 * Runs the exiftool program on files and hands their tags to the tests as JSON objects, so that
 * written metadata is read back by an independent program. Trouble with the run is recorded as a
 * test failure, and the caller still gets a list of the expected length.
 */
#include "support/exiftool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace corvalen::test {

QJsonObject exifTool(const QString& filePath, const QStringList& extraArguments)
{
    return exifTool(QStringList{filePath}, extraArguments).value(0);
}

QList<QJsonObject> exifTool(const QStringList& filePaths, const QStringList& extraArguments)
{
    // One empty object per path from the start, so results match filePaths by position and a file
    // without output stays empty.
    QList<QJsonObject> results(filePaths.size());
    QProcess process;
    process.start(QStringLiteral("exiftool"),
                  QStringList{QStringLiteral("-j"), QStringLiteral("-G1"), QStringLiteral("-n"),
                              QStringLiteral("-charset"), QStringLiteral("filename=utf8")}
                      + extraArguments + filePaths);
    // Also false when the program could not be started, not just after the two minutes.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "exiftool did not finish: " << process.errorString().toStdString();
        process.kill();
        return results;
    }
    // ExifTool exits with 1 when a file has an error; the JSON still says which.
    const QJsonDocument json = QJsonDocument::fromJson(process.readAllStandardOutput());
    if (!json.isArray()) {
        ADD_FAILURE() << "exiftool gave no JSON: " << process.readAllStandardError().toStdString();
        return results;
    }
    for (const QJsonValue& value : json.array()) {
        const QJsonObject object = value.toObject();
        // The path must come back exactly as it was passed. A path given twice fills only its
        // first place.
        const qsizetype index = filePaths.indexOf(object.value(QStringLiteral("SourceFile")).toString());
        if (index >= 0)
            results[index] = object;
    }
    return results;
}

QJsonObject metadataOnly(const QJsonObject& tags)
{
    QJsonObject kept;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        // With -G1 keys look like "IFD0:Make"; the part before the first colon is the group.
        // "IFD0:Make" is kept, "System:FileSize" is dropped.
        const QString group = it.key().section(u':', 0, 0);
        if (it.key() != QLatin1String("SourceFile") && group != QLatin1String("ExifTool")
            && group != QLatin1String("System") && group != QLatin1String("File")
            && group != QLatin1String("Composite"))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace corvalen::test
