/*
 * Keeps two lists in memory and mirrors them to one JSON file. A change edits a copy of a list,
 * hands it to setPlaces or setHistory, which store it and emit the signal, and then calls save, so
 * the signal goes out before the file is written. reload and save share m_unreadFileInPlace:
 * reload sets it when a bad file could not be moved away, and save retries that move before it
 * writes.
 */
#include "places/places_store.h"

#include "storage/file_system_error.h"
#include "places/places_file.h"
#include "storage/file_operations.h"
#include "storage/store_file.h"
#include "storage/store_write_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace corvalen {

PlacesStore::PlacesStore(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    // The signals emitted by this call reach nobody, as no one can connect before construction
    // ends; the first contents are read through places() and history().
    reload();
}

QString PlacesStore::defaultFilePath()
{
    QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        dataFolder = QDir::homePath() + QStringLiteral("/.local/share");
    QDir().mkpath(dataFolder);
    return dataFolder + u'/' + folderName + u'/' + filename;
}

void PlacesStore::reload()
{
    QFile file(m_filePath);
    std::optional<PlacesFile> contents;
    // A file that opens is decoded and a missing one counts as empty contents. One that exists but
    // will not open leaves contents unset, just as a failed decode does.
    if (file.open(QIODevice::ReadOnly)) {
        contents = PlacesFile::decode(file.readAll());
        file.close();
    } else if (!file.exists()) {
        contents = PlacesFile{};
    }
    // A file that is there but cannot be read would be replaced by the next save: move it aside too.
    m_unreadFileInPlace = false;
    if (!contents) {
        m_unreadFileInPlace = quarantine() != 0;
        contents = PlacesFile{};
    }
    setPlaces(std::move(contents->places));
    // The newest entries come first, so cutting a longer list to 50 drops the oldest.
    setHistory(contents->history.first(std::min(contents->history.size(), historyLimit)));
}

int PlacesStore::quarantine()
{
    try {
        FileOperations::moveAside(m_filePath, QStringLiteral("places-corrupt-"));
        return 0;
    } catch (const FileSystemError& error) {
        // ENOENT means the file has vanished: nothing is left to protect and the path is free for
        // writing.
        return error.errorNumber() == ENOENT ? 0 : error.errorNumber();
    }
}

void PlacesStore::save()
{
    PlacesFile contents;
    contents.places = m_places;
    contents.history = m_history;
    // The move may work now though it failed in reload. If it fails again, nothing is written and
    // the flag stays set, so the next save tries once more.
    if (m_unreadFileInPlace) {
        if (const int error = quarantine()) {
            Q_EMIT writeFailed(StoreWriteError(m_filePath, error).message());
            return;
        }
        m_unreadFileInPlace = false;
    }
    try {
        StoreFile::write(m_filePath, contents.encoded(), StoreFile::Folder::create);
    } catch (const StoreWriteError& error) {
        Q_EMIT writeFailed(error.message());
    }
}

SavedPlace PlacesStore::addPlace(const QString& name, const GeoPoint& point)
{
    SavedPlace place(name, point);
    QList<SavedPlace> places = m_places;
    places.append(place);
    setPlaces(std::move(places));
    save();
    return place;
}

void PlacesStore::rename(const QUuid& id, const QString& name)
{
    const auto found = std::find_if(m_places.cbegin(), m_places.cend(),
                                    [&id](const SavedPlace& place) { return place.id() == id; });
    if (found == m_places.cend())
        return;
    QList<SavedPlace> places = m_places;
    places[found - m_places.cbegin()].name = name;
    setPlaces(std::move(places));
    save();
}

void PlacesStore::removePlace(const QUuid& id)
{
    QList<SavedPlace> places = m_places;
    places.removeIf([&id](const SavedPlace& place) { return place.id() == id; });
    setPlaces(std::move(places));
    save();
}

void PlacesStore::reorderPlaces(const QList<qsizetype>& fromOffsets, qsizetype toOffset)
{
    QList<qsizetype> offsets = fromOffsets;
    // Sorted and without duplicates, so that the block keeps list order and no place is taken
    // twice.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    QList<qsizetype> moving;
    std::copy_if(offsets.cbegin(), offsets.cend(), std::back_inserter(moving),
                 [this](qsizetype offset) { return offset >= 0 && offset < m_places.size(); });
    if (moving.isEmpty())
        return;

    const auto before = std::count_if(offsets.cbegin(), offsets.cend(),
                                      [toOffset](qsizetype offset) { return offset < toOffset; });
    QList<SavedPlace> places = m_places;
    QList<SavedPlace> block;
    for (qsizetype offset : moving)
        block.append(m_places[offset]);
    // Goes from the back, so that each removal leaves the lower offsets still to come valid.
    for (auto offset = moving.crbegin(); offset != moving.crend(); ++offset)
        places.removeAt(*offset);
    // With places A B C D, offsets 0 and 1 and toOffset 3, before is 2 and C D remain; the block
    // goes in at 3 - 2 = 1, which gives C A B D.
    const qsizetype insertion = std::clamp<qsizetype>(toOffset - before, 0, places.size());
    for (qsizetype i = 0; i < block.size(); ++i)
        places.insert(insertion + i, block[i]);
    setPlaces(std::move(places));
    save();
}

std::optional<SavedPlace> PlacesStore::place(int shortcut) const
{
    if (shortcut < 1 || shortcut > 9 || shortcut > m_places.size())
        return std::nullopt;
    return m_places[shortcut - 1];
}

void PlacesStore::recordUse(const GeoPoint& point, std::optional<QString> name, const QDateTime& at)
{
    QList<PlaceHistoryEntry> history = m_history;
    const QString key = point.roundedKey();
    const auto samePlace = [&key](const PlaceHistoryEntry& entry) { return entry.point().roundedKey() == key; };
    // The old entry is removed so that the place moves to the front instead of being listed again.
    // Its name is read first, because removeAt invalidates found.
    if (const auto found = std::find_if(history.cbegin(), history.cend(), samePlace); found != history.cend()) {
        if (!name)
            name = found->name;
        history.removeAt(found - history.cbegin());
    }
    history.prepend(PlaceHistoryEntry(point, std::move(name), at));
    setHistory(history.first(std::min(history.size(), historyLimit)));
    save();
}

void PlacesStore::setPlaces(QList<SavedPlace> places)
{
    m_places = std::move(places);
    Q_EMIT placesChanged();
}

void PlacesStore::setHistory(QList<PlaceHistoryEntry> history)
{
    m_history = std::move(history);
    Q_EMIT historyChanged();
}

} // namespace corvalen
