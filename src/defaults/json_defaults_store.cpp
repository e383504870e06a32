/*
 * Keeps the settings as one JSON object in memory and converts an entry to a typed QVariant only
 * when it is read. The constructor loads the file, storedValue decodes from the object, and
 * storeValue encodes into it and rewrites the whole file at once. When an unreadable file cannot
 * be moved away, m_unreadFileInPlace blocks writing until a later attempt moves it.
 */
#include "defaults/json_defaults_store.h"

#include "storage/file_system_error.h"
#include "storage/file_operations.h"
#include "storage/store_file.h"
#include "storage/store_write_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>

namespace corvalen {

namespace {

// Each entry is {"type": <name>, "value": <JSON value>}; data is stored as base64 text.
const QString typeKey = QStringLiteral("type");
const QString valueKey = QStringLiteral("value");
const QString textType = QStringLiteral("text");
const QString integerType = QStringLiteral("integer");
const QString doubleType = QStringLiteral("double");
const QString booleanType = QStringLiteral("boolean");
const QString dataType = QStringLiteral("data");
const QString dataListType = QStringLiteral("dataList");

std::optional<QByteArray> decodeData(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Aborting on a bad character makes damaged text read as absent; the lenient default would
    // skip it and return altered bytes.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QVariant decodeDataList(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    QByteArrayList list;
    for (const QJsonValue& item : value.toArray()) {
        const auto data = decodeData(item);
        // One bad item voids the whole list, so a caller never gets a shortened one. An empty
        // array is still a valid, empty list.
        if (!data)
            return {};
        list.append(*data);
    }
    return QVariant::fromValue(list);
}

bool isWholeNumber(const QJsonValue& value)
{
    // toInteger() gives 0 for a number that is no exact qint64: 7.0 compares 7 with 7 and passes,
    // 7.5 compares 7.5 with 0 and fails.
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

// The type name and the JSON value must agree, else the result is an invalid QVariant: "integer"
// with the text "7" reads as absent. An entry that is no object has an empty type name and matches
// nothing.
QVariant decode(const QJsonValue& entry)
{
    const QJsonObject object = entry.toObject();
    const QString type = object.value(typeKey).toString();
    const QJsonValue value = object.value(valueKey);
    if (type == textType && value.isString())
        return value.toString();
    if (type == integerType && isWholeNumber(value))
        return QVariant::fromValue(value.toInteger());
    // JSON does not tell 3 from 3.0, so the type name alone keeps a stored double from coming back
    // as an integer.
    if (type == doubleType && value.isDouble())
        return value.toDouble();
    if (type == booleanType && value.isBool())
        return value.toBool();
    if (type == dataType) {
        const auto data = decodeData(value);
        return data ? QVariant(*data) : QVariant();
    }
    if (type == dataListType)
        return decodeDataList(value);
    return {};
}

QJsonValue base64(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

QJsonObject encode(const QVariant& value)
{
    QJsonObject entry;
    switch (value.typeId()) {
    case QMetaType::QString:
        entry[typeKey] = textType;
        entry[valueKey] = value.toString();
        break;
    case QMetaType::LongLong:
        entry[typeKey] = integerType;
        entry[valueKey] = value.toLongLong();
        break;
    case QMetaType::Double:
        entry[typeKey] = doubleType;
        entry[valueKey] = value.toDouble();
        break;
    case QMetaType::Bool:
        entry[typeKey] = booleanType;
        entry[valueKey] = value.toBool();
        break;
    case QMetaType::QByteArray:
        entry[typeKey] = dataType;
        entry[valueKey] = base64(value.toByteArray());
        break;
    case QMetaType::QByteArrayList: {
        QJsonArray list;
        for (const QByteArray& data : value.value<QByteArrayList>())
            list.append(base64(data));
        entry[typeKey] = dataListType;
        entry[valueKey] = list;
        break;
    }
    // The entry stays empty, which storeValue takes as a removal. That covers the invalid
    // QVariant, but also types not listed above: a plain int is not LongLong and would remove the
    // key.
    default:
        break;
    }
    return entry;
}

} // namespace

JsonDefaultsStore::JsonDefaultsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

QString JsonDefaultsStore::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/defaults.json");
}

JsonDefaultsStore& JsonDefaultsStore::standard()
{
    static JsonDefaultsStore store(standardFilePath());
    return store;
}

QVariant JsonDefaultsStore::storedValue(const QString& key) const
{
    // Decoding a copy leaves m_entries as loaded, so an entry that does not decode goes back to
    // the file unchanged with the next write.
    return decode(m_entries.value(key));
}

void JsonDefaultsStore::storeValue(const QString& key, const QVariant& value)
{
    const QJsonObject entry = encode(value);
    if (entry.isEmpty())
        m_entries.remove(key);
    else
        m_entries.insert(key, entry);
    write();
}

void JsonDefaultsStore::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    QJsonParseError error{};
    const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll(), &error)
                                       : QJsonDocument();
    file.close();
    // A file that cannot be opened, is empty or holds a JSON array ends in the other branch too,
    // and the store then starts empty.
    if (document.isObject())
        m_entries = document.object();
    else
        m_unreadFileInPlace = moveAside() != 0;
}

int JsonDefaultsStore::moveAside() const
{
    try {
        FileOperations::moveAside(m_filePath, QStringLiteral("defaults-corrupt-"));
        return 0;
    } catch (const FileSystemError& error) {
        // ENOENT means the file has gone in the meantime, so nothing is left to protect and it
        // counts as moved.
        return error.errorNumber() == ENOENT ? 0 : error.errorNumber();
    }
}

// A failed write keeps the value in memory and the old file whole.
void JsonDefaultsStore::write()
{
    // Each write tries the move again. While it fails, the change stays in m_entries and is
    // reported; once it succeeds, the flag is cleared so that the store's own new file is not
    // moved aside next time.
    if (m_unreadFileInPlace) {
        if (const int error = moveAside()) {
            reportWriteFailure(StoreWriteError(m_filePath, error).message());
            return;
        }
        m_unreadFileInPlace = false;
    }
    // A StoreWriteError ends here, so a setter reports it through the handler and does not throw
    // it. Since all of m_entries is written each time, the next successful write also saves the
    // changes that failed before.
    try {
        StoreFile::write(m_filePath, QJsonDocument(m_entries).toJson(QJsonDocument::Indented), StoreFile::Folder::create);
    } catch (const StoreWriteError& error) {
        reportWriteFailure(error.message());
    }
}

} // namespace corvalen
