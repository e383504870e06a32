/*
 * Builds the place panel as one column of widgets and keeps it in step with the model. Clicks and
 * typing call the model, and most of what the panel shows is then refreshed by the model's change
 * signals, not by the code that handled the click. A change of the places list rebuilds the saved
 * and history rows, while a change of the current place only marks the existing rows again. The
 * constructor creates all sections before it connects signals and runs the first refresh, because
 * the refresh methods use the section widgets without null checks.
 */
#include "panels/place_panel.h"

#include "panels/search_controls.h"

#include "model/app_model.h"
#include "theme/spinner.h"
#include "panels/coordinate_fields.h"
#include "panels/coordinate_text.h"
#include "panels/place_list_row.h"
#include "panels/place_map.h"
#include "panels/plain_text_button.h"
#include "panels/rail_focus.h"
#include "panels/results_popover.h"
#include "places/places_store.h"
#include "theme/card_field_background.h"
#include "theme/key_hint.h"
#include "theme/panel_action.h"
#include "theme/panel_header.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalen {
namespace {

// The field has no frame and a transparent background, so the card it is placed on shows through.
// The placeholder doubles as the accessible name, since no separate label is made for the field.
QLineEdit* plainField(const QString& placeholder)
{
    auto* field = new QLineEdit;
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(Theme::TextStyle::body));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field->setAccessibleName(placeholder);
    return field;
}

// The layout is installed on the owner, which then owns it and becomes the parent of each widget
// added to it.
QVBoxLayout* stack(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void clearLayout(QVBoxLayout* layout)
{
    // A row may be the one whose click led here: it goes once the click is over.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detaching takes the row out of the list at once. savedRows() and historyRows() look
            // for direct children, so a row still waiting for its deletion is not found by them.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the layout item over to the caller. Deleting the item frees only the item,
        // not the widget it held.
        delete item;
    }
}

ThemeText* caption(const QString& text)
{
    return new ThemeText(text, Theme::font(Theme::TextStyle::caption), Theme::Foreground::secondary);
}

} // namespace

PlacePanel::PlacePanel(AppModel& model, RailFocus& focus, const QString& tileURL, QWidget* parent)
    : QWidget(parent), m_model(model), m_focus(focus)
{
    auto* layout = stack(this, 10);
    m_clear = new PanelAction(QStringLiteral("Clear"), [this] { m_model.clearPlace(); });
    layout->addWidget(new PanelHeader(QStringLiteral("Place"), m_clear));
    layout->addWidget(makeSearchField());
    m_coordinates = new CoordinateFields(m_model, m_focus);
    layout->addWidget(m_coordinates);
    m_map = new PlaceMap(m_model, m_focus, tileURL);
    layout->addWidget(m_map);
    layout->addWidget(makeSavedPlaces());
    layout->addWidget(makeHistory());
    // The stretch takes the spare height, so the sections stay together at the top of a tall
    // panel.
    layout->addStretch(1);

    // The rows are replaced before the popover is shown, so it opens with the new results. An
    // empty list closes it, and while the big map is open the results are stored but not shown.
    connect(&m_model, &AppModel::searchResultsChanged, this, [this] {
        m_popover->setResults(m_model.searchResults());
        setShowingResults(!m_model.searchResults().isEmpty() && !isShowingBigMap());
    });
    // Only opening the big map acts here. Closing it does not bring the results back; they wait
    // for the next searchResultsChanged.
    connect(m_map, &PlaceMap::expandedChanged, this, [this] {
        if (isShowingBigMap())
            setShowingResults(false);
    });
    connect(&m_model, &AppModel::placeChanged, this, [this] {
        updatePlaceActions();
        updateSelection();
    });
    connect(&m_model, &AppModel::placesChanged, this, [this] {
        rebuildSavedRows();
        rebuildHistoryRows();
    });
    connect(&m_model, &AppModel::searchTextChanged, this, &PlacePanel::updateSearchControls);
    connect(&m_model, &AppModel::isSearchingChanged, this, &PlacePanel::updateSearchControls);
    connect(&m_focus, &RailFocus::fieldChanged, this, &PlacePanel::updateFocusLooks);

    // Signals report only later changes, so the state the model and the focus already have is read
    // once here.
    rebuildSavedRows();
    rebuildHistoryRows();
    updatePlaceActions();
    updateSearchControls();
    updateFocusLooks();
}

PlacePanel::~PlacePanel() = default;

QWidget* PlacePanel::makeSearchField()
{
    m_searchBackground = new CardFieldBackground;
    auto* row = new QHBoxLayout(m_searchBackground);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_searchButton = new SymbolButton(QStringLiteral("magnifyingglass"), Theme::pixelSize(Theme::TextStyle::body),
                                      Theme::Foreground::secondary);
    m_searchButton->setToolTip(QStringLiteral("Look this place up"));
    connect(m_searchButton, &QAbstractButton::clicked, this, &PlacePanel::submitSearch);
    row->addWidget(m_searchButton);

    m_searchField = plainField(QStringLiteral("Search for a place or address"));
    m_searchField->setText(m_model.searchText());
    // textEdited fires for the user's edits but not for setText, so text written into the field by
    // code is not sent back to the model.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSearchText(text); });
    m_focus.tie(m_searchField, RailField::search);
    row->addWidget(m_searchField, 1);

    m_spinner = new Spinner(16);
    row->addWidget(m_spinner);
    m_clearSearch = new SymbolButton(QStringLiteral("xmark.circle.fill"), Theme::pixelSize(Theme::TextStyle::body),
                                     Theme::Foreground::tertiary);
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_model.clearSearch(); });
    row->addWidget(m_clearSearch);

    // The popover hangs below the whole search card but passes its keys to the field, so the user
    // can go on typing while the results are open.
    m_popover = new ResultsPopover(m_searchBackground, m_searchField);
    connect(m_popover, &ResultsPopover::picked, this, [this](const PlaceSearchResult& result) {
        m_model.apply(result.point, result.name);
        setShowingResults(false);
    });
    // The popover can close by itself, for example on a click outside it. Without this the flag
    // would still say that results are showing.
    connect(m_popover, &ResultsPopover::closed, this, [this] { m_showingResults = false; });
    return m_searchBackground;
}

QWidget* PlacePanel::makeSavedPlaces()
{
    auto* section = new QWidget;
    auto* layout = stack(section, 6);
    m_savePlace = new PanelAction(QStringLiteral("Save this place"), [this] { startNaming(); });
    layout->addWidget(new PanelHeader(QStringLiteral("Saved places"), m_savePlace));

    m_namingRow = new QWidget;
    auto* naming = new QHBoxLayout(m_namingRow);
    naming->setContentsMargins(0, 0, 0, 0);
    naming->setSpacing(6);
    m_nameBackground = new CardFieldBackground;
    auto* inside = new QHBoxLayout(m_nameBackground);
    inside->setContentsMargins(8, 5, 8, 5);
    m_nameField = plainField(QStringLiteral("Name this place"));
    inside->addWidget(m_nameField);
    m_focus.tie(m_nameField, RailField::placeName);
    naming->addWidget(m_nameBackground, 1);
    m_saveName = new QPushButton(QStringLiteral("Save"));
    // Inside a dialog a push button is auto-default and Return could press it; this switches that
    // off.
    m_saveName->setAutoDefault(false);
    connect(m_saveName, &QPushButton::clicked, this, &PlacePanel::commitNewPlace);
    naming->addWidget(m_saveName);
    m_cancelName = new PlainTextButton(QStringLiteral("Cancel"), Theme::font(Theme::TextStyle::caption),
                                       Theme::Foreground::secondary);
    connect(m_cancelName, &QAbstractButton::clicked, this, [this] { setNaming(false); });
    naming->addWidget(m_cancelName);
    // textChanged also fires when startNaming() clears old text, so Save is disabled again for
    // each new attempt. The field starts empty and clearing it then signals nothing, which is why
    // the first state is set by hand below.
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_saveName->setEnabled(!CoordinateText::trimBlanks(text).isEmpty());
    });
    m_saveName->setEnabled(false);
    m_namingRow->hide();
    layout->addWidget(m_namingRow);

    m_noSaved = caption(noSavedPlacesText);
    m_noSaved->setWordWrap(true);
    layout->addWidget(m_noSaved);
    // This widget is the direct parent of the saved rows: savedRows() searches it, and hiding it
    // hides them together.
    m_savedList = new QWidget;
    m_savedRows = stack(m_savedList, 2);
    layout->addWidget(m_savedList);

    m_hintRow = new QWidget;
    auto* hint = new QHBoxLayout(m_hintRow);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(4);
    hint->addWidget(caption(QStringLiteral("While typing, press")));
    hint->addWidget(new KeyHint(QStringLiteral("esc")));
    hint->addWidget(caption(QStringLiteral("first, then a number.")));
    hint->addStretch(1);
    // The last item is the stretch, which has no widget, so the loop stops before it: with three
    // widgets and the stretch, count() is 4 and the indexes are 0 to 2.
    for (int index = 0; index < hint->count() - 1; ++index)
        hint->itemAt(index)->widget()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_hintRow);
    return section;
}

QWidget* PlacePanel::makeHistory()
{
    m_history = new QWidget;
    auto* layout = stack(m_history, 6);
    layout->addWidget(new PanelHeader(QStringLiteral("Recently used")));
    // No member keeps this widget; historyRows() reaches it as the parent widget of m_historyRows.
    auto* list = new QWidget;
    m_historyRows = stack(list, 2);
    layout->addWidget(list);
    return m_history;
}

// No text is passed along, because each edit of the field has already gone to the model through
// textEdited.
void PlacePanel::submitSearch()
{
    m_model.searchPlaces();
}

// The map holds this state and the panel keeps no copy, so the two cannot differ.
bool PlacePanel::isShowingBigMap() const
{
    return m_map->isExpanded();
}

// The visibility checks keep an open popover from being popped up again when new results arrive.
// Hiding it emits closed, which writes the same false to the flag once more.
void PlacePanel::setShowingResults(bool showing)
{
    m_showingResults = showing;
    if (showing && !m_popover->isVisible())
        m_popover->popUp();
    else if (!showing && m_popover->isVisible())
        m_popover->hide();
}

// The old text is cleared so that a cancelled name does not come back. The row is shown before the
// focus value is set, so the field is no longer hidden when RailFocus focuses it.
void PlacePanel::startNaming()
{
    m_nameField->clear();
    setNaming(true);
    m_focus.setField(RailField::placeName);
}

void PlacePanel::commitNewPlace()
{
    const QString name = CoordinateText::trimBlanks(m_nameField->text());
    // A blank name leaves the naming row open and the focus where it is.
    if (name.isEmpty())
        return;
    // The saved list is not touched here; its rows are rebuilt when the model emits placesChanged.
    m_model.saveCurrentPlace(name);
    setNaming(false);
    m_focus.clear();
}

// The naming row and the action that opens it trade places, so one of the two is hidden whenever
// the other is on offer.
void PlacePanel::setNaming(bool naming)
{
    m_namingPlace = naming;
    m_namingRow->setVisible(naming);
    m_savePlace->setVisible(!naming);
}

// Points are compared by rounded key, not by raw coordinates, so several rows with the same key
// are all marked. With no current place the answer is false.
bool PlacePanel::isCurrent(const GeoPoint& point) const
{
    return m_model.place() && m_model.place()->roundedKey() == point.roundedKey();
}

QList<PlaceListRow*> PlacePanel::savedRows() const
{
    return m_savedList->findChildren<PlaceListRow*>(Qt::FindDirectChildrenOnly);
}

QList<PlaceListRow*> PlacePanel::historyRows() const
{
    return m_historyRows->parentWidget()->findChildren<PlaceListRow*>(Qt::FindDirectChildrenOnly);
}

void PlacePanel::rebuildSavedRows()
{
    clearLayout(m_savedRows);
    const QList<SavedPlace>& places = m_model.places().places();
    for (qsizetype position = 0; position < places.size(); ++position) {
        const SavedPlace& place = places[position];
        // The click callback keeps its own copies of point and name, because the list behind the
        // reference may have changed by the time of the click.
        const GeoPoint point = place.point();
        const QString name = place.name;
        PlaceListRow::Badge badge;
        // Positions 0 to 8 get the numbers 1 to 9; the tenth place and those after it keep the
        // default badge.
        if (position < 9)
            badge = {PlaceListRow::Badge::Kind::number, int(position) + 1};
        m_savedRows->addWidget(new PlaceListRow(name, point, isCurrent(point), QStringLiteral("Pin ") + name,
                                                [this, point, name] { m_model.apply(point, name); }, badge));
    }
    // The explaining text and the list with its key hint exclude each other.
    m_noSaved->setVisible(places.isEmpty());
    m_savedList->setVisible(!places.isEmpty());
    m_hintRow->setVisible(!places.isEmpty());
}

void PlacePanel::rebuildHistoryRows()
{
    clearLayout(m_historyRows);
    const QList<PlaceHistoryEntry>& history = m_model.places().history();
    // With 10 entries and a limit of 6 the first 6 get rows; with 4 entries all 4 do.
    for (qsizetype position = 0; position < std::min<qsizetype>(history.size(), historyLimit); ++position) {
        const PlaceHistoryEntry& entry = history[position];
        const GeoPoint point = entry.point();
        // An entry may have no name. The missing name is passed on as it is to both the row and
        // apply(), and only the tooltip changes its wording.
        const std::optional<QString> name = entry.name;
        const QString help = name ? QStringLiteral("Pin ") + *name + QStringLiteral(" again")
                                  : QStringLiteral("Pin this spot again");
        m_historyRows->addWidget(new PlaceListRow(name, point, isCurrent(point), help,
                                                  [this, point, name] { m_model.apply(point, name); },
                                                  {PlaceListRow::Badge::Kind::clock, 0}));
    }
    m_history->setVisible(!history.isEmpty());
}

// The rows stay in place, so a click on a row that changes the place does not replace that row.
void PlacePanel::updateSelection()
{
    for (PlaceListRow* row : savedRows() + historyRows())
        row->setSelected(isCurrent(row->point()));
}

// Both actions need a current place: one clears it, the other saves it.
void PlacePanel::updatePlaceActions()
{
    m_clear->setEnabled(m_model.place().has_value());
    m_savePlace->setEnabled(m_model.place().has_value());
}

void PlacePanel::updateSearchControls()
{
    SearchControls{m_searchField, m_searchButton, m_spinner, m_clearSearch}.show(m_model);
}

// The look follows the RailFocus value and not the widgets' own focus state.
void PlacePanel::updateFocusLooks()
{
    m_searchBackground->setFocused(m_focus.is(RailField::search));
    m_nameBackground->setFocused(m_focus.is(RailField::placeName));
}

void PlacePanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvalen
