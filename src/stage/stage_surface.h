#pragma once

#include <QWidget>

namespace corvalen {

// A screen painted on the stage's gradient.
class StageSurface : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
