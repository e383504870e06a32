#pragma once

#include <QWidget>

namespace corvalen {

// "n of m dated" beside a small bar filled by the dated share.
class ProgressReadout : public QWidget {
    Q_OBJECT
public:
    static constexpr double trackWidth = 90;
    static constexpr double trackHeight = 5;
    static constexpr double spacing = 8;

    ProgressReadout(int dated, int total, QWidget* parent = nullptr);

    void setCounts(int dated, int total);
    QString text() const;
    // The accent fill's width: the dated share of the track, never more than the track.
    static double fillWidth(int dated, int total);
    double fillWidth() const { return fillWidth(m_dated, m_total); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int m_dated;
    int m_total;
};

} // namespace corvalen
