#pragma once

#include <QWidget>

namespace corvalen {

// The translucent capsule behind the map's controls: Theme::bar at 0.88, a hairline inside its edge and
// a small shadow. The controls go into its layout; the shadow's room is kept as its contents margins.
class MapGhostBackground : public QWidget {
    Q_OBJECT
public:
    // Room for the shadow around the capsule.
    static constexpr int shadowMargin = 3;

    explicit MapGhostBackground(QWidget* parent = nullptr);

    // The capsule itself, inside the shadow's room.
    QRectF capsule() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
