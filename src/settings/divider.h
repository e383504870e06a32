#pragma once

#include <QWidget>

namespace corvalen {

// A one-pixel separator line across its width (or down its height), in the quaternary foreground.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
