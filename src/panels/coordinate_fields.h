#pragma once

#include "values/geo_point.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace corvalen {

class AppModel;
class CardFieldBackground;
class RailFocus;

// The Latitude and Longitude fields side by side. They show the model's place with five decimals,
// except while one of them has the rail focus, and a change the user types that reads as two numbers
// sets the place at once (clamped to the valid ranges).
class CoordinateFields : public QWidget {
    Q_OBJECT
public:
    CoordinateFields(AppModel& model, RailFocus& focus, QWidget* parent = nullptr);

    QString latitudeText() const;
    QString longitudeText() const;
    QLineEdit* latitudeEdit() const { return m_latitude; }
    QLineEdit* longitudeEdit() const { return m_longitude; }

private:
    QWidget* field(const QString& title, QLineEdit*& edit, CardFieldBackground*& background);
    void fill(const std::optional<GeoPoint>& point);
    void typed();
    void showFocus();

    AppModel& m_model;
    RailFocus& m_focus;
    QLineEdit* m_latitude = nullptr;
    QLineEdit* m_longitude = nullptr;
    CardFieldBackground* m_latitudeBackground = nullptr;
    CardFieldBackground* m_longitudeBackground = nullptr;
};

} // namespace corvalen
