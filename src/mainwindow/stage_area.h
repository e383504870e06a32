#pragma once

#include <QWidget>

namespace corvalen {

// The stage behind the shown print: the theme's gradient, padded 26, 30, 18 and 30, with an 8-pixel
// shade along its top edge. A click on its background releases the rail's focus.
class StageArea : public QWidget {
    Q_OBJECT
public:
    explicit StageArea(QWidget* content, QWidget* parent = nullptr);

Q_SIGNALS:
    void backgroundClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace corvalen
