#pragma once

#include <QWidget>

namespace corvalen {

class AppModel;
class CaptionPanel;
class DatePanel;
class PlacePanel;
class RailActions;
class RailFocus;

// The side rail: the date and place panels in a scrolling area that fades out at its foot, then the
// caption panel and the actions on the bar colour. A click on its background releases the focus.
class SideRail : public QWidget {
    Q_OBJECT
public:
    SideRail(AppModel& model, RailFocus& focus, const QString& tileURL, QWidget* parent = nullptr);

    DatePanel* datePanel() const { return m_date; }
    PlacePanel* placePanel() const { return m_place; }
    CaptionPanel* captionPanel() const { return m_caption; }
    RailActions* actions() const { return m_actions; }

Q_SIGNALS:
    void backgroundClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    DatePanel* m_date = nullptr;
    PlacePanel* m_place = nullptr;
    CaptionPanel* m_caption = nullptr;
    RailActions* m_actions = nullptr;
};

} // namespace corvalen
