/*
 * Keeps two text fields and the model's place in step. A change in the model reaches the fields
 * through fill, but only while neither has the rail focus, so text being typed is not rewritten
 * under the caret. Typing goes the other way through typed, which sets the place only when both
 * texts read as numbers.
 */
#include "panels/coordinate_fields.h"

#include "model/app_model.h"
#include "panels/coordinate_text.h"
#include "panels/rail_focus.h"
#include "theme/card_field_background.h"
#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvalen {
namespace {

QFont fieldFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    return font;
}

QString degrees(double value)
{
    // asprintf ignores the user's locale and writes a decimal point, which CoordinateText::read
    // needs: 48.858372 becomes 48.85837.
    return QString::asprintf("%.5f", value);
}

} // namespace

CoordinateFields::CoordinateFields(AppModel& model, RailFocus& focus, QWidget* parent)
    : QWidget(parent), m_model(model), m_focus(focus)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(field(QStringLiteral("Latitude"), m_latitude, m_latitudeBackground), 1);
    row->addWidget(field(QStringLiteral("Longitude"), m_longitude, m_longitudeBackground), 1);
    m_focus.tie(m_latitude, RailField::latitude);
    m_focus.tie(m_longitude, RailField::longitude);

    fill(m_model.place());
    connect(&m_model, &AppModel::placeChanged, this, [this] {
        if (!m_focus.is(RailField::latitude) && !m_focus.is(RailField::longitude))
            fill(m_model.place());
    });
    // Only the user's typing reads the texts: a fill must not round the place to five decimals.
    connect(m_latitude, &QLineEdit::textEdited, this, &CoordinateFields::typed);
    connect(m_longitude, &QLineEdit::textEdited, this, &CoordinateFields::typed);
    connect(&m_focus, &RailFocus::fieldChanged, this, &CoordinateFields::showFocus);
    showFocus();
}

// Builds one labelled column and hands the new edit and background back through the reference
// parameters. It has to run for both fields before tie, fill and showFocus use those pointers.
QWidget* CoordinateFields::field(const QString& title, QLineEdit*& edit, CardFieldBackground*& background)
{
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    background = new CardFieldBackground;
    auto* inside = new QHBoxLayout(background);
    inside->setContentsMargins(8, 6, 8, 6);
    edit = new QLineEdit;
    edit->setFrame(false);
    edit->setFont(fieldFont());
    // The card background shows the focus through showFocus, so the macOS focus ring is turned
    // off.
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    edit->setAccessibleName(title);
    inside->addWidget(edit);
    stack->addWidget(background);
    stack->addWidget(new ThemeText(title, Theme::font(Theme::TextStyle::caption2), Theme::Foreground::secondary));
    return column;
}

QString CoordinateFields::latitudeText() const
{
    return m_latitude->text();
}

QString CoordinateFields::longitudeText() const
{
    return m_longitude->text();
}

// Without a place both fields are emptied.
void CoordinateFields::fill(const std::optional<GeoPoint>& point)
{
    m_latitude->setText(point ? degrees(point->latitude()) : QString());
    m_longitude->setText(point ? degrees(point->longitude()) : QString());
}

// Runs on each keystroke in either field. While one text is unfinished, such as an empty field or
// a lone minus sign, the model keeps the place it has.
void CoordinateFields::typed()
{
    const auto latitude = CoordinateText::read(m_latitude->text());
    if (!latitude)
        return;
    const auto longitude = CoordinateText::read(m_longitude->text());
    if (!longitude)
        return;
    const GeoPoint point(*latitude, *longitude);
    // An edit that leaves the value as it was, such as 12.5 becoming 12.50, stops here and does
    // not set the place again.
    if (m_model.place() == point)
        return;
    m_model.setPlace(point);
}

void CoordinateFields::showFocus()
{
    m_latitudeBackground->setFocused(m_focus.is(RailField::latitude));
    m_longitudeBackground->setFocused(m_focus.is(RailField::longitude));
}

} // namespace corvalen
