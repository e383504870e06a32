/*
 * Shows the store's places as a column of rows and turns clicks, typing and drops into calls on
 * the store. The widgets are not changed directly by an edit: the store's placesChanged signal
 * leads to followStore, which either updates the existing rows or has rebuildRows replace them.
 * The selection is kept as an id, not a position, so it survives a reorder and is dropped when its
 * place is gone. Drags start in a row and end in this widget's drop handler, with the row's
 * position as the payload.
 */
#include "settings/places_settings.h"

#include "model/app_model.h"
#include "places/places_store.h"
#include "settings/rounded_fill.h"
#include "settings/saved_place_row.h"
#include "settings/settings_heading.h"
#include "settings/symbol_view.h"
#include "theme/theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvalen {

namespace {

const QString intro = QStringLiteral(
    "The first nine are the ones the number keys 1 to 9 apply while you review. Drag to reorder, or use the "
    "arrows.");
const QString emptyText = QStringLiteral("No saved places yet. Set a pin on the map and choose Save this place.");

// The parent must not be null: its palette supplies the icon's colour and its pixel ratio the
// icon's resolution.
QPushButton* symbolButton(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    const QColor ink = parent->palette().color(QPalette::ButtonText);
    button->setIcon(QIcon(Theme::symbol(symbol, ink, 12, parent->devicePixelRatioF())));
    button->setIconSize(QSize(12, 12));
    return button;
}

} // namespace

PlacesSettings::PlacesSettings(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_store(model.places())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    layout->addWidget(makeSettingsNote(intro, Theme::TextStyle::callout));

    m_stack = new QStackedLayout;
    // The order fixes the page numbers that showsEmptyState and rebuildRows rely on: 0 is the
    // list, 1 the empty state.
    m_stack->addWidget(makeList());
    m_stack->addWidget(makeEmptyState());
    layout->addLayout(m_stack, 1);
    layout->addWidget(makeButtons());

    setAcceptDrops(true);
    connect(&m_store, &PlacesStore::placesChanged, this, &PlacesSettings::followStore);
    // Needs the list, the stack and the buttons in place, since it ends in select, which enables
    // or disables the buttons.
    rebuildRows();
}

QWidget* PlacesSettings::makeList()
{
    auto* background = new RoundedFill(Ink(Theme::field).withOpacity(0.5), 6);
    auto* outer = new QVBoxLayout(background);
    outer->setContentsMargins(0, 6, 0, 6);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("placesList");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_listArea = new QWidget;
    m_listArea->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_listArea);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    // The trailing stretch keeps a short list at the top; rows are inserted in front of it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_listArea);
    m_listArea->setAutoFillBackground(false); // setWidget turns it on; the list's background shows
    outer->addWidget(scroll);
    return background;
}

QWidget* PlacesSettings::makeEmptyState()
{
    auto* empty = new QWidget;
    empty->setObjectName("placesEmpty");
    auto* layout = new QVBoxLayout(empty);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto* symbol = new SymbolView(QStringLiteral("mappin.slash"), Theme::pixelSize(Theme::TextStyle::title2),
                                  Theme::Foreground::tertiary);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* text = makeSettingsNote(emptyText, Theme::TextStyle::callout);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(text);
    layout->addStretch(1);
    return empty;
}

QWidget* PlacesSettings::makeButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_up = symbolButton(QStringLiteral("arrow.up"), QString(), this);
    m_up->setObjectName("moveUp");
    m_up->setAccessibleName(QStringLiteral("Move Up"));
    m_down = symbolButton(QStringLiteral("arrow.down"), QString(), this);
    m_down->setObjectName("moveDown");
    m_down->setAccessibleName(QStringLiteral("Move Down"));
    m_delete = symbolButton(QStringLiteral("trash"), QStringLiteral("Delete"), this);
    m_delete->setObjectName("deletePlace");
    connect(m_up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { move(1); });
    connect(m_delete, &QPushButton::clicked, this, &PlacesSettings::deleteSelected);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    layout->addStretch(1);
    layout->addWidget(m_delete);
    return row;
}

QList<SavedPlaceRow*> PlacesSettings::rows() const
{
    QList<SavedPlaceRow*> rows;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        // The stretch item has no widget, so the cast gives null and it is skipped.
        if (auto* row = qobject_cast<SavedPlaceRow*>(m_rowsLayout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

bool PlacesSettings::showsEmptyState() const
{
    return m_stack->currentIndex() == 1;
}

void PlacesSettings::followStore()
{
    const QList<SavedPlace>& places = m_store.places();
    const QList<SavedPlaceRow*> shown = rows();
    // Rows and places are compared by id, position by position, so an addition, a removal or a
    // reorder rebuilds the list. The size is checked first, which keeps both indexes in range.
    bool sameOrder = shown.size() == places.size();
    for (qsizetype i = 0; sameOrder && i < places.size(); ++i)
        sameOrder = shown.at(i)->id() == places.at(i).id();
    if (!sameOrder) {
        rebuildRows();
        return;
    }
    // A rename: keep the rows, so the field being typed in keeps its text, cursor and focus.
    for (qsizetype i = 0; i < places.size(); ++i)
        shown.at(i)->follow(places.at(i));
}

void PlacesSettings::rebuildRows()
{
    // Later, not now: the row being dragged is still inside its drag when a drop rebuilds the list.
    for (SavedPlaceRow* row : rows()) {
        // Taken out of the layout at once, so rows() no longer counts a row that is still waiting
        // for its deletion; hidden because it remains a child of the list area until then.
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    const QList<SavedPlace>& places = m_store.places();
    for (qsizetype i = 0; i < places.size(); ++i) {
        auto* row = new SavedPlaceRow(i, places.at(i), m_listArea);
        connect(row, &SavedPlaceRow::pressed, this, [this](const QUuid& id) { select(id); });
        connect(row, &SavedPlaceRow::renamed, this, [this](const QUuid& id, const QString& name) {
            m_store.rename(id, name);
        });
        // Inserting at i puts the rows in store order and leaves the stretch last.
        m_rowsLayout->insertWidget(int(i), row);
    }
    // A selection whose place was removed would otherwise keep the buttons enabled for nothing.
    if (m_selection && std::none_of(places.cbegin(), places.cend(),
                                    [this](const SavedPlace& place) { return place.id() == *m_selection; }))
        m_selection.reset();
    m_stack->setCurrentIndex(places.isEmpty() ? 1 : 0);
    // The new rows start unselected, so the kept selection has to be applied to them again.
    select(m_selection);
}

void PlacesSettings::select(std::optional<QUuid> id)
{
    m_selection = id;
    for (SavedPlaceRow* row : rows())
        row->setSelected(id && row->id() == *id);
    refreshButtons();
}

void PlacesSettings::refreshButtons()
{
    for (QPushButton* button : {m_up, m_down, m_delete})
        button->setEnabled(m_selection.has_value());
}

void PlacesSettings::move(int step)
{
    if (!m_selection)
        return;
    const QList<SavedPlace>& places = m_store.places();
    const auto found = std::find_if(places.cbegin(), places.cend(),
                                    [this](const SavedPlace& place) { return place.id() == *m_selection; });
    if (found == places.cend())
        return;
    const qsizetype from = found - places.cbegin();
    const qsizetype to = from + step;
    // The first place cannot go up nor the last one down; both leave the store untouched.
    if (to < 0 || to >= places.size())
        return;
    // The target is an offset in the list before the move, naming the row to insert in front of.
    // Moving position 2 down gives to = 3 and passes 4, past its neighbour; moving it up gives to
    // = 1 and passes 1.
    m_store.reorderPlaces({from}, step > 0 ? to + 1 : to);
}

void PlacesSettings::deleteSelected()
{
    if (m_selection)
        m_store.removePlace(*m_selection);
    // No neighbour is selected in its stead, so a second click on Delete cannot remove another
    // place.
    select(std::nullopt);
}

void PlacesSettings::dropRow(qsizetype from, qsizetype to)
{
    // Dropping a row just before or just after itself changes nothing: for row 2 these are the
    // offsets 2 and 3. The position comes from drag data, so it is checked against the current
    // list.
    if (from < 0 || from >= m_store.places().size() || to == from || to == from + 1)
        return;
    m_store.reorderPlaces({from}, to);
}

qsizetype PlacesSettings::dropOffset(QPoint at) const
{
    const QList<SavedPlaceRow*> shown = rows();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Mapped into this widget's coordinates, those of the drop position, so scrolling the list
        // is accounted for.
        const QRect area(shown.at(i)->mapTo(this, QPoint()), shown.at(i)->size());
        // The upper half of a row means before it, the lower half after it. With rows 30 high
        // starting at 0, 32 and 64, the centres are 14, 46 and 78: a drop at 40 gives 1, and one
        // at 100 gives 3, the end of the list.
        if (at.y() < area.center().y())
            return i;
    }
    return shown.size();
}

void PlacesSettings::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here Qt sends neither the moves nor the drop, so drags of other data end
    // at this point.
    if (event->mimeData()->hasFormat(SavedPlaceRow::dragFormat))
        event->acceptProposedAction();
}

void PlacesSettings::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(SavedPlaceRow::dragFormat))
        event->acceptProposedAction();
}

void PlacesSettings::dropEvent(QDropEvent* event)
{
    bool ok = false;
    // Missing or non-numeric data leaves ok false, and the drop is then not accepted.
    const qsizetype from = event->mimeData()->data(SavedPlaceRow::dragFormat).toLongLong(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    dropRow(from, dropOffset(event->position().toPoint()));
}

} // namespace corvalen
