#pragma once

#include "model/action_runner.h"
#include "model/back_reading_order.h"
#include "model/background_work.h"
#include "model/entry_fields.h"
#include "model/folder_reopening.h"
#include "model/folder_session.h"
#include "model/orientation_checks.h"
#include "model/place_lookup.h"
#include "model/print_rotations.h"
#include "imaging/orientation_result.h"
#include "session/session_state.h"
#include "values/geo_point.h"
#include "values/partial_date.h"
#include "values/photo_pair.h"
#include "values/photo_rotation.h"
#include "values/photo_state.h"
#include "values/place_search_result.h"
#include "values/print_side.h"
#include "values/recent_date.h"
#include "values/time_of_day.h"
#include "values/write_mode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvalen {

class DefaultsStore;
class EditEngine;
class FolderChooser;
class ImageLoader;
class OcrStore;
class PlaceSearching;
class PlacesStore;
struct EditRecord;
struct SaveRequest;

// The one model of a review pass and the one face the views bind to: its properties, commands and
// signals. Its state lives in collaborators of one purpose each (the open folder and its session, the
// values typed for the shown print, that print's rotations, the place search); the model keeps the
// settings and the actions that tie them together, with the services that do the work. Everything
// runs on the GUI thread, and work it starts elsewhere hands its results back there. A property's
// signal fires only when its value changed.
class AppModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(std::optional<QString> folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QList<corvalen::PhotoPair> queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(corvalen::SessionState session READ session NOTIFY sessionChanged)
    Q_PROPERTY(QSet<QString> datedOnDisk READ datedOnDisk NOTIFY datedOnDiskChanged)
    Q_PROPERTY(qint64 imageSerial READ imageSerial NOTIFY imageSerialChanged)
    Q_PROPERTY(QString yearText READ yearText WRITE setYearText NOTIFY yearTextChanged)
    Q_PROPERTY(QString monthText READ monthText WRITE setMonthText NOTIFY monthTextChanged)
    Q_PROPERTY(QString dayText READ dayText WRITE setDayText NOTIFY dayTextChanged)
    Q_PROPERTY(QString hourText READ hourText WRITE setHourText NOTIFY hourTextChanged)
    Q_PROPERTY(QString minuteText READ minuteText WRITE setMinuteText NOTIFY minuteTextChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(std::optional<corvalen::GeoPoint> place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(corvalen::PhotoRotation frontRotation READ frontRotation NOTIFY frontRotationChanged)
    Q_PROPERTY(corvalen::PhotoRotation backRotation READ backRotation NOTIFY backRotationChanged)
    Q_PROPERTY(corvalen::PhotoRotation frontBaseRotation READ frontBaseRotation NOTIFY frontBaseRotationChanged)
    Q_PROPERTY(corvalen::PhotoRotation backBaseRotation READ backBaseRotation NOTIFY backBaseRotationChanged)
    Q_PROPERTY(corvalen::SideSet autoTurnedSides READ autoTurnedSides NOTIFY autoTurnedSidesChanged)
    Q_PROPERTY(std::optional<corvalen::PrintSide> liftedSide READ liftedSide WRITE setLiftedSide NOTIFY liftedSideChanged)
    Q_PROPERTY(QList<corvalen::RecentDate> recentDates READ recentDates NOTIFY recentDatesChanged)
    Q_PROPERTY(std::optional<QString> problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(qint64 panelSerial READ panelSerial NOTIFY panelSerialChanged)
    Q_PROPERTY(bool confirmingTrash READ confirmingTrash WRITE setConfirmingTrash NOTIFY confirmingTrashChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QList<corvalen::PlaceSearchResult> searchResults READ searchResults NOTIFY searchResultsChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString frontSuffix READ frontSuffix WRITE setFrontSuffix NOTIFY frontSuffixChanged)
    Q_PROPERTY(QString backSuffix READ backSuffix WRITE setBackSuffix NOTIFY backSuffixChanged)
    Q_PROPERTY(corvalen::WriteMode writeMode READ writeMode WRITE setWriteMode NOTIFY writeModeChanged)
    Q_PROPERTY(qint64 unknownMonth READ unknownMonth WRITE setUnknownMonth NOTIFY unknownMonthChanged)
    Q_PROPERTY(qint64 unknownDay READ unknownDay WRITE setUnknownDay NOTIFY unknownDayChanged)
    Q_PROPERTY(std::optional<QString> destinationFolder READ destinationFolder NOTIFY destinationFolderChanged)

public:
    static inline const QString chooseFolderMessage = QStringLiteral("Choose a folder of scanned photos.");
    static inline const QString chooseDestinationMessage =
        QStringLiteral("Choose a folder to write stamped copies into.");
    static inline const QString searchFailedMessage = PlaceLookup::searchFailedMessage;
    static QString noPlaceMatchedMessage(const QString& query); // No place matched "query".
    // The progress of the folder could not be kept in its session file.
    static QString sessionWriteFailedMessage(const QString& description);

    // What reads the backs, proposes upright turns and tells the fronts already dated, all off the GUI
    // thread; empty members mean the application's own (Tesseract, the shared classifier and the
    // files' EXIF capture dates). Tests pass fakes.
    struct Recognizers {
        std::function<QString(const QString& back)> text;
        OrientationChecks::Detector orientation;
        DatedSweep::DateCheck capturedDate;
    };

    // When the last folder is reopened: in the constructor, or read on another thread (its stale files
    // swept, its session read, its prints listed) while the window is built, and opened by
    // finishReopening().
    enum class Reopening { atOnce, inBackground };

    // Reads the settings, recent dates and copies folder from the defaults and reopens the last folder.
    // The background work of that folder (text recognition, thumbnails, orientation checks, the dated
    // sweep) waits for startBackgroundWork() or the next change of folder or print, so the window's first
    // frame need not share the machine with it. Without an engine the model makes its own. The services
    // given must outlive the model.
    AppModel(DefaultsStore& defaults, PlacesStore& places, EditEngine* engine, PlaceSearching& search,
             Recognizers recognizers = {}, Reopening reopening = Reopening::atOnce, QObject* parent = nullptr);
    // Stops the background checks and waits for those under way.
    ~AppModel() override;

    // --- Services ---
    EditEngine& engine() const { return *m_engine; }
    PlacesStore& places() const { return m_places; }
    ImageLoader& images() const { return *m_images; }
    OcrStore& ocr() const { return *m_ocr; }
    PlaceSearching& search() const { return m_lookup.searcher(); }

    // Where chooseFolder and chooseDestinationFolder ask; without one they do nothing. Not owned.
    void setFolderChooser(FolderChooser* chooser) { m_folderChooser = chooser; }

    // --- Published state ---
    const std::optional<QString>& folder() const { return m_folderSession.folder(); }
    const QList<PhotoPair>& queue() const { return m_folderSession.queue(); }
    int index() const { return m_folderSession.index(); }
    const SessionState& session() const { return m_folderSession.session(); }
    const QSet<QString>& datedOnDisk() const { return m_folderSession.datedOnDisk(); }
    qint64 imageSerial() const { return m_imageSerial; }
    const QString& yearText() const { return m_fields.yearText(); }
    const QString& monthText() const { return m_fields.monthText(); }
    const QString& dayText() const { return m_fields.dayText(); }
    const QString& hourText() const { return m_fields.hourText(); }
    const QString& minuteText() const { return m_fields.minuteText(); }
    const QString& caption() const { return m_fields.caption(); }
    const std::optional<GeoPoint>& place() const { return m_fields.place(); }
    PhotoRotation frontRotation() const { return m_rotations.frontRotation(); }
    PhotoRotation backRotation() const { return m_rotations.backRotation(); }
    PhotoRotation frontBaseRotation() const { return m_rotations.frontBaseRotation(); }
    PhotoRotation backBaseRotation() const { return m_rotations.backBaseRotation(); }
    const SideSet& autoTurnedSides() const { return m_rotations.autoTurnedSides(); }
    const std::optional<PrintSide>& liftedSide() const { return m_liftedSide; }
    const QList<RecentDate>& recentDates() const { return m_recentDates; }
    const std::optional<QString>& problem() const { return m_problem; }
    bool isWorking() const { return m_actions.isWorking(); }
    qint64 panelSerial() const { return m_panelSerial; }
    bool confirmingTrash() const { return m_confirmingTrash; }
    const QString& searchText() const { return m_lookup.searchText(); }
    const QList<PlaceSearchResult>& searchResults() const { return m_lookup.searchResults(); }
    bool isSearching() const { return m_lookup.isSearching(); }
    const QString& frontSuffix() const { return m_frontSuffix; }
    const QString& backSuffix() const { return m_backSuffix; }
    WriteMode writeMode() const { return m_writeMode; }
    qint64 unknownMonth() const { return m_unknownMonth; }
    qint64 unknownDay() const { return m_unknownDay; }
    const std::optional<QString>& destinationFolder() const { return m_destinationFolder; }

    // The members the views bind two ways.
    void setYearText(const QString& text);
    void setMonthText(const QString& text);
    void setDayText(const QString& text);
    void setHourText(const QString& text);
    void setMinuteText(const QString& text);
    void setCaption(const QString& text);
    void setPlace(const std::optional<GeoPoint>& place);
    void setLiftedSide(const std::optional<PrintSide>& side);
    void setConfirmingTrash(bool showing);
    void setSearchText(const QString& text);
    // Settings: each write is stored in the defaults at once. A changed suffix scans the folder again.
    void setFrontSuffix(const QString& suffix);
    void setBackSuffix(const QString& suffix);
    void setWriteMode(WriteMode mode);
    void setUnknownMonth(qint64 month);
    void setUnknownDay(qint64 day);

    // --- Derived ---
    std::optional<PhotoPair> currentPair() const;
    int count() const { return m_folderSession.count(); }
    // Every dated entry of the session, also of files no longer in the folder.
    int datedCount() const;
    // The queue is not empty and no print in it is untouched.
    bool isFolderFinished() const;
    // No folder open, or the folder finished with no action running.
    bool isAtReviewPromptMoment() const;
    std::optional<PartialDate> enteredDate() const;
    std::optional<TimeOfDay> enteredTime() const;
    bool hasTimeText() const;
    bool canUndo() const;
    bool canRedo() const;
    PhotoState state(int position) const;
    bool hasDateOnDisk(int position) const;
    // The text read from the current print's back, trimmed; none while unread, when empty, or when the
    // caption already says it.
    std::optional<QString> backText() const;
    bool isReadingBack() const;
    // The turn of a side relative to the rotation its file had when loaded.
    PhotoRotation visualRotation(PrintSide side) const;
    std::optional<PartialDate> lastSavedDate() const;
    PrintSide focusedSide() const;
    QStringList recentFolders() const;

    // Opens the last folder once it has been read, when it is reopened in the background.
    void finishReopening();
    // Starts the background work the reopened folder holds back, in the order it would have started in.
    void startBackgroundWork();

    // --- Folders and moving ---
    // Opens a folder, also the one already open: empties the undo history and shows the print of its
    // session. Remembered folders are bookmarked and put first among the recent folders.
    void open(const QString& folder, bool remember = true);
    void chooseFolder();
    void chooseDestinationFolder();
    // Scans the folder again after a suffix change, keeping the current print where it still exists.
    void rescan();
    void go(int position);
    void goNext();
    void goPrevious();
    void setDate(const std::optional<PartialDate>& date);
    void setTime(const std::optional<TimeOfDay>& time);
    // Writes the session file and waits until it is on disk; a failure changes nothing but the problem
    // text. Moves and actions write it off the GUI thread, soon after.
    void persistSession();
    // Waits until the session writes already started are on disk; the model does this itself when a
    // folder opens and when it goes.
    void flushSession();

    // --- The undoable actions ---
    void saveAndNext();
    void skipAndNext();
    void moveToTrash();
    void undo();
    void redo();
    void useLastDate();
    void use(const RecentDate& recent);

    // --- Places ---
    void apply(const GeoPoint& point, const std::optional<QString>& name = std::nullopt);
    void applySavedPlace(int number);
    void saveCurrentPlace(const QString& name);
    void clearPlace();
    // A single click sets the place one double-click interval later; a double click sets nothing.
    void clickMap(const GeoPoint& point, int clickCount = 1);
    void searchPlaces();
    void clearSearch();

    // --- Rotations (without a side: the focused side) ---
    void rotateRight();
    void rotateLeft();
    void rotateRight(PrintSide side);
    void rotateLeft(PrintSide side);

Q_SIGNALS:
    void folderChanged();
    void queueChanged();
    void indexChanged();
    void sessionChanged();
    void datedOnDiskChanged();
    void imageSerialChanged();
    void yearTextChanged();
    void monthTextChanged();
    void dayTextChanged();
    void hourTextChanged();
    void minuteTextChanged();
    void captionChanged();
    void placeChanged();
    void frontRotationChanged();
    void backRotationChanged();
    void frontBaseRotationChanged();
    void backBaseRotationChanged();
    void autoTurnedSidesChanged();
    void liftedSideChanged();
    void recentDatesChanged();
    void problemChanged();
    void isWorkingChanged();
    void panelSerialChanged();
    void confirmingTrashChanged();
    void searchTextChanged();
    void searchResultsChanged();
    void isSearchingChanged();
    void frontSuffixChanged();
    void backSuffixChanged();
    void writeModeChanged();
    void unknownMonthChanged();
    void unknownDayChanged();
    void destinationFolderChanged();

    // Relays of the services' changes: the undo and redo stacks, the saved places or place history,
    // the text recognised on the backs.
    void editHistoryChanged();
    void placesChanged();
    void recognitionChanged();

    // A save wrote a print's files; carries the front file (for the review prompt).
    void photoSaved(const QString& frontFile);

private:
    template <typename T, typename Signal>
    bool assign(T& member, const T& value, Signal changed);

    void connectRelays();
    void applyDateFill();
    void setDestinationFolder(const std::optional<QString>& folder);
    void setProblem(const std::optional<QString>& problem);
    // A failed search's message is about finding a place: once the place is set, it no longer holds.
    void dropSearchProblem();
    void raiseImageSerial();

    void loadPanels();
    void storePanels();
    void beginOpening(bool dropImages);
    void endOpening();

    enum class Step { undo, redo };
    void showStep(const std::optional<EditRecord>& record, const QString& folder, Step step);
    void restateSavedPrint(const SaveRequest& request, Step step);
    void advanceAfterAction();
    void keepTypedValuesUnless(const PhotoPair& actedOn);
    void rescanAfterHistoryChange(int position);
    void finishSave(const SaveRequest& request, WriteMode mode, const QString& folder);
    void finishTrash(const PhotoPair& pair, const QString& folder);
    // Drops the cached images and verdicts of the given files, or of all files.
    void invalidateImages(const QStringList& files);
    void invalidateAllImages();

    DefaultsStore& m_defaults;
    PlacesStore& m_places;
    std::unique_ptr<EditEngine> m_ownEngine;
    EditEngine* m_engine = nullptr;
    std::unique_ptr<ImageLoader> m_images;
    std::unique_ptr<OcrStore> m_ocr;
    BackReadingOrder m_backOrder;
    // The file actions' working state; a failure becomes the problem text.
    ActionRunner m_actions;
    FolderChooser* m_folderChooser = nullptr;

    qint64 m_imageSerial = 0;
    std::optional<PrintSide> m_liftedSide;
    QList<RecentDate> m_recentDates;
    std::optional<QString> m_problem;
    bool m_problemFromSearch = false;
    qint64 m_panelSerial = 0;
    bool m_confirmingTrash = false;
    FolderReopening m_reopening;
    QString m_frontSuffix;
    QString m_backSuffix;
    WriteMode m_writeMode = WriteMode::inPlace;
    qint64 m_unknownMonth = 0;
    qint64 m_unknownDay = 0;
    std::optional<QString> m_destinationFolder;

    PlaceLookup m_lookup;
    EntryFields m_fields;
    // Declared last so their background work stops, and is waited for, before anything above goes.
    PrintRotations m_rotations;
    FolderSession m_folderSession;
    BackgroundWork m_background;
};

} // namespace corvalen
