/*
 * Lays out the rail as two stacked parts: a scrolling area that takes the spare height and a
 * footer that stays in view below it. The model and the shared focus object are handed on to the
 * panels, which do the editing, while the rail itself only paints backgrounds and reports presses
 * that no child took. The small widgets at the top supply the fade and the footer's colour.
 */
#include "mainwindow/side_rail.h"

#include "defaults/defaults.h"
#include "mainwindow/rail_actions.h"
#include "model/app_model.h"
#include "panels/caption_panel.h"
#include "panels/date_panel.h"
#include "panels/place_panel.h"
#include "settings/divider.h"
#include "theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvalen {

namespace {

// The rail colour fading in over the foot of the scrolling area; it takes no clicks.
class FootFade : public QWidget {
public:
    explicit FootFade(QWidget* parent) : QWidget(parent)
    {
        // The fade lies over the panels, so without this it would swallow clicks meant for what
        // shows through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The clear end is the rail colour at zero alpha, not plain transparent, which is black
        // and could grey the blend.
        QColor clear = Theme::rail.current(this);
        clear.setAlphaF(0);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, clear);
        fade.setColorAt(1, Theme::rail.current(this));
        painter.fillRect(rect(), fade);
    }
};

// The scrolling area keeps its fade on its foot whatever its size.
class FadingScrollArea : public QScrollArea {
public:
    // The fade is a child of the scroll area, not of the scrolled widget, so it stays put while
    // the panels move.
    FadingScrollArea() : m_fade(new FootFade(this)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // The base class has run first because it can show or hide the vertical bar, which changes
        // the viewport's width. Using that width keeps the fade off the bar. In an area 500 high
        // the fade starts at 484.
        m_fade->setGeometry(0, height() - m_fade->height(), viewport()->width(), m_fade->height());
        m_fade->raise();
    }

private:
    FootFade* m_fade;
};

// The footer's bar colour.
class Footer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::bar.current(this));
    }
};

} // namespace

SideRail::SideRail(AppModel& model, RailFocus& focus, const QString& tileURL, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("rail");
    setFixedWidth(int(Theme::railWidth));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = new FadingScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from field to field, never to the area around them
    auto* panels = new QWidget;
    auto* stack = new QVBoxLayout(panels);
    // The foot margin of 28 is larger than the fade's 16, so the last panel can be scrolled clear
    // of it.
    stack->setContentsMargins(20, 16, 20, 28);
    stack->setSpacing(15);
    stack->addWidget(m_date = new DatePanel(model, focus));
    stack->addWidget(new Divider);
    stack->addWidget(m_place = new PlacePanel(model, focus, tileURL));
    // Spare height gathers below the panels instead of spreading them apart.
    stack->addStretch(1);
    scroll->setWidget(panels);
    panels->setAutoFillBackground(false); // setWidget turns it on; the rail paints behind
    layout->addWidget(scroll, 1);
    layout->addWidget(new Divider);

    auto* footer = new Footer;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    auto* captionHolder = new QVBoxLayout;
    // No bottom margin here, since the actions below bring 12 pixels of their own at the top.
    captionHolder->setContentsMargins(20, 16, 20, 0);
    captionHolder->addWidget(m_caption = new CaptionPanel(model, focus));
    footerLayout->addLayout(captionHolder);
    footerLayout->addWidget(m_actions = new RailActions(model));
    layout->addWidget(footer);
}

void SideRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::rail.current(this));
}

void SideRail::mousePressEvent(QMouseEvent* event)
{
    // Presses that the children ignore travel up to this widget, so this covers the gaps between
    // panels as well as the rail's own surface.
    Q_EMIT backgroundClicked();
    QWidget::mousePressEvent(event);
}

} // namespace corvalen
