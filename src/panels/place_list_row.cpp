/*
 * Draws and sizes one row of a place list, and turns a click into the action given to the
 * constructor. paintEvent works from both ends: the badge goes at the left, the check mark and the
 * coordinates at the right, and the name gets what remains between them. sizeHint adds up the same
 * constants and fonts, so a change to the layout has to be made in both. Selection is set from
 * outside through setSelected and feeds the paint, the width and the state that screen readers
 * see.
 */
#include "panels/place_list_row.h"

#include "theme/theme.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {
namespace {

// A row is a button that also says whether it holds the current place.
class PlaceListRowAccessible : public QAccessibleWidget {
public:
    explicit PlaceListRowAccessible(PlaceListRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const PlaceListRow*>(widget())->isSelected();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // click() emits clicked, so a press from a screen reader runs the same action as the
        // mouse.
        if (action == pressAction())
            static_cast<PlaceListRow*>(widget())->click();
    }
};

// Qt may ask this about other objects too, so it answers null for them and lets Qt look further.
// The name comes from the meta-object because it includes the namespace.
QAccessibleInterface* placeListRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(PlaceListRow::staticMetaObject.className()) && object->isWidgetType())
        return new PlaceListRowAccessible(static_cast<PlaceListRow*>(object));
    return nullptr;
}

constexpr double padding = 6;
constexpr double spacing = 8;
constexpr double minimumGap = 6;
constexpr double badgeSide = 18;
constexpr double checkWidth = 11;
constexpr double rowHeight = 28;
constexpr double cornerRadius = 6;

QFont nameFont(bool selected) { return Theme::systemFont(12.5, selected ? QFont::Medium : QFont::Normal); }
QFont coordinateFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    return font;
}

} // namespace

PlaceListRow::PlaceListRow(std::optional<QString> name, const GeoPoint& point, bool selected, const QString& help,
                           std::function<void()> action, Badge leading, QWidget* parent)
    : QAbstractButton(parent), m_name(std::move(name)), m_point(point), m_selected(selected), m_badge(leading)
{
    // A static initialiser runs once, so the factory is installed with the first row and not again
    // for each one.
    static const bool accessibleInstalled = (QAccessible::installFactory(placeListRowAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(help);
    setAccessibleName(shownName());
    setAccessibleDescription(help);
    setCheckable(false);
    // `action` must hold a function: calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QString PlaceListRow::shownCoordinates() const
{
    // 48.85837 and 2.29448 read as "48.8584, 2.2945"; asprintf writes a decimal point whatever the
    // locale.
    return QString::asprintf("%.4f, %.4f", m_point.latitude(), m_point.longitude());
}

void PlaceListRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The name turns medium weight when selected, which can change its width and so the size hint.
    updateGeometry();
    update();
    QAccessible::State changed;
    // Marks which state changed, not its new value; the reader asks state() for that, so
    // m_selected has to be set first.
    changed.selected = true;
    QAccessibleStateChangeEvent notice(this, changed);
    QAccessible::updateAccessibility(&notice);
}

QSize PlaceListRow::sizeHint() const
{
    // The fixed parts come to 63, so a name of 80 and coordinates of 90 ask for 233.
    const double width = padding + badgeSide + spacing + QFontMetricsF(nameFont(m_selected)).horizontalAdvance(shownName())
                         + minimumGap + QFontMetricsF(coordinateFont()).horizontalAdvance(shownCoordinates()) + spacing
                         + checkWidth + padding;
    const double height = std::max(rowHeight, QFontMetricsF(nameFont(m_selected)).height());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize PlaceListRow::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void PlaceListRow::paintBadge(QPainter& painter, const QRectF& square) const
{
    switch (m_badge.kind) {
    case Badge::Kind::number: {
        QColor fill = Theme::accent.current(this);
        fill.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(square, 4, 4);
        const QFont font = Theme::font(Theme::TextStyle::caption, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Theme::accent.current(this));
        const QString digits = QString::number(m_badge.number);
        const QFontMetricsF metrics(font);
        const double width = Theme::monospacedDigitsWidth(font, digits);
        // Puts the baseline where the text is centred by height: with an ascent of 10 and a
        // descent of 2 it lies 4 below the middle, and the text reaches 6 either way.
        const QPointF origin(square.center().x() - width / 2,
                             square.center().y() + (metrics.ascent() - metrics.descent()) / 2);
        Theme::drawMonospacedDigits(painter, origin, digits);
        break;
    }
    case Badge::Kind::clock: {
        const double side = Theme::pixelSize(Theme::TextStyle::caption2);
        const QRectF symbol(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        Theme::drawSymbol(painter, symbol, QStringLiteral("clock"),
                          Theme::foreground(Theme::Foreground::tertiary, this));
        break;
    }
    // Nothing is drawn, but paintEvent still steps past the square, so the names line up with
    // those of badged rows.
    case Badge::Kind::blank:
        break;
    }
}

void PlaceListRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_selected || m_hovering) {
        QColor fill = m_selected ? Theme::accent.current(this) : Theme::foreground(Theme::Foreground::primary, this);
        fill.setAlphaF(m_selected ? 0.1 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    }
    const double middle = bounds.center().y();
    double x = padding;
    paintBadge(painter, QRectF(x, middle - badgeSide / 2, badgeSide, badgeSide));
    x += badgeSide + spacing;

    // The check mark's room is kept even when the row is not selected, so the coordinates do not
    // jump. In a row 240 wide with coordinates of 90, the check starts at 223, the coordinates at
    // 125, and the name has 87 from 32.
    const double checkLeft = bounds.width() - padding - checkWidth;
    const QFont coordinates = coordinateFont();
    const double coordinatesWidth = QFontMetricsF(coordinates).horizontalAdvance(shownCoordinates());
    const double coordinatesLeft = checkLeft - spacing - coordinatesWidth;

    const QFont name = nameFont(m_selected);
    painter.setFont(name);
    painter.setPen(Theme::foreground(m_name ? Theme::Foreground::primary : Theme::Foreground::secondary, this));
    // In a very narrow row the difference is negative; clamping it gives the name no room instead
    // of an inverted rectangle.
    const double nameWidth = std::max(0.0, coordinatesLeft - minimumGap - x);
    painter.drawText(QRectF(x, bounds.top(), nameWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(name).elidedText(shownName(), Qt::ElideRight, nameWidth));

    painter.setFont(coordinates);
    painter.setPen(Theme::foreground(Theme::Foreground::tertiary, this));
    painter.drawText(QRectF(coordinatesLeft, bounds.top(), coordinatesWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownCoordinates());

    if (m_selected) {
        const QRectF check(checkLeft, middle - checkWidth / 2, checkWidth, checkWidth);
        Theme::drawSymbol(painter, check.adjusted(0.5, 0.5, -0.5, -0.5), QStringLiteral("checkmark"),
                          Theme::accent.current(this));
    }
}

void PlaceListRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlaceListRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvalen
