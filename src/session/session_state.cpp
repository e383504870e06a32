/*
 * Looks up and replaces the entries of a review pass and converts the whole pass to and from JSON.
 * Entries are encoded and decoded by SessionEntry, and one failure there stops the whole
 * conversion, so no partial state comes out.
 */
#include "session/session_state.h"

namespace corvalen {

namespace {

const QString versionKey = QStringLiteral("version");
const QString currentIndexKey = QStringLiteral("currentIndex");
const QString entriesKey = QStringLiteral("entries");

// A JSON number that is a whole number within qint64.
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // toInteger() gives 0 for a number it cannot represent exactly, so 2.5 becomes 0 and fails the
    // comparison, while 3.0 gives 3 and passes.
    const qint64 whole = value.toInteger();
    if (number != double(whole))
        return std::nullopt;
    return whole;
}

} // namespace

std::optional<SessionEntry> SessionState::entry(const PhotoPair& pair) const
{
    const auto found = entries.constFind(pair.displayName());
    if (found == entries.constEnd())
        return std::nullopt;
    // This is a copy; a change to it is kept only through set().
    return *found;
}

void SessionState::set(const SessionEntry& entry, const PhotoPair& pair)
{
    entries.insert(pair.displayName(), entry);
}

QJsonObject SessionState::toJson() const
{
    QJsonObject coded;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        coded.insert(it.key(), it.value().toJson());
    return {{versionKey, version}, {currentIndexKey, currentIndex}, {entriesKey, coded}};
}

std::optional<SessionState> SessionState::fromJson(const QJsonValue& value)
{
    // toObject() gives an empty object for any other kind of value, so these lookups can run
    // before the kind is tested.
    const QJsonObject object = value.toObject();
    const auto version = integer(object.value(versionKey));
    const auto currentIndex = integer(object.value(currentIndexKey));
    const QJsonValue coded = object.value(entriesKey);
    if (!value.isObject() || !version || !currentIndex || !coded.isObject())
        return std::nullopt;
    // The index is taken as read, negative or past the end of the queue included; the caller must
    // check its range.
    SessionState state{*version, *currentIndex, {}};
    const QJsonObject codedEntries = coded.toObject();
    for (auto it = codedEntries.begin(); it != codedEntries.end(); ++it) {
        const auto entry = SessionEntry::fromJson(it.value());
        if (!entry)
            return std::nullopt;
        state.entries.insert(it.key(), *entry);
    }
    return state;
}

} // namespace corvalen
