#pragma once

#include "values/geo_point.h"
#include "values/place_history_entry.h"
#include "values/saved_place.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvalen {

// The saved places, in the user's order, and the history of places used recently, newest first. Both
// are read from the places file once, at construction, and the whole file is rewritten after every
// change. Main thread only.
class PlacesStore final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype historyLimit = 50;
    static inline const QString filename = QStringLiteral("places.json");
    static inline const QString folderName = QStringLiteral("Corvalen");

    explicit PlacesStore(QString filePath = defaultFilePath(), QObject* parent = nullptr);

    // places.json in the folder Corvalen of the user's data folder.
    static QString defaultFilePath();

    const QList<SavedPlace>& places() const { return m_places; }
    const QList<PlaceHistoryEntry>& history() const { return m_history; }
    const QString& filePath() const { return m_filePath; }

    // Refills both lists from the file. A missing file gives empty lists; a file that cannot be read or
    // decoded is moved aside as places-corrupt-<seconds since 1970>.json (with "-<n>" before ".json"
    // when that name is taken) so that nothing in it is lost.
    void reload();
    // Writes both lists to the file atomically. A failure keeps the old file whole and the lists in
    // memory as they are, and is told through writeFailed.
    void save();

    SavedPlace addPlace(const QString& name, const GeoPoint& point);
    // Renames the first saved place with the id; an unknown id writes nothing.
    void rename(const QUuid& id, const QString& name);
    void removePlace(const QUuid& id);
    // Moves the places at fromOffsets, as one block in their order, to toOffset (a position in the list
    // before the move). Positions outside the list are ignored; with none inside, nothing is written.
    void reorderPlaces(const QList<qsizetype>& fromOffsets, qsizetype toOffset);
    // The saved place for the number keys 1 to 9.
    std::optional<SavedPlace> place(int shortcut) const;
    // Puts the point first in the history, replacing the entry with the same rounded key; an absent
    // name keeps that entry's name.
    void recordUse(const GeoPoint& point, std::optional<QString> name = std::nullopt,
                   const QDateTime& at = QDateTime::currentDateTimeUtc());

Q_SIGNALS:
    void placesChanged();
    void historyChanged();
    // The places file could not be written; the message says which file and why.
    void writeFailed(const QString& message);

private:
    // Moves the unreadable file aside; the error number when it stays in place, else 0.
    int quarantine();
    void setPlaces(QList<SavedPlace> places);
    void setHistory(QList<PlaceHistoryEntry> history);

    QString m_filePath;
    QList<SavedPlace> m_places;
    QList<PlaceHistoryEntry> m_history;
    // A file that could not be read nor moved aside; never written over.
    bool m_unreadFileInPlace = false;
};

} // namespace corvalen
