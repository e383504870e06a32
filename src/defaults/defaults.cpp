/*
 * Turns stored settings into usable values, replacing what is missing or unreadable with a
 * default. Most readers take one key and fall back in a single step. Recent dates try the JSON
 * list first and then the older pair of keys, while the map address is checked as a URL before it
 * is accepted.
 */
#include "defaults/defaults.h"

#include <QJsonDocument>
#include <QUrl>

namespace corvalen::Defaults {

namespace {

std::optional<QList<RecentDate>> decodedRecentDates(const DefaultsStore& store)
{
    const auto data = store.data(recentDates);
    if (!data)
        return std::nullopt;
    // Malformed JSON gives a null document, which is not an array, so this one check covers both
    // cases.
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray())
        return std::nullopt;
    const auto dates = RecentDate::fromJson(document.array());
    if (!dates)
        return std::nullopt;
    return dates->mid(0, RecentDate::maximum);
}

QList<RecentDate> olderRecentDate(const DefaultsStore& store)
{
    const auto dateText = store.string(lastDate);
    const auto date = dateText ? PartialDate::parse(*dateText) : std::nullopt;
    if (!date)
        return {};
    const auto timeText = store.string(lastTime);
    // A missing or unparsable time still yields an entry, with the date alone; without a date
    // there is none.
    return {RecentDate{*date, timeText ? TimeOfDay::parse(*timeText) : std::nullopt}};
}

} // namespace

WriteMode readWriteMode(const DefaultsStore& store)
{
    const auto text = store.string(writeMode);
    // Missing text and text that names no mode both end as inPlace.
    return text ? writeModeFromRawValue(*text).value_or(WriteMode::inPlace) : WriteMode::inPlace;
}

QString readFrontSuffix(const DefaultsStore& store)
{
    return store.string(frontSuffix).value_or(defaultFrontSuffix);
}

QString readBackSuffix(const DefaultsStore& store)
{
    return store.string(backSuffix).value_or(defaultBackSuffix);
}

qint64 readUnknownMonth(const DefaultsStore& store)
{
    return store.integer(unknownMonth).value_or(defaultUnknownMonth);
}

qint64 readUnknownDay(const DefaultsStore& store)
{
    return store.integer(unknownDay).value_or(defaultUnknownDay);
}

QList<RecentDate> readRecentDates(const DefaultsStore& store)
{
    // A list that decodes wins even when empty; the older keys count only when decoding fails.
    if (auto dates = decodedRecentDates(store))
        return *dates;
    return olderRecentDate(store);
}

QString readMapTileURL(const DefaultsStore& store)
{
    const QString stored = store.string(mapTileURL).value_or(QString());
    // Strict parsing rejects braces, so a copy is checked with zeros filled in: {z}/{x}/{y}.png
    // becomes 0/0/0.png. The stored text keeps its placeholders for the checks below and for the
    // caller.
    QString firstTile = stored;
    for (const char* placeholder : {"{z}", "{x}", "{y}"})
        firstTile.replace(QLatin1String(placeholder), QLatin1String("0"));
    const QUrl url(firstTile, QUrl::StrictMode);
    const bool usable = url.isValid() && !url.host().isEmpty() && (url.scheme() == u"https" || url.scheme() == u"http")
                        && stored.contains(u"{z}") && stored.contains(u"{x}") && stored.contains(u"{y}");
    return usable ? stored : defaultMapTileURL;
}

void storeRecentDates(DefaultsStore& store, const QList<RecentDate>& dates)
{
    // Nothing is trimmed here; the limit on entries is applied when reading.
    store.setData(recentDates, QJsonDocument(RecentDate::toJson(dates)).toJson(QJsonDocument::Compact));
}

} // namespace corvalen::Defaults
