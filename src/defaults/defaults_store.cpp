/*
 * Turns typed reads and writes into calls on two virtual functions that a subclass supplies. Each
 * read goes through object(), where a valid stored value hides the registered default even when
 * its type is wrong: with the text "7" stored over a default of 7, integer() gives nothing. Each
 * setter, like remove(), ends in storeValue().
 */
#include "defaults/defaults_store.h"

namespace corvalen {

namespace {

// Counts booleans as numbers but not QMetaType::Int, so a default registered from a plain int
// reads as absent through the typed getters; it has to be a qint64.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QVariant DefaultsStore::object(const QString& key) const
{
    const QVariant stored = storedValue(key);
    return stored.isValid() ? stored : m_registered.value(key);
}

void DefaultsStore::registerDefaults(const QVariantHash& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

std::optional<QString> DefaultsStore::string(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Must come before the isNumber() branch, which also accepts booleans: QVariant would turn
    // true into "true", not "1".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumber(value))
        return value.toString();
    return std::nullopt;
}

std::optional<qint64> DefaultsStore::integer(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toLongLong();
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QByteArrayList DefaultsStore::dataList(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArrayList)
        return {};
    return value.value<QByteArrayList>();
}

bool DefaultsStore::boolean(const QString& key) const
{
    const QVariant value = object(key);
    // 0.5 and -1 read as true, while the text "1" reads as false.
    return isNumber(value) && value.toDouble() != 0;
}

double DefaultsStore::real(const QString& key) const
{
    const QVariant value = object(key);
    return isNumber(value) ? value.toDouble() : 0;
}

void DefaultsStore::setString(const QString& key, const QString& value)
{
    storeValue(key, value);
}

void DefaultsStore::setInteger(const QString& key, qint64 value)
{
    storeValue(key, QVariant::fromValue(value));
}

void DefaultsStore::setReal(const QString& key, double value)
{
    storeValue(key, value);
}

void DefaultsStore::setBoolean(const QString& key, bool value)
{
    storeValue(key, value);
}

void DefaultsStore::setData(const QString& key, const QByteArray& value)
{
    storeValue(key, value);
}

void DefaultsStore::setDataList(const QString& key, const QByteArrayList& value)
{
    storeValue(key, QVariant::fromValue(value));
}

void DefaultsStore::remove(const QString& key)
{
    // An invalid value asks for removal, after which a registered default shows through again.
    storeValue(key, QVariant());
}

} // namespace corvalen
