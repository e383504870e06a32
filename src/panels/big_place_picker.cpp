/*
 * Lets the user try out a place on a sheet while the model's place stays as it is until
 * useLocation. The choice lives in m_draft and m_draftName, which a settled map click or a picked
 * result changes through setDraft. Search goes through the model: the field and buttons call it,
 * and its signals rebuild the rows and refresh the controls. m_visible follows the map's camera
 * and is the base for step and look. The results panel and the stepper float over the map, placed
 * by layoutOverlays.
 */
#include "panels/big_place_picker.h"

#include "theme/problem_line.h"

#include "panels/search_controls.h"

#include "map/slippy_map.h"
#include "model/app_model.h"
#include "theme/spinner.h"
#include "panels/map_zoom_stepper.h"
#include "panels/pin_mark.h"
#include "panels/search_result_row.h"
#include "theme/card_field_background.h"
#include "theme/primary_button_style.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalen {
namespace {

constexpr int overlayPadding = 10;
constexpr int resultsWidth = 300;
constexpr double resultsCorner = 8;

// A full-width rule of Theme::hairline.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline.current(this)); }
};

// A bar filled with Theme::bar.
class Bar : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::bar.current(this)); }
};

// The floating results list: a rounded rectangle of Theme::rail edged with a hairline, with a shadow.
class ResultsBackground : public QWidget {
public:
    // Has to cover the shadow's furthest reach, as it is painted inside the widget: 6 of spread
    // plus 2 of downward shift makes 8. A wider shadow would be cut off.
    static constexpr int shadowRoom = 8;

    ResultsBackground() { setContentsMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
        // Shadow: black at 0.2, radius 6, two points down, built of widening translucent rings.
        painter.setPen(Qt::NoPen);
        constexpr int rings = 6;
        // From the widest ring to the narrowest, all filled, so they pile up towards the panel and
        // fade outwards. Each has an alpha of 8 (255 * 0.2 / 6 is 8.5, cut to a whole number); six
        // together come to about 0.17.
        for (int ring = rings; ring >= 1; --ring) {
            const double spread = 6.0 * ring / rings;
            painter.setBrush(QColor(0, 0, 0, int(255 * 0.2 / rings)));
            painter.drawRoundedRect(shape.translated(0, 2).adjusted(-spread, -spread, spread, spread),
                                    resultsCorner + spread, resultsCorner + spread);
        }
        painter.setBrush(Theme::rail.current(this));
        painter.drawRoundedRect(shape, resultsCorner, resultsCorner);
        painter.setPen(QPen(Theme::hairline.current(this), 1));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, the line falls wholly inside the shape; the radius
        // shrinks by the same half, 8 to 7.5.
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), resultsCorner - 0.5, resultsCorner - 0.5);
    }
};

QFont coordinateFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

} // namespace

// The draft starts as the model's place but without a name, so a sheet opened on an existing place
// shows only its coordinates.
BigPlacePicker::BigPlacePicker(AppModel& model, const MapRegion& start, const QString& tileURL, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_draft(model.place())
    , m_visible(startRegion(model.place(), start))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Place"));
    setFixedSize(sheetSize);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeSearchBar());
    stack->addWidget(new Divider);
    m_map = new SlippyMap(tileURL);
    m_map->setAccessibleName(accessibleLabel);
    m_map->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack->addWidget(m_map, 1);
    stack->addWidget(new Divider);
    stack->addWidget(makeFooter());

    m_pin = new PinMark;
    m_map->setAnnotation(m_pin);
    m_map->setAnnotationCoordinate(m_draft);
    m_stepper = new MapZoomStepper([this] { step(0.5); }, [this] { step(2.0); }, m_map);
    auto* results = new ResultsBackground;
    // A child of the map but in no layout: it covers part of the map without taking space from it,
    // and its position is in the map's coordinates.
    results->setParent(m_map);
    m_results = results;
    m_resultRows = new QVBoxLayout(m_results);
    m_resultRows->setContentsMargins(0, 4, 0, 4);
    m_resultRows->setSpacing(0);
    m_results->hide();
    // Only now, since a resize leads to layoutOverlays, which uses both m_results and m_stepper.
    m_map->installEventFilter(this);

    m_map->setRegion(m_visible);
    // Takes over the region the map reports, so a later step or look starts from what is shown and
    // not from the last region asked for.
    connect(m_map, &SlippyMap::cameraChangeEnded, this, [this](const MapRegion& region) { m_visible = region; });
    connect(m_map, &SlippyMap::clicked, this, &BigPlacePicker::clicked);
    connect(&m_model, &AppModel::searchResultsChanged, this, [this] {
        rebuildResults();
        showResults(!m_model.searchResults().isEmpty());
    });
    connect(&m_model, &AppModel::searchTextChanged, this, &BigPlacePicker::updateSearchControls);
    connect(&m_model, &AppModel::isSearchingChanged, this, &BigPlacePicker::updateSearchControls);
    // A problem from before the sheet opened stays in the rail; one that comes while it is open shows here.
    connect(&m_model, &AppModel::problemChanged, this, &BigPlacePicker::updateProblem);
    // A search that fails as the one before did leaves the same text: its end shows it all the same.
    connect(&m_model, &AppModel::isSearchingChanged, this, [this] {
        if (m_model.isSearching())
            m_problemRow->hide();
        else
            updateProblem();
    });
    // Results the model still holds from before get their rows, but the panel stays hidden until
    // searchResultsChanged comes.
    rebuildResults();
    updateSearchControls();
    updateReadout();
}

BigPlacePicker::~BigPlacePicker() = default;

MapRegion BigPlacePicker::startRegion(const std::optional<GeoPoint>& place, const MapRegion& start)
{
    if (!place)
        return start;
    const double span = std::min(0.32, start.latitudeDelta);
    return MapRegion{place->latitude(), place->longitude(), span, span};
}

QWidget* BigPlacePicker::makeSearchBar()
{
    auto* bar = new QWidget;
    auto* outer = new QVBoxLayout(bar);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(8);
    m_searchBackground = new CardFieldBackground;
    outer->addWidget(m_searchBackground);
    outer->addWidget(makeProblemRow());
    auto* row = new QHBoxLayout(m_searchBackground);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);

    m_searchButton = new SymbolButton(QStringLiteral("magnifyingglass"), Theme::pixelSize(Theme::TextStyle::body),
                                      Theme::Foreground::secondary);
    m_searchButton->setToolTip(QStringLiteral("Look this place up"));
    connect(m_searchButton, &QAbstractButton::clicked, &m_model, [this] { m_model.searchPlaces(); });
    row->addWidget(m_searchButton);

    m_searchField = new QLineEdit;
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("Search for a place or address"));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_searchField->setFont(Theme::font(Theme::TextStyle::body));
    m_searchField->setText(m_model.searchText());
    // textEdited comes from the user's typing alone, unlike textChanged, so a setText from code
    // isn't sent back to the model as an edit.
    connect(m_searchField, &QLineEdit::textEdited, &m_model, [this](const QString& text) { m_model.setSearchText(text); });
    connect(m_searchField, &QLineEdit::returnPressed, &m_model, [this] { m_model.searchPlaces(); });
    m_searchField->installEventFilter(this);
    row->addWidget(m_searchField, 1);

    m_spinner = new Spinner(16);
    row->addWidget(m_spinner);
    m_clearButton = new SymbolButton(QStringLiteral("xmark.circle.fill"), Theme::pixelSize(Theme::TextStyle::body),
                                     Theme::Foreground::tertiary);
    connect(m_clearButton, &QAbstractButton::clicked, &m_model, [this] { m_model.clearSearch(); });
    row->addWidget(m_clearButton);
    return bar;
}

QWidget* BigPlacePicker::makeProblemRow()
{
    auto* line = new ProblemLine(4);
    m_problemRow = line;
    m_problem = line->text();
    m_problemRow->hide();
    return m_problemRow;
}

void BigPlacePicker::updateProblem()
{
    m_problem->setText(m_model.problem().value_or(QString()));
    m_problemRow->setVisible(m_model.problem().has_value());
}

QWidget* BigPlacePicker::makeFooter()
{
    auto* footer = new Bar;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);

    auto* readout = new QWidget;
    auto* readoutRow = new QHBoxLayout(readout);
    readoutRow->setContentsMargins(0, 0, 0, 0);
    readoutRow->setSpacing(8);
    m_hint = new ThemeText(QStringLiteral("Click the map to drop a pin."), Theme::font(Theme::TextStyle::callout),
                           Theme::Foreground::secondary);
    m_readoutName = new ThemeText(QString(), Theme::font(Theme::TextStyle::callout), Theme::Foreground::primary);
    m_readoutPoint = new ThemeText(QString(), coordinateFont(), Theme::Foreground::secondary);
    m_hint->setObjectName("readoutHint");
    m_readoutName->setObjectName("readoutName");
    m_readoutPoint->setObjectName("readoutPoint");
    readoutRow->addWidget(m_hint);
    readoutRow->addWidget(m_readoutName);
    readoutRow->addWidget(m_readoutPoint);
    row->addWidget(readout, 1);
    row->addSpacing(12);

    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_use = new QPushButton(QStringLiteral("Use this location"));
    PrimaryButtonStyle::apply(m_use);
    // Return belongs to the search field; Escape is Cancel (the dialog's reject).
    for (QPushButton* button : {m_cancel, m_use}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_use, &QPushButton::clicked, this, &BigPlacePicker::useLocation);
    row->addWidget(m_cancel);
    row->addWidget(m_use);
    return footer;
}

// isHidden tells whether the panel itself was hidden; isVisible would also be false while the
// sheet isn't on screen.
bool BigPlacePicker::isShowingResults() const
{
    return !m_results->isHidden();
}

void BigPlacePicker::showResults(bool showing)
{
    m_results->setVisible(showing);
    if (showing) {
        layoutOverlays();
        m_results->raise();
    }
}

void BigPlacePicker::rebuildResults()
{
    // A row may be the one whose click led here: it goes once the click is over.
    while (QLayoutItem* item = m_resultRows->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so the two are freed separately.
        // Hiding and unparenting take the old row out of the panel before layoutOverlays measures
        // it again.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<PlaceSearchResult>& results = m_model.searchResults();
    for (qsizetype index = 0; index < std::min<qsizetype>(results.size(), resultLimit); ++index) {
        auto* row = new SearchResultRow(results[index]);
        // Each row's handler keeps its own copy, as the model's list may change while the row
        // still exists.
        const PlaceSearchResult result = results[index];
        connect(row, &QAbstractButton::clicked, this, [this, result] { pick(result); });
        m_resultRows->addWidget(row);
    }
    layoutOverlays();
}

void BigPlacePicker::pick(const PlaceSearchResult& result)
{
    setDraft(result.point, result.name);
    showResults(false);
    look(result.point);
}

void BigPlacePicker::clicked(QPointF position, int clickCount)
{
    const auto coordinate = m_map->coordinate(position);
    if (!coordinate)
        return;
    const auto token = m_clicks.click(*coordinate, ClickGate<GeoPoint>::uptime(), std::max(1, clickCount));
    if (!token)
        return;
    // The pin waits for the gate, since a second click may still make this a double click. A point
    // dropped by hand has no name, so the name of a result picked before is cleared.
    m_clicks.settleLater(this, *token, [this](const GeoPoint& point) {
        setDraft(point, std::nullopt);
        showResults(false);
    });
}

void BigPlacePicker::useLocation()
{
    // Comes before the draft is read: a user who clicks the map and presses the button at once
    // gets the new point, not the one before.
    if (const auto pending = m_clicks.flush()) {
        setDraft(*pending, std::nullopt);
        showResults(false);
    }
    if (!m_draft)
        return;
    m_model.apply(*m_draft, m_draftName);
    accept();
}

// The one way to change the draft after construction. Point and name are replaced together, so a
// name can't stay beside a point it doesn't belong to.
void BigPlacePicker::setDraft(const std::optional<GeoPoint>& point, const std::optional<QString>& name)
{
    m_draft = point;
    m_draftName = name;
    m_map->setAnnotationCoordinate(m_draft);
    updateReadout();
}

// Keeps a closer view and narrows a wider one: a visible span of 0.05 stays, one of 1.5 becomes
// 0.32.
void BigPlacePicker::look(const GeoPoint& point)
{
    const double span = std::min(0.32, m_visible.latitudeDelta);
    showRegion(MapRegion{point.latitude(), point.longitude(), span, span});
}

void BigPlacePicker::step(double factor)
{
    showRegion(m_visible.stepped(factor));
}

void BigPlacePicker::showRegion(const MapRegion& region)
{
    // Set at once and not left to cameraChangeEnded, so a second step right after the first builds
    // on the first one's target.
    m_visible = region;
    m_map->setRegion(region, true);
}

void BigPlacePicker::updateSearchControls()
{
    SearchControls{m_searchField, m_searchButton, m_spinner, m_clearButton}.show(m_model);
}

void BigPlacePicker::updateReadout()
{
    // Three states: no draft shows the hint and disables the button, a draft without a name shows
    // the coordinates, and a named one shows name and coordinates. With five decimals, 48.8583701
    // reads 48.85837.
    m_hint->setVisible(!m_draft);
    m_readoutName->setVisible(m_draft && m_draftName);
    m_readoutPoint->setVisible(m_draft.has_value());
    m_readoutName->setText(m_draftName.value_or(QString()));
    m_readoutPoint->setText(m_draft ? QString::asprintf("%.5f, %.5f", m_draft->latitude(), m_draft->longitude())
                                    : QString());
    m_use->setEnabled(m_draft.has_value());
}

void BigPlacePicker::layoutOverlays()
{
    // The widget starts at 10 - 8 = 2 and is 300 + 16 = 316 wide, which puts the painted panel at
    // 10 with a width of 300. The width is fixed first, so adjustSize has only the height to find.
    const int room = ResultsBackground::shadowRoom;
    m_results->setFixedWidth(resultsWidth + 2 * room);
    m_results->adjustSize();
    m_results->move(overlayPadding - room, overlayPadding - room);
    // Held to the bottom right corner, so each resize of the map has to place it again. Adding
    // shadowMargin lets the shadow run into the padding.
    m_stepper->move(m_map->width() - overlayPadding - m_stepper->width() + MapGhostBackground::shadowMargin,
                    m_map->height() - overlayPadding - m_stepper->height() + MapGhostBackground::shadowMargin);
}

bool BigPlacePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_map && event->type() == QEvent::Resize)
        layoutOverlays();
    // On either event the focus has already moved, so hasFocus gives the new state for both.
    if (watched == m_searchField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_searchBackground->setFocused(m_searchField->hasFocus());
    return QDialog::eventFilter(watched, event);
}

void BigPlacePicker::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::rail.current(this));
}

} // namespace corvalen
