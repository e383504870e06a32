/*
 * Holds the application's state over the folder session, entry fields, rotations, place lookup,
 * background work and edit engine; connectRelays() turns their signals into the model's own. What
 * the user types stays in the fields until storePanels() puts it into the shown print's session
 * entry, and loadPanels() refills the fields from entry and file, so a move must store before it
 * loads. Save, trash, undo and redo run through the action runner. Their finishing steps compare
 * the folder they began in with the one now open before they touch the session, because the user
 * may have switched meanwhile.
 */
#include "model/app_model.h"

#include "imaging/image_loader.h"
#include "imaging/ocr_store.h"
#include "metadata/photo_metadata.h"
#include "defaults/defaults.h"
#include "defaults/defaults_store.h"
#include "editing/edit_engine.h"
#include "editing/save_journal.h"
#include "storage/file_operations.h"
#include "model/folder_chooser.h"
#include "session/panel_prefill.h"
#include "places/places_store.h"
#include "defaults/recent_folders.h"
#include "defaults/sandbox_folder.h"
#include "editing/save_request.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <utility>

namespace corvalen {

QString AppModel::noPlaceMatchedMessage(const QString& query)
{
    return PlaceLookup::noPlaceMatchedMessage(query);
}

QString AppModel::sessionWriteFailedMessage(const QString& description)
{
    return QStringLiteral("Could not write the session file: %1").arg(description);
}

// The collaborators below take references to *m_images and *m_ocr, so both pointers must be filled
// before them; the members' order of declaration decides that. The body reads the stored defaults,
// connects the signals, and only then opens the last folder, so changes made by the opening are
// already relayed.
AppModel::AppModel(DefaultsStore& defaults, PlacesStore& places, EditEngine* engine, PlaceSearching& search,
                   Recognizers recognizers, Reopening reopening, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_places(places)
    , m_images(std::make_unique<ImageLoader>())
    , m_ocr(recognizers.text ? std::make_unique<OcrStore>(std::move(recognizers.text)) : std::make_unique<OcrStore>())
    , m_backOrder(*m_ocr)
    , m_lookup(search)
    , m_rotations(*m_images, std::move(recognizers.orientation))
    , m_folderSession(std::move(recognizers.capturedDate))
    , m_background(*m_images, m_rotations, m_backOrder, m_folderSession)
{
    m_writeMode = Defaults::readWriteMode(defaults);
    m_frontSuffix = Defaults::readFrontSuffix(defaults);
    m_backSuffix = Defaults::readBackSuffix(defaults);
    // Without an engine from the caller the model makes and owns one; m_engine is used the same
    // way in both cases and without null checks.
    if (!engine) {
        m_ownEngine = std::make_unique<EditEngine>(m_writeMode);
        engine = m_ownEngine.get();
    }
    m_engine = engine;
    m_engine->sweepAbandonedScratchFolders();
    m_unknownMonth = Defaults::readUnknownMonth(defaults);
    m_unknownDay = Defaults::readUnknownDay(defaults);
    m_recentDates = Defaults::readRecentDates(defaults);
    m_destinationFolder = SandboxFolder::restore(Defaults::destinationFolderBookmark, defaults);
    // An engine made above already has this mode, but one handed in gets it here, and both still
    // need the destination folder.
    m_engine->setWriteMode(m_writeMode);
    m_engine->setDestinationFolder(m_destinationFolder);
    applyDateFill();
    connectRelays();
    const auto lastFolder = SandboxFolder::restore(Defaults::sourceFolderBookmark, defaults);
    // The background way only starts the reading; the folder becomes the open one when
    // finishReopening() takes the result over.
    if (lastFolder && reopening == Reopening::inBackground) {
        m_reopening.start(FileOperations::standardizedPath(*lastFolder), m_frontSuffix, m_backSuffix,
                          m_images.get());
    } else if (lastFolder) {
        // Opening asks for a sweep and for the shown print's work. Both requests are made while
        // holding is on, and startBackgroundWork() later calls startHeld() for them.
        m_background.setHolding(true);
        // Not remembered again, since the folder has just come from the stored bookmark.
        open(*lastFolder, false);
        m_background.setHolding(false);
    }
}

void AppModel::finishReopening()
{
    // Nothing is pending if no background reopening was started or if open() dropped it for
    // another folder, so a late call does not replace the user's choice.
    if (!m_reopening.isPending())
        return;
    FolderSession::Contents contents = m_reopening.take();
    m_background.setHolding(true);
    // The loader holds nothing but the shown print's previews, decoded for this folder: they stay.
    beginOpening(false);
    // The contents were read beforehand, so unlike open() this hands them to the session instead
    // of having the folder scanned with the suffixes.
    m_folderSession.open(m_reopening.folder(), std::move(contents));
    endOpening();
    m_background.setHolding(false);
}

AppModel::~AppModel()
{
    // The handler captures this model, while the defaults store belongs to the caller and can live
    // on; a write failing later would call into a destroyed object.
    m_defaults.setWriteFailureHandler(nullptr);
}

void AppModel::connectRelays()
{
    connect(&m_actions, &ActionRunner::isWorkingChanged, this, &AppModel::isWorkingChanged);
    // A new action clears the message of the one before, so a message seen afterwards does not
    // stem from an older action.
    connect(&m_actions, &ActionRunner::started, this, [this] { setProblem(std::nullopt); });
    connect(&m_actions, &ActionRunner::failed, this, [this](const QString& message) { setProblem(message); });
    connect(m_engine, &EditEngine::historyChanged, this, &AppModel::editHistoryChanged);
    connect(&m_places, &PlacesStore::placesChanged, this, &AppModel::placesChanged);
    connect(&m_places, &PlacesStore::historyChanged, this, &AppModel::placesChanged);
    connect(&m_places, &PlacesStore::writeFailed, this, [this](const QString& message) { setProblem(message); });
    m_defaults.setWriteFailureHandler([this](const QString& message) { setProblem(message); });
    connect(m_ocr.get(), &OcrStore::resultsChanged, this, &AppModel::recognitionChanged);
    connect(m_ocr.get(), &OcrStore::readingChanged, this, &AppModel::recognitionChanged);

    // The collaborators' changes are the model's own.
    connect(&m_folderSession, &FolderSession::folderChanged, this, &AppModel::folderChanged);
    connect(&m_folderSession, &FolderSession::queueChanged, this, &AppModel::queueChanged);
    // The order of the backs is worked out for a given queue, so a changed queue makes it stale.
    connect(&m_folderSession, &FolderSession::queueChanged, this, [this] { m_backOrder.invalidate(); });
    connect(&m_folderSession, &FolderSession::indexChanged, this, &AppModel::indexChanged);
    connect(&m_folderSession, &FolderSession::sessionChanged, this, &AppModel::sessionChanged);
    connect(&m_folderSession, &FolderSession::datedOnDiskChanged, this, &AppModel::datedOnDiskChanged);
    connect(&m_folderSession, &FolderSession::writeFailed, this,
            [this](const QString& description) { setProblem(sessionWriteFailedMessage(description)); });
    connect(&m_fields, &EntryFields::yearTextChanged, this, &AppModel::yearTextChanged);
    connect(&m_fields, &EntryFields::monthTextChanged, this, &AppModel::monthTextChanged);
    connect(&m_fields, &EntryFields::dayTextChanged, this, &AppModel::dayTextChanged);
    connect(&m_fields, &EntryFields::hourTextChanged, this, &AppModel::hourTextChanged);
    connect(&m_fields, &EntryFields::minuteTextChanged, this, &AppModel::minuteTextChanged);
    connect(&m_fields, &EntryFields::captionChanged, this, &AppModel::captionChanged);
    connect(&m_fields, &EntryFields::placeChanged, this, &AppModel::placeChanged);
    connect(&m_rotations, &PrintRotations::frontRotationChanged, this, &AppModel::frontRotationChanged);
    connect(&m_rotations, &PrintRotations::backRotationChanged, this, &AppModel::backRotationChanged);
    connect(&m_rotations, &PrintRotations::frontBaseRotationChanged, this, &AppModel::frontBaseRotationChanged);
    connect(&m_rotations, &PrintRotations::backBaseRotationChanged, this, &AppModel::backBaseRotationChanged);
    connect(&m_rotations, &PrintRotations::autoTurnedSidesChanged, this, &AppModel::autoTurnedSidesChanged);
    connect(&m_lookup, &PlaceLookup::searchTextChanged, this, &AppModel::searchTextChanged);
    connect(&m_lookup, &PlaceLookup::searchResultsChanged, this, &AppModel::searchResultsChanged);
    connect(&m_lookup, &PlaceLookup::isSearchingChanged, this, &AppModel::isSearchingChanged);
    connect(&m_lookup, &PlaceLookup::problemFound, this, [this](const QString& message) {
        setProblem(message);
        // Set after setProblem(), which resets the flag; the other way round, a search message
        // could not be told from the rest.
        m_problemFromSearch = true;
    });
    connect(&m_fields, &EntryFields::placeChanged, this, &AppModel::dropSearchProblem);
}

void AppModel::applyDateFill()
{
    // The fill is set on the PartialDate type and not on one date, so it has to be set again
    // whenever either default changes.
    PartialDate::setFill(DateFill(m_unknownMonth, m_unknownDay));
}

// --- Setters ---

template <typename T, typename Signal>
bool AppModel::assign(T& member, const T& value, Signal changed)
{
    // An equal value emits nothing and returns false, which the suffix setters use to avoid a
    // needless write and rescan.
    if (member == value)
        return false;
    // Stored before the signal, so that whoever reads the property in response sees the new value.
    member = value;
    Q_EMIT(this->*changed)();
    return true;
}

void AppModel::setYearText(const QString& text) { m_fields.setYearText(text); }
void AppModel::setMonthText(const QString& text) { m_fields.setMonthText(text); }
void AppModel::setDayText(const QString& text) { m_fields.setDayText(text); }
void AppModel::setHourText(const QString& text) { m_fields.setHourText(text); }
void AppModel::setMinuteText(const QString& text) { m_fields.setMinuteText(text); }
void AppModel::setCaption(const QString& text) { m_fields.setCaption(text); }
void AppModel::setPlace(const std::optional<GeoPoint>& place) { m_fields.setPlace(place); }

void AppModel::setLiftedSide(const std::optional<PrintSide>& side)
{
    assign(m_liftedSide, side, &AppModel::liftedSideChanged);
}

void AppModel::setConfirmingTrash(bool showing)
{
    assign(m_confirmingTrash, showing, &AppModel::confirmingTrashChanged);
}

void AppModel::setSearchText(const QString& text) { m_lookup.setSearchText(text); }

void AppModel::setFrontSuffix(const QString& suffix)
{
    if (!assign(m_frontSuffix, suffix, &AppModel::frontSuffixChanged))
        return;
    m_defaults.setString(Defaults::frontSuffix, suffix);
    rescan();
}

void AppModel::setBackSuffix(const QString& suffix)
{
    if (!assign(m_backSuffix, suffix, &AppModel::backSuffixChanged))
        return;
    m_defaults.setString(Defaults::backSuffix, suffix);
    rescan();
}

void AppModel::setWriteMode(WriteMode mode)
{
    // Only the signal depends on a real change; the default and the engine are given the mode
    // every time. A save already under way goes by the mode noted when it began.
    assign(m_writeMode, mode, &AppModel::writeModeChanged);
    m_defaults.setString(Defaults::writeMode, toRawValue(mode));
    m_engine->setWriteMode(mode);
}

void AppModel::setUnknownMonth(qint64 month)
{
    assign(m_unknownMonth, month, &AppModel::unknownMonthChanged);
    m_defaults.setInteger(Defaults::unknownMonth, month);
    // Reads m_unknownMonth and m_unknownDay, so it comes after the assignment.
    applyDateFill();
}

void AppModel::setUnknownDay(qint64 day)
{
    assign(m_unknownDay, day, &AppModel::unknownDayChanged);
    m_defaults.setInteger(Defaults::unknownDay, day);
    applyDateFill();
}

void AppModel::setDestinationFolder(const std::optional<QString>& folder)
{
    // Does not store the folder for the next start; chooseDestinationFolder() does that through
    // the bookmark before it calls this.
    assign(m_destinationFolder, folder, &AppModel::destinationFolderChanged);
    m_engine->setDestinationFolder(folder);
}

void AppModel::setProblem(const std::optional<QString>& problem)
{
    // Reset even when the text stays the same, since the message now comes from a new source and a
    // chosen place must not clear it.
    m_problemFromSearch = false;
    assign(m_problem, problem, &AppModel::problemChanged);
}

void AppModel::dropSearchProblem()
{
    // Choosing a place settles a failed search, so its message goes. Clearing the place settles
    // nothing, and messages from elsewhere stay.
    if (m_problemFromSearch && place())
        setProblem(std::nullopt);
}

void AppModel::raiseImageSerial()
{
    ++m_imageSerial;
    Q_EMIT imageSerialChanged();
}

void AppModel::invalidateImages(const QStringList& files)
{
    // The cached images go first, then the serial rises, then the verdicts are dropped under the
    // new serial. A view that reloads on the signal thus does not get the old image back, and the
    // rotations learn the current number.
    for (const QString& file : files)
        m_images->invalidate(file);
    raiseImageSerial();
    m_rotations.dropVerdicts(files, m_imageSerial);
}

void AppModel::invalidateAllImages()
{
    m_images->invalidateAll();
    raiseImageSerial();
    m_rotations.dropAllVerdicts(m_imageSerial);
}

// --- Derived ---

std::optional<PhotoPair> AppModel::currentPair() const { return m_folderSession.currentPair(); }
int AppModel::datedCount() const { return m_folderSession.datedCount(); }
bool AppModel::isFolderFinished() const { return m_folderSession.isFolderFinished(); }

bool AppModel::isAtReviewPromptMoment() const
{
    // True with no folder open, or once the open folder is finished and no file action is running;
    // a last save still in progress does not count yet.
    return !folder() || (isFolderFinished() && !isWorking());
}

std::optional<PartialDate> AppModel::enteredDate() const { return m_fields.enteredDate(); }
std::optional<TimeOfDay> AppModel::enteredTime() const { return m_fields.enteredTime(); }
bool AppModel::hasTimeText() const { return m_fields.hasTimeText(); }
bool AppModel::canUndo() const { return m_engine->canUndo(); }
bool AppModel::canRedo() const { return m_engine->canRedo(); }
PhotoState AppModel::state(int position) const { return m_folderSession.state(position); }
bool AppModel::hasDateOnDisk(int position) const { return m_folderSession.hasDateOnDisk(position); }

std::optional<QString> AppModel::backText() const
{
    const auto pair = currentPair();
    if (!pair || !pair->back())
        return std::nullopt;
    const auto text = m_ocr->text(*pair->back());
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // Blank text is no text, and text equal to the caption is held back as it would add nothing;
    // both sides are trimmed, so a trailing line break makes no difference.
    if (trimmed.isEmpty() || trimmed == caption().trimmed())
        return std::nullopt;
    return trimmed;
}

bool AppModel::isReadingBack() const
{
    const auto pair = currentPair();
    return pair && pair->back() && m_ocr->isPending(*pair->back());
}

PhotoRotation AppModel::visualRotation(PrintSide side) const { return m_rotations.visualRotation(side); }

std::optional<PartialDate> AppModel::lastSavedDate() const
{
    if (m_recentDates.isEmpty())
        return std::nullopt;
    return m_recentDates.first().date;
}

PrintSide AppModel::focusedSide() const
{
    // The rotate commands without a side act on this one: the lifted side, or the front when none
    // is lifted.
    return m_liftedSide.value_or(PrintSide::front);
}

QStringList AppModel::recentFolders() const
{
    return RecentFolders::list(m_defaults);
}

// --- Folders and moving ---

void AppModel::open(const QString& chosen, bool remember)
{
    const QString folder = FileOperations::standardizedPath(chosen);
    if (remember) {
        SandboxFolder::adopt(folder, Defaults::sourceFolderBookmark, m_defaults);
        RecentFolders::remember(folder, m_defaults);
    }
    // A reopening still pending would otherwise replace this folder when finishReopening() runs.
    m_reopening.drop();
    beginOpening(true);
    // Comes before the session reads the folder, so that whatever the recovery changes on disk is
    // already in the scan.
    SaveJournal::recover(folder);
    m_folderSession.open(folder, m_frontSuffix, m_backSuffix);
    endOpening();
}

void AppModel::beginOpening(bool dropImages)
{
    // Drops what belongs to the folder being left, so it runs before the session opens the new
    // one.
    m_engine->cleanup();
    if (dropImages)
        invalidateAllImages();
    m_ocr->reset();
    m_backOrder.invalidate();
}

void AppModel::endOpening()
{
    // The steps from here on work on the newly opened session, so this is called after
    // FolderSession::open().
    setProblem(std::nullopt);
    m_background.startSweep();
    loadPanels();
}

void AppModel::chooseFolder()
{
    if (!m_folderChooser)
        return;
    if (const auto folder = m_folderChooser->chooseFolder(chooseFolderMessage))
        open(*folder, true);
}

void AppModel::chooseDestinationFolder()
{
    if (!m_folderChooser)
        return;
    const auto chosen = m_folderChooser->chooseFolder(chooseDestinationMessage);
    if (!chosen)
        return;
    // Standardized before it is stored, so that the bookmark and the engine are given the same
    // path.
    const QString folder = FileOperations::standardizedPath(*chosen);
    SandboxFolder::adopt(folder, Defaults::destinationFolderBookmark, m_defaults);
    setDestinationFolder(folder);
}

void AppModel::rescan()
{
    if (!folder())
        return;
    // loadPanels() below refills the fields from the session entry, so anything typed and not
    // stored here would be lost.
    storePanels();
    // The typed values live in the session entry; the turns of the sides only here.
    const auto shown = currentPair();
    const auto turns = shown ? m_rotations.handTurns(*shown) : QHash<QString, PhotoRotation>{};
    m_folderSession.rescanKeepingShown(m_frontSuffix, m_backSuffix);
    m_background.startSweep();
    loadPanels();
    // Has to follow loadPanels(), which loads the rotations from the files' metadata and would
    // overwrite the turns made by hand.
    if (const auto pair = currentPair())
        m_rotations.keepHandTurns(*pair, turns);
}

void AppModel::go(int position)
{
    if (queue().isEmpty())
        return;
    // Stored before the index changes, because storePanels() writes to whichever print is current.
    storePanels();
    // goNext() on the last print asks for a position past the end, and goPrevious() on the first
    // for -1; clamping brings both back into the queue.
    m_folderSession.setIndex(m_folderSession.clamped(position));
    m_folderSession.writeIndex();
    loadPanels();
}

void AppModel::goNext() { go(index() + 1); }
void AppModel::goPrevious() { go(index() - 1); }

void AppModel::setDate(const std::optional<PartialDate>& date) { m_fields.setDate(date); }
void AppModel::setTime(const std::optional<TimeOfDay>& time) { m_fields.setTime(time); }
void AppModel::persistSession()
{
    m_folderSession.persist();
    m_folderSession.flush();
}

void AppModel::flushSession() { m_folderSession.flush(); }

void AppModel::storePanels()
{
    // A map click still waiting belongs to the print being stored, so it is settled before the
    // fields are read.
    m_fields.flushMapClick();
    const auto pair = currentPair();
    if (!pair)
        return;
    // Starts from the existing entry, because its state must survive; only the typed values are
    // replaced.
    SessionEntry entry = session().entry(*pair).value_or(SessionEntry{});
    m_fields.storeInto(entry);
    m_folderSession.setEntry(*pair, entry);
}

void AppModel::loadPanels()
{
    // Raised before anything is loaded and passed on to the rotations with each load, which ties
    // that load to this showing of the panels.
    ++m_panelSerial;
    Q_EMIT panelSerialChanged();
    // Discarded and not flushed: a click made on the print before must not set the place of this
    // one.
    m_fields.cancelMapClick();
    setLiftedSide(std::nullopt);
    const auto pair = currentPair();
    if (!pair) {
        m_fields.clear();
        m_rotations.load(PhotoRotation::none, PhotoRotation::none, m_panelSerial);
        return;
    }
    const ExistingMetadata front = PhotoMetadata::read(pair->front());
    const ExistingMetadata back = pair->back() ? PhotoMetadata::read(*pair->back()) : ExistingMetadata{};
    // The prefill weighs the session entry against the front's metadata; the back's metadata
    // supplies only its rotation.
    const PanelPrefill prefill = PanelPrefill::resolve(session().entry(*pair), front);
    m_fields.setDate(prefill.date);
    m_fields.setTime(prefill.time);
    m_fields.setCaption(prefill.caption.value_or(QString()));
    m_fields.setPlace(prefill.place);
    m_rotations.load(front.rotation.value_or(PhotoRotation::none), back.rotation.value_or(PhotoRotation::none),
                     m_panelSerial);
    // Comes last, once the fields and rotations are those of the new print.
    m_background.startPrintWork(m_imageSerial);
}

void AppModel::startBackgroundWork() { m_background.startHeld(m_imageSerial); }

// --- The undoable actions ---

void AppModel::saveAndNext()
{
    const auto pair = currentPair();
    if (!pair)
        return;
    // Settles a waiting map click before place() is read into the request; otherwise the save
    // would miss it.
    m_fields.flushMapClick();
    SaveRequest request(index(), *pair);
    request.date = enteredDate();
    request.time = enteredTime();
    // The save writes what the panels show: with no place or an empty caption the request says
    // clear, not leave as it is.
    request.place = place() ? MetadataEdit<GeoPoint>::set(*place()) : MetadataEdit<GeoPoint>::clear();
    request.caption = caption().isEmpty() ? MetadataEdit<QString>::clear() : MetadataEdit<QString>::set(caption());
    request.rotation = frontRotation();
    request.backRotation = pair->hasBack() ? std::optional(backRotation()) : std::nullopt;
    // Kept for undo, which gives the print this state back.
    request.stateBefore = state(index());
    // Mode and folder are copied now, since the user can change either while the files are
    // written. The folder is there to dereference because a current print exists only in an open
    // one.
    const WriteMode mode = m_writeMode;
    m_actions.run([this, request] { return m_engine->save(request); },
        [this, request, mode, folder = *folder()](const EditRecord&) { finishSave(request, mode, folder); });
}

void AppModel::finishSave(const SaveRequest& request, WriteMode mode, const QString& folder)
{
    if (!request.isEmpty())
        Q_EMIT photoSaved(request.pair.front());
    SessionEntry entry;
    entry.state = PhotoState::dated;
    entry.setValues(request.date, request.time, request.caption.value(), request.place.value());
    // Recent dates and used places do not belong to a folder, so they are recorded even if another
    // one has been opened since.
    if (request.date) {
        assign(m_recentDates, RecentDate::inserting(RecentDate{*request.date, request.time}, m_recentDates),
               &AppModel::recentDatesChanged);
        Defaults::storeRecentDates(m_defaults, m_recentDates);
    }
    if (const auto& point = request.place.value())
        m_places.recordUse(*point);
    // The session now holds another folder, so the result goes straight into the old folder's
    // session file, and index and panels stay as they are.
    if (!m_folderSession.isOpen(folder)) {
        m_folderSession.changeSessionFile(folder, request.pair.displayName(), entry);
        return;
    }
    m_folderSession.setEntry(request.pair, entry);
    // The save may have rewritten these files, so previews and verdicts made from them are out of
    // date.
    invalidateImages(request.pair.urls());
    // The mark says that the print's own file carries a date, so it is set only for a save in
    // place that had one.
    if (request.date && mode == WriteMode::inPlace)
        m_folderSession.markDatedOnDisk(request.pair.displayName());
    // Must come before advancing, which reloads the panels over whatever is in the fields.
    keepTypedValuesUnless(request.pair);
    advanceAfterAction();
}

// The user may have moved to another print while the action ran; what they typed there is kept.
void AppModel::keepTypedValuesUnless(const PhotoPair& actedOn)
{
    const auto shown = currentPair();
    // Nothing is stored while the print acted on is still shown: after a save its entry has just
    // been written from the request.
    if (shown && *shown != actedOn)
        storePanels();
}

void AppModel::advanceAfterAction()
{
    // Counts from the print shown now, not from the saved one. Of five prints, index 1 goes to 2
    // and index 4 stays at 4, since min(5, 4) is 4; an empty queue gives 0.
    m_folderSession.setIndex(std::min(index() + 1, std::max(count() - 1, 0)));
    m_folderSession.writeIndex();
    loadPanels();
}

void AppModel::skipAndNext()
{
    const auto pair = currentPair();
    if (!pair)
        return;
    m_engine->skip(index());
    // The entry is reused so that values already stored in it stay with the skipped print; only
    // the state changes.
    SessionEntry entry = session().entry(*pair).value_or(SessionEntry{});
    entry.state = PhotoState::skipped;
    m_folderSession.setEntry(*pair, entry);
    advanceAfterAction();
}

void AppModel::moveToTrash()
{
    const auto pair = currentPair();
    if (!pair)
        return;
    // Print, position and folder are copied into the action, because the shown print can change
    // before it finishes.
    const PhotoPair trashed = *pair;
    const int position = index();
    m_actions.run([this, trashed, position] { return m_engine->trash(position, trashed); },
        [this, trashed, folder = *folder()](const EditRecord&) { finishTrash(trashed, folder); });
}

void AppModel::finishTrash(const PhotoPair& pair, const QString& folder)
{
    if (!m_folderSession.isOpen(folder)) {
        // Passing no entry tells the old folder's session file to drop the print instead of
        // updating it.
        m_folderSession.changeSessionFile(folder, pair.displayName(), std::nullopt);
        return;
    }
    // Done while the queue is still whole, because storePanels() looks up the current print in it.
    keepTypedValuesUnless(pair);
    m_ocr->forget(pair.urls());
    m_folderSession.removePrint(pair);
    // The index is not raised as after a save: with the print at 2 gone, the one that was at 3 now
    // stands at 2.
    m_folderSession.writeIndex();
    loadPanels();
}

void AppModel::undo()
{
    m_actions.run([this] { return m_engine->undo(); },
        [this, folder = folder().value_or(QString())](const std::optional<EditRecord>& record) {
            showStep(record, folder, Step::undo);
        });
}

void AppModel::redo()
{
    m_actions.run([this] { return m_engine->redo(); },
        [this, folder = folder().value_or(QString())](const std::optional<EditRecord>& record) {
            showStep(record, folder, Step::redo);
        });
}

// An empty history stepped nothing; a step finished after another folder was opened shows nothing there.
// What was typed on the shown print goes into its entry first, as a move would store it.
void AppModel::showStep(const std::optional<EditRecord>& record, const QString& folder, Step step)
{
    if (!record || !m_folderSession.isOpen(folder))
        return;
    storePanels();
    // Runs after storePanels() and changes only the state, so values just typed on that same print
    // are kept. Steps other than a save leave the entry's state alone.
    if (record->kind == EditRecord::Kind::save && record->request)
        restateSavedPrint(*record->request, step);
    // The recorded index is brought into the range of int before the cast: 3000000000 becomes
    // 2147483647, which the session then clamps to the queue.
    rescanAfterHistoryChange(int(std::clamp<qint64>(record->queueIndex, INT_MIN, INT_MAX)));
}

// An undone save gives the print its state from before the save, keeping the saved values as its
// draft; a redone one makes it dated again.
void AppModel::restateSavedPrint(const SaveRequest& request, Step step)
{
    auto entry = session().entry(request.pair);
    if (!entry)
        return;
    // A skipped print that was saved is dated; undo makes it skipped again, and redo dated once
    // more.
    entry->state = step == Step::redo ? PhotoState::dated : request.stateBefore;
    m_folderSession.setEntry(request.pair, *entry);
}

void AppModel::rescanAfterHistoryChange(int position)
{
    if (!folder())
        return;
    // All images go, not just one print's, because the step's files are not passed to this method.
    invalidateAllImages();
    m_folderSession.scan(m_frontSuffix, m_backSuffix);
    // Goes to the print the step was about and not to the one shown before; the position is
    // clamped because the new scan can have fewer prints.
    m_folderSession.setIndex(m_folderSession.clamped(position));
    m_folderSession.writeIndex();
    m_background.startSweep();
    loadPanels();
}

void AppModel::useLastDate()
{
    if (m_recentDates.isEmpty())
        return;
    use(m_recentDates.first());
}

void AppModel::use(const RecentDate& recent)
{
    setDate(recent.date);
    // A recent date without a time empties the time fields, so that the old time is not combined
    // with the new date.
    setTime(recent.time);
}

// --- Places ---

void AppModel::apply(const GeoPoint& point, const std::optional<QString>& name)
{
    // Otherwise a map click still waiting could replace the chosen place a moment later.
    m_fields.cancelMapClick();
    setPlace(point);
    m_places.recordUse(point, name);
}

void AppModel::applySavedPlace(int number)
{
    const auto saved = m_places.place(number);
    // An unknown number changes nothing: the present place and a waiting click both stay.
    if (!saved)
        return;
    m_fields.cancelMapClick();
    setPlace(saved->point());
    m_places.recordUse(saved->point(), saved->name);
}

void AppModel::saveCurrentPlace(const QString& name)
{
    if (place())
        m_places.addPlace(name, *place());
}

void AppModel::clearPlace()
{
    // Cancelled first, or a waiting click could set a place again after it was cleared.
    m_fields.cancelMapClick();
    setPlace(std::nullopt);
}

void AppModel::clickMap(const GeoPoint& point, int clickCount) { m_fields.clickMap(point, clickCount); }
void AppModel::searchPlaces() { m_lookup.search(place()); }
void AppModel::clearSearch() { m_lookup.clear(); }

// --- Rotations ---

void AppModel::rotateRight() { rotateRight(focusedSide()); }
void AppModel::rotateLeft() { rotateLeft(focusedSide()); }
void AppModel::rotateRight(PrintSide side) { m_rotations.turnRight(side); }
void AppModel::rotateLeft(PrintSide side) { m_rotations.turnLeft(side); }

} // namespace corvalen
