#pragma once

#include <QStringList>
#include <QWidget>

namespace corvalen {

// A row of segments of which exactly one is chosen, like a tab switch: the chosen one on the field
// colour, the others flat in the secondary foreground.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(QStringList titles, QWidget* parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int index);
    QStringList titles() const { return m_titles; }
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_titles;
    int m_current = 0;
};

} // namespace corvalen
