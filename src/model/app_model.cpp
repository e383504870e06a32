#include "model/app_model.h"

#include "imaging/auto_orient.h"
#include "imaging/image_loader.h"
#include "imaging/ocr_order.h"
#include "imaging/ocr_store.h"
#include "metadata/photo_metadata.h"
#include "defaults/defaults.h"
#include "defaults/defaults_store.h"
#include "editing/edit_engine.h"
#include "storage/file_operations.h"
#include "model/folder_chooser.h"
#include "session/panel_prefill.h"
#include "scan/photo_library.h"
#include "places/place_searching.h"
#include "places/places_store.h"
#include "defaults/recent_folders.h"
#include "defaults/sandbox_folder.h"
#include "editing/save_request.h"
#include "session/session_store.h"

#include <QDir>
#include <QException>
#include <QFutureWatcher>

#include <algorithm>
#include <exception>

namespace corvalen {

namespace {

// The message of whatever a file action threw: our own errors carry the fixed texts and the system's
// descriptions; the future machinery may wrap a foreign exception once.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return describe(wrapped.exception());
        return QStringLiteral("An unknown error occurred.");
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

// For an action that finished after another folder was opened: its own folder's session file gets
// the change the open session would have had.
template <typename Change>
void changeSessionFile(const QString& folder, Change change)
{
    SessionState session = SessionStore::load(folder);
    change(session);
    try {
        SessionStore::save(session, folder);
    } catch (const std::exception&) {
        // As with the open folder's session file, a failed write is ignored.
    }
}

} // namespace

QString AppModel::noPlaceMatchedMessage(const QString& query)
{
    return QStringLiteral("No place matched \"%1\".").arg(query);
}

AppModel::AppModel(DefaultsStore& defaults, PlacesStore& places, EditEngine* engine, PlaceSearching& search,
                   Recognizers recognizers, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_places(places)
    , m_search(search)
    , m_images(std::make_unique<ImageLoader>())
    , m_ocr(recognizers.text ? std::make_unique<OcrStore>(std::move(recognizers.text)) : std::make_unique<OcrStore>())
    , m_orientationChecks(std::make_unique<OrientationChecks>(this, *m_images, std::move(recognizers.orientation)))
    , m_sweep(std::make_unique<DatedSweep>(this))
{
    m_writeMode = Defaults::readWriteMode(defaults);
    m_frontSuffix = Defaults::readFrontSuffix(defaults);
    m_backSuffix = Defaults::readBackSuffix(defaults);
    if (!engine) {
        m_ownEngine = std::make_unique<EditEngine>(m_writeMode);
        engine = m_ownEngine.get();
    }
    m_engine = engine;
    m_unknownMonth = Defaults::readUnknownMonth(defaults);
    m_unknownDay = Defaults::readUnknownDay(defaults);
    m_recentDates = Defaults::readRecentDates(defaults);
    m_destinationFolder = SandboxFolder::restore(Defaults::destinationFolderBookmark, defaults);
    m_engine->setWriteMode(m_writeMode);
    m_engine->setDestinationFolder(m_destinationFolder);
    applyDateFill();
    connectRelays();
    if (const auto lastFolder = SandboxFolder::restore(Defaults::sourceFolderBookmark, defaults))
        open(*lastFolder, false);
}

AppModel::~AppModel()
{
    // Background checks hold the image loader and post to this object: stop them first.
    m_sweep.reset();
    m_orientationChecks.reset();
}

void AppModel::connectRelays()
{
    connect(m_engine, &EditEngine::historyChanged, this, &AppModel::editHistoryChanged);
    connect(&m_places, &PlacesStore::placesChanged, this, &AppModel::placesChanged);
    connect(&m_places, &PlacesStore::historyChanged, this, &AppModel::placesChanged);
    connect(m_ocr.get(), &OcrStore::resultsChanged, this, &AppModel::recognitionChanged);
    connect(m_ocr.get(), &OcrStore::readingChanged, this, &AppModel::recognitionChanged);
}

void AppModel::applyDateFill()
{
    PartialDate::setFill(DateFill(m_unknownMonth, m_unknownDay));
}

// --- Setters ---

template <typename T, typename Signal>
bool AppModel::assign(T& member, const T& value, Signal changed)
{
    if (member == value)
        return false;
    member = value;
    Q_EMIT(this->*changed)();
    return true;
}

void AppModel::setYearText(const QString& text) { assign(m_yearText, text, &AppModel::yearTextChanged); }
void AppModel::setMonthText(const QString& text) { assign(m_monthText, text, &AppModel::monthTextChanged); }
void AppModel::setDayText(const QString& text) { assign(m_dayText, text, &AppModel::dayTextChanged); }
void AppModel::setHourText(const QString& text) { assign(m_hourText, text, &AppModel::hourTextChanged); }
void AppModel::setMinuteText(const QString& text) { assign(m_minuteText, text, &AppModel::minuteTextChanged); }
void AppModel::setCaption(const QString& text) { assign(m_caption, text, &AppModel::captionChanged); }
void AppModel::setPlace(const std::optional<GeoPoint>& place) { assign(m_place, place, &AppModel::placeChanged); }

void AppModel::setLiftedSide(const std::optional<PrintSide>& side)
{
    assign(m_liftedSide, side, &AppModel::liftedSideChanged);
}

void AppModel::setConfirmingTrash(bool showing)
{
    assign(m_confirmingTrash, showing, &AppModel::confirmingTrashChanged);
}

void AppModel::setSearchText(const QString& text) { assign(m_searchText, text, &AppModel::searchTextChanged); }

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
    assign(m_writeMode, mode, &AppModel::writeModeChanged);
    m_defaults.setString(Defaults::writeMode, toRawValue(mode));
    m_engine->setWriteMode(mode);
}

void AppModel::setUnknownMonth(qint64 month)
{
    assign(m_unknownMonth, month, &AppModel::unknownMonthChanged);
    m_defaults.setInteger(Defaults::unknownMonth, month);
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
    assign(m_destinationFolder, folder, &AppModel::destinationFolderChanged);
    m_engine->setDestinationFolder(folder);
}

void AppModel::setIndex(int index) { assign(m_index, index, &AppModel::indexChanged); }
void AppModel::setQueue(QList<PhotoPair> queue) { assign(m_queue, queue, &AppModel::queueChanged); }
void AppModel::setSession(SessionState session) { assign(m_session, session, &AppModel::sessionChanged); }
void AppModel::setProblem(const std::optional<QString>& problem) { assign(m_problem, problem, &AppModel::problemChanged); }
void AppModel::setWorking(bool working) { assign(m_isWorking, working, &AppModel::isWorkingChanged); }
void AppModel::setDatedOnDisk(QSet<QString> names) { assign(m_datedOnDisk, names, &AppModel::datedOnDiskChanged); }

void AppModel::setFrontRotation(PhotoRotation rotation)
{
    assign(m_frontRotation, rotation, &AppModel::frontRotationChanged);
}

void AppModel::setBackRotation(PhotoRotation rotation)
{
    assign(m_backRotation, rotation, &AppModel::backRotationChanged);
}

void AppModel::setAutoTurnedSides(SideSet sides)
{
    assign(m_autoTurnedSides, sides, &AppModel::autoTurnedSidesChanged);
}

void AppModel::raiseImageSerial()
{
    ++m_imageSerial;
    Q_EMIT imageSerialChanged();
}

int AppModel::clamped(qint64 position) const
{
    if (m_queue.isEmpty())
        return 0;
    return int(std::clamp<qint64>(position, 0, m_queue.size() - 1));
}

// --- Derived ---

std::optional<PhotoPair> AppModel::currentPair() const
{
    if (m_index < 0 || m_index >= m_queue.size())
        return std::nullopt;
    return m_queue.at(m_index);
}

int AppModel::datedCount() const
{
    return int(std::count_if(m_session.entries.cbegin(), m_session.entries.cend(),
                             [](const SessionEntry& entry) { return entry.state == PhotoState::dated; }));
}

bool AppModel::isFolderFinished() const
{
    if (m_queue.isEmpty())
        return false;
    for (int position = 0; position < m_queue.size(); ++position) {
        if (state(position) == PhotoState::untouched)
            return false;
    }
    return true;
}

bool AppModel::isAtReviewPromptMoment() const
{
    return !m_folder || (isFolderFinished() && !m_isWorking);
}

std::optional<PartialDate> AppModel::enteredDate() const
{
    return PartialDate::parse(m_yearText, m_monthText, m_dayText);
}

std::optional<TimeOfDay> AppModel::enteredTime() const
{
    return TimeOfDay::parse(m_hourText, m_minuteText);
}

bool AppModel::hasTimeText() const
{
    return !m_hourText.isEmpty() || !m_minuteText.isEmpty();
}

bool AppModel::canUndo() const { return m_engine->canUndo(); }
bool AppModel::canRedo() const { return m_engine->canRedo(); }

PhotoState AppModel::state(int position) const
{
    if (position < 0 || position >= m_queue.size())
        return PhotoState::untouched;
    const auto entry = m_session.entry(m_queue.at(position));
    return entry ? entry->state : PhotoState::untouched;
}

bool AppModel::hasDateOnDisk(int position) const
{
    if (position < 0 || position >= m_queue.size())
        return false;
    return m_datedOnDisk.contains(m_queue.at(position).displayName());
}

std::optional<QString> AppModel::backText() const
{
    const auto pair = currentPair();
    if (!pair || !pair->back())
        return std::nullopt;
    const auto text = m_ocr->text(*pair->back());
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed == m_caption.trimmed())
        return std::nullopt;
    return trimmed;
}

bool AppModel::isReadingBack() const
{
    const auto pair = currentPair();
    return pair && pair->back() && m_ocr->isPending(*pair->back());
}

PhotoRotation AppModel::visualRotation(PrintSide side) const
{
    return side == PrintSide::front ? m_frontRotation.delta(m_frontBaseRotation)
                                    : m_backRotation.delta(m_backBaseRotation);
}

std::optional<PartialDate> AppModel::lastSavedDate() const
{
    if (m_recentDates.isEmpty())
        return std::nullopt;
    return m_recentDates.first().date;
}

PrintSide AppModel::focusedSide() const
{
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
    m_engine->cleanup();
    m_images->invalidateAll();
    raiseImageSerial();
    dropAllVerdicts();
    m_ocr->reset();
    assign(m_folder, std::optional<QString>(folder), &AppModel::folderChanged);
    setSession(SessionStore::load(folder));
    setQueue(PhotoLibrary::scan(folder, m_frontSuffix, m_backSuffix));
    setIndex(clamped(m_session.currentIndex));
    setProblem(std::nullopt);
    startSweep();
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
    const QString folder = FileOperations::standardizedPath(*chosen);
    SandboxFolder::adopt(folder, Defaults::destinationFolderBookmark, m_defaults);
    setDestinationFolder(folder);
}

void AppModel::rescan()
{
    if (!m_folder)
        return;
    storePanels();
    const auto pair = currentPair();
    const QString shownName = pair ? pair->displayName() : QString();
    setQueue(PhotoLibrary::scan(*m_folder, m_frontSuffix, m_backSuffix));
    const auto found = std::find_if(m_queue.cbegin(), m_queue.cend(), [&](const PhotoPair& candidate) {
        return pair && candidate.displayName() == shownName;
    });
    setIndex(found != m_queue.cend() ? int(found - m_queue.cbegin())
                                     : std::min(m_index, std::max(count() - 1, 0)));
    startSweep();
    loadPanels();
}

void AppModel::go(int position)
{
    if (m_queue.isEmpty())
        return;
    storePanels();
    setIndex(clamped(position));
    writeSessionIndex();
    loadPanels();
}

void AppModel::goNext() { go(m_index + 1); }
void AppModel::goPrevious() { go(m_index - 1); }

void AppModel::setDate(const std::optional<PartialDate>& date)
{
    if (!date) {
        setYearText({});
        setMonthText({});
        setDayText({});
        return;
    }
    setYearText(QString::asprintf("%04lld", static_cast<long long>(date->year())));
    setMonthText(date->month() ? QString::asprintf("%02d", *date->month()) : QString());
    setDayText(date->day() ? QString::asprintf("%02d", *date->day()) : QString());
}

void AppModel::setTime(const std::optional<TimeOfDay>& time)
{
    setHourText(time ? QString::asprintf("%02d", time->hour()) : QString());
    setMinuteText(time ? QString::asprintf("%02d", time->minute()) : QString());
}

void AppModel::persistSession()
{
    if (!m_folder)
        return;
    try {
        SessionStore::save(m_session, *m_folder);
    } catch (const std::exception&) {
        // The session file is a convenience; the work itself is in the image files.
    }
}

// The session's current index follows the shown print, then goes to the file.
void AppModel::writeSessionIndex()
{
    SessionState session = m_session;
    session.currentIndex = m_index;
    setSession(std::move(session));
    persistSession();
}

void AppModel::storePanels()
{
    if (const auto pending = m_mapClicks.flush())
        setPlace(*pending);
    const auto pair = currentPair();
    if (!pair)
        return;
    SessionEntry entry = m_session.entry(*pair).value_or(SessionEntry{});
    entry.setValues(enteredDate(), enteredTime(), m_caption.isEmpty() ? std::nullopt : std::optional(m_caption),
                    m_place);
    SessionState session = m_session;
    session.set(entry, *pair);
    setSession(std::move(session));
}

void AppModel::loadPanels()
{
    ++m_panelSerial;
    Q_EMIT panelSerialChanged();
    m_mapClicks.cancel();
    setLiftedSide(std::nullopt);
    const auto pair = currentPair();
    if (!pair) {
        setDate(std::nullopt);
        setTime(std::nullopt);
        setCaption({});
        setPlace(std::nullopt);
        setRotations(PhotoRotation::none, PhotoRotation::none);
        return;
    }
    const ExistingMetadata front = PhotoMetadata::read(pair->front());
    const ExistingMetadata back = pair->back() ? PhotoMetadata::read(*pair->back()) : ExistingMetadata{};
    const PanelPrefill prefill = PanelPrefill::resolve(m_session.entry(*pair), front);
    setDate(prefill.date);
    setTime(prefill.time);
    setCaption(prefill.caption.value_or(QString()));
    setPlace(prefill.place);
    setRotations(front.rotation.value_or(PhotoRotation::none), back.rotation.value_or(PhotoRotation::none));
    startAutoOrient(*pair);
    m_images->prefetch(upcomingURLs());
    m_ocr->prioritize(OcrOrder::backs(m_queue, m_index));
}

void AppModel::setRotations(PhotoRotation front, PhotoRotation back)
{
    m_frontBaseRotation = front;
    m_backBaseRotation = back;
    Q_EMIT frontBaseRotationChanged();
    Q_EMIT backBaseRotationChanged();
    setFrontRotation(front);
    setBackRotation(back);
    m_handTurnedSides.clear();
    setAutoTurnedSides({});
}

QStringList AppModel::upcomingURLs() const
{
    QStringList urls;
    for (int position = m_index + 1; position <= m_index + 3 && position < m_queue.size(); ++position)
        urls.append(m_queue.at(position).urls());
    return urls;
}

// --- The undoable actions ---

// A watcher owned by the model, so a future that finishes after the model is gone reaches nobody.
template <typename T, typename Handler>
void AppModel::whenFinished(const QFuture<T>& future, Handler handler)
{
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, handler = std::move(handler)]() mutable {
        watcher->deleteLater();
        handler(watcher->future());
    });
    watcher->setFuture(future);
}

template <typename Start, typename Then>
void AppModel::run(Start start, Then then)
{
    setWorking(true);
    setProblem(std::nullopt);
    whenFinished(start(), [this, then = std::move(then)](auto finished) mutable {
        try {
            finished.waitForFinished(); // rethrows what the work threw
            if (finished.resultCount() > 0)
                then(finished.result());
        } catch (...) {
            setProblem(describe(std::current_exception()));
        }
        setWorking(false);
    });
}

void AppModel::saveAndNext()
{
    const auto pair = currentPair();
    if (!pair)
        return;
    if (const auto pending = m_mapClicks.flush())
        setPlace(*pending);
    SaveRequest request(m_index, *pair);
    request.date = enteredDate();
    request.time = enteredTime();
    request.place = m_place ? MetadataEdit<GeoPoint>::set(*m_place) : MetadataEdit<GeoPoint>::clear();
    request.caption = m_caption.isEmpty() ? MetadataEdit<QString>::clear() : MetadataEdit<QString>::set(m_caption);
    request.rotation = m_frontRotation;
    request.backRotation = pair->hasBack() ? std::optional(m_backRotation) : std::nullopt;
    const WriteMode mode = m_writeMode;
    run([this, request] { return m_engine->save(request); },
        [this, request, mode, folder = *m_folder](const EditRecord&) { finishSave(request, mode, folder); });
}

void AppModel::finishSave(const SaveRequest& request, WriteMode mode, const QString& folder)
{
    if (!request.isEmpty())
        Q_EMIT photoSaved(request.pair.front());
    SessionEntry entry;
    entry.state = PhotoState::dated;
    entry.setValues(request.date, request.time, request.caption.value(), request.place.value());
    if (request.date) {
        assign(m_recentDates, RecentDate::inserting(RecentDate{*request.date, request.time}, m_recentDates),
               &AppModel::recentDatesChanged);
        Defaults::storeRecentDates(m_defaults, m_recentDates);
    }
    if (const auto& point = request.place.value())
        m_places.recordUse(*point);
    if (!isOpen(folder)) {
        changeSessionFile(folder, [&](SessionState& session) { session.set(entry, request.pair); });
        return;
    }
    SessionState session = m_session;
    session.set(entry, request.pair);
    setSession(std::move(session));
    for (const QString& file : request.pair.urls())
        m_images->invalidate(file);
    raiseImageSerial();
    dropVerdicts(request.pair.urls());
    if (request.date && mode == WriteMode::inPlace) {
        QSet<QString> dated = m_datedOnDisk;
        dated.insert(request.pair.displayName());
        setDatedOnDisk(std::move(dated));
    }
    keepTypedValuesUnless(request.pair);
    advanceAfterAction();
}

// The user may have moved to another print while the action ran; what they typed there is kept.
void AppModel::keepTypedValuesUnless(const PhotoPair& actedOn)
{
    const auto shown = currentPair();
    if (shown && *shown != actedOn)
        storePanels();
}

void AppModel::advanceAfterAction()
{
    setIndex(std::min(m_index + 1, std::max(count() - 1, 0)));
    writeSessionIndex();
    loadPanels();
}

void AppModel::skipAndNext()
{
    const auto pair = currentPair();
    if (!pair)
        return;
    m_engine->skip(m_index);
    SessionEntry entry = m_session.entry(*pair).value_or(SessionEntry{});
    entry.state = PhotoState::skipped;
    SessionState session = m_session;
    session.set(entry, *pair);
    setSession(std::move(session));
    advanceAfterAction();
}

void AppModel::moveToTrash()
{
    const auto pair = currentPair();
    if (!pair)
        return;
    const PhotoPair trashed = *pair;
    const int position = m_index;
    run([this, trashed, position] { return m_engine->trash(position, trashed); },
        [this, trashed, folder = *m_folder](const EditRecord&) { finishTrash(trashed, folder); });
}

void AppModel::finishTrash(const PhotoPair& pair, const QString& folder)
{
    if (!isOpen(folder)) {
        changeSessionFile(folder, [&](SessionState& session) { session.entries.remove(pair.displayName()); });
        return;
    }
    keepTypedValuesUnless(pair);
    SessionState session = m_session;
    session.entries.remove(pair.displayName());
    setSession(std::move(session));
    QSet<QString> dated = m_datedOnDisk;
    dated.remove(pair.displayName());
    setDatedOnDisk(std::move(dated));
    m_ocr->forget(pair.urls());
    QList<PhotoPair> queue = m_queue;
    queue.removeOne(pair);
    setQueue(std::move(queue));
    setIndex(std::min(m_index, std::max(count() - 1, 0)));
    writeSessionIndex();
    loadPanels();
}

void AppModel::undo()
{
    run([this] { return m_engine->undo(); },
        [this, folder = m_folder.value_or(QString())](const std::optional<EditRecord>& record) {
            showStep(record, folder);
        });
}

void AppModel::redo()
{
    run([this] { return m_engine->redo(); },
        [this, folder = m_folder.value_or(QString())](const std::optional<EditRecord>& record) {
            showStep(record, folder);
        });
}

// An empty history stepped nothing; a step finished after another folder was opened shows nothing there.
void AppModel::showStep(const std::optional<EditRecord>& record, const QString& folder)
{
    if (record && isOpen(folder))
        rescanAfterHistoryChange(int(std::clamp<qint64>(record->queueIndex, INT_MIN, INT_MAX)));
}

void AppModel::rescanAfterHistoryChange(int position)
{
    if (!m_folder)
        return;
    m_images->invalidateAll();
    raiseImageSerial();
    dropAllVerdicts();
    setQueue(PhotoLibrary::scan(*m_folder, m_frontSuffix, m_backSuffix));
    setIndex(clamped(position));
    writeSessionIndex();
    startSweep();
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
    setTime(recent.time);
}

// --- Places ---

void AppModel::apply(const GeoPoint& point, const std::optional<QString>& name)
{
    m_mapClicks.cancel();
    setPlace(point);
    m_places.recordUse(point, name);
}

void AppModel::applySavedPlace(int number)
{
    const auto saved = m_places.place(number);
    if (!saved)
        return;
    m_mapClicks.cancel();
    setPlace(saved->point());
    m_places.recordUse(saved->point(), saved->name);
}

void AppModel::saveCurrentPlace(const QString& name)
{
    if (m_place)
        m_places.addPlace(name, *m_place);
}

void AppModel::clearPlace()
{
    m_mapClicks.cancel();
    setPlace(std::nullopt);
}

void AppModel::clickMap(const GeoPoint& point, int clickCount)
{
    const auto token = m_mapClicks.click(point, ClickGate<GeoPoint>::uptime(), clickCount);
    if (!token)
        return;
    m_mapClicks.settleLater(this, *token, [this](const GeoPoint& settled) { setPlace(settled); });
}

void AppModel::searchPlaces()
{
    const QString query = m_searchText.trimmed();
    if (query.isEmpty()) {
        assign(m_searchResults, {}, &AppModel::searchResultsChanged);
        return;
    }
    const auto near = m_place;
    assign(m_isSearching, true, &AppModel::isSearchingChanged);
    whenFinished(m_search.search(query, near), [this, query](QFuture<QList<PlaceSearchResult>> finished) {
        QList<PlaceSearchResult> results;
        bool failed = false;
        try {
            finished.waitForFinished(); // rethrows the searcher's error
            failed = finished.resultCount() == 0; // cancelled: the searcher went away
            if (!failed)
                results = finished.result();
        } catch (...) {
            failed = true;
        }
        assign(m_searchResults, results, &AppModel::searchResultsChanged);
        if (failed)
            setProblem(searchFailedMessage);
        else if (results.isEmpty())
            setProblem(noPlaceMatchedMessage(query));
        assign(m_isSearching, false, &AppModel::isSearchingChanged);
    });
}

void AppModel::clearSearch()
{
    setSearchText({});
    assign(m_searchResults, {}, &AppModel::searchResultsChanged);
}

// --- Rotations ---

void AppModel::rotateRight() { rotateRight(focusedSide()); }
void AppModel::rotateLeft() { rotateLeft(focusedSide()); }

void AppModel::rotateRight(PrintSide side) { turnByHand(side, rotation(side).turnedRight()); }
void AppModel::rotateLeft(PrintSide side) { turnByHand(side, rotation(side).turnedLeft()); }

PhotoRotation AppModel::rotation(PrintSide side) const
{
    return side == PrintSide::front ? m_frontRotation : m_backRotation;
}

void AppModel::setSideRotation(PrintSide side, PhotoRotation rotation)
{
    side == PrintSide::front ? setFrontRotation(rotation) : setBackRotation(rotation);
}

void AppModel::turnByHand(PrintSide side, PhotoRotation rotation)
{
    m_handTurnedSides.insert(side);
    SideSet automatic = m_autoTurnedSides;
    automatic.remove(side);
    setAutoTurnedSides(std::move(automatic));
    setSideRotation(side, rotation);
}

// --- Background checks ---

void AppModel::startAutoOrient(const PhotoPair& pair)
{
    const qint64 serialAtStart = m_panelSerial;
    const qint64 imageSerialAtStart = m_imageSerial;
    QList<std::pair<PrintSide, QString>> sides{{PrintSide::front, pair.front()}};
    if (pair.back())
        sides.append({PrintSide::back, *pair.back()});
    for (const auto& [side, file] : sides) {
        if (const auto cached = m_orientationVerdicts.constFind(file); cached != m_orientationVerdicts.cend()) {
            applyVerdict(side, *cached, serialAtStart);
            continue;
        }
        m_orientationChecks->check(file, [this, side, file, serialAtStart, imageSerialAtStart](
                                             const OrientationResult& result) {
            if (judgedOldImage(file, imageSerialAtStart))
                return;
            m_orientationVerdicts.insert(file, result);
            applyVerdict(side, result, serialAtStart);
        });
    }
}

void AppModel::dropVerdicts(const QStringList& files)
{
    for (const QString& file : files) {
        m_orientationVerdicts.remove(file);
        m_verdictDroppedAt.insert(file, m_imageSerial);
    }
}

void AppModel::dropAllVerdicts()
{
    m_orientationVerdicts.clear();
    m_verdictDroppedAt.clear();
    m_allVerdictsDroppedAt = m_imageSerial;
}

bool AppModel::judgedOldImage(const QString& file, qint64 imageSerialAtStart) const
{
    return std::max(m_allVerdictsDroppedAt, m_verdictDroppedAt.value(file, 0)) > imageSerialAtStart;
}

void AppModel::applyVerdict(PrintSide side, const OrientationResult& result, qint64 serialAtStart)
{
    if (!AutoOrient::shouldApply(result, serialAtStart, m_panelSerial, m_handTurnedSides.contains(side)))
        return;
    setSideRotation(side, AutoOrient::applied(rotation(side), result.degrees));
    SideSet automatic = m_autoTurnedSides;
    automatic.insert(side);
    setAutoTurnedSides(std::move(automatic));
}

void AppModel::startSweep()
{
    setDatedOnDisk({});
    if (!m_queue.isEmpty()) {
        QStringList fronts;
        for (qsizetype position = 0; position < std::min<qsizetype>(m_queue.size(), m_images->thumbnailCacheLimit());
             ++position)
            fronts.append(m_queue.at(position).front());
        m_images->prefetchThumbnails(fronts);
    }
    m_sweep->start(m_queue, [this](const QStringList& names) {
        QSet<QString> dated = m_datedOnDisk;
        for (const QString& name : names)
            dated.insert(name);
        setDatedOnDisk(std::move(dated));
    });
}

} // namespace corvalen
