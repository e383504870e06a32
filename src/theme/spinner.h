#pragma once

#include <QWidget>

class QVariantAnimation;

namespace corvalen {

// A small circular indeterminate progress indicator, `diameter` logical pixels across, in the
// secondary foreground colour. It holds still when motion is reduced.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    double m_angle = 0;
    QVariantAnimation* m_turn;
};

} // namespace corvalen
