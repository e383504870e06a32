#pragma once

#include "values/geo_point.h"

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

namespace corvalen {

// One clickable row of a saved or recently used place: its badge, its name ("Dropped pin" without one),
// its coordinates and a checkmark while it is the current place; tinted while selected, shaded while
// the pointer is over it.
class PlaceListRow : public QAbstractButton {
    Q_OBJECT
public:
    // The badge at the row's start, in an 18 by 18 square.
    struct Badge {
        enum class Kind { number, blank, clock };
        Kind kind = Kind::blank;
        int number = 0;
    };

    static inline const QString droppedPin = QStringLiteral("Dropped pin");

    PlaceListRow(std::optional<QString> name, const GeoPoint& point, bool selected, const QString& help,
                 std::function<void()> action, Badge leading, QWidget* parent = nullptr);

    const std::optional<QString>& name() const { return m_name; }
    const GeoPoint& point() const { return m_point; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    const Badge& badge() const { return m_badge; }
    bool isHovering() const { return m_hovering; }
    QString shownName() const { return m_name.value_or(droppedPin); }
    QString shownCoordinates() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintBadge(QPainter& painter, const QRectF& square) const;

    std::optional<QString> m_name;
    GeoPoint m_point;
    bool m_selected;
    Badge m_badge;
    bool m_hovering = false;
};

} // namespace corvalen
