/*
 * Shows search hits in a window that leaves the keyboard with the search field. setResults()
 * replaces the rows and popUp() places and shows the list. Picking a row, a click elsewhere and
 * the field's loss of focus all end in hide(), so hideEvent() is the one place that stops the
 * click watch and emits closed().
 */
#include "panels/results_popover.h"

#include "panels/search_result_row.h"
#include "theme/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace corvalen {

ResultsPopover::ResultsPopover(QWidget* anchor, QWidget* field)
    : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_anchor(anchor)
    , m_field(field)
    , m_rows(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    setFixedWidth(listWidth);
    if (m_field)
        m_field->installEventFilter(this);
}

ResultsPopover::~ResultsPopover()
{
    // Hiding during the base class's destruction no longer reaches this class's hideEvent(), so
    // the filter is also removed here.
    qApp->removeEventFilter(this);
}

void ResultsPopover::setResults(const QList<PlaceSearchResult>& results)
{
    // A row may be the one whose click led here: it goes once the click is over.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detached at once so rows() stops finding it, though the deletion itself waits for
            // the event loop.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype index = 0; index < std::min<qsizetype>(results.size(), resultLimit); ++index) {
        // The handler captures this copy, so it does not depend on the list passed in or on the
        // row. Listeners get picked() before closed().
        const PlaceSearchResult result = results[index];
        auto* row = new SearchResultRow(result);
        row->setFocusPolicy(Qt::NoFocus);
        connect(row, &QAbstractButton::clicked, this, [this, result] {
            Q_EMIT picked(result);
            hide();
        });
        m_rows->addWidget(row);
    }
    adjustSize();
}

QList<SearchResultRow*> ResultsPopover::rows() const
{
    return findChildren<SearchResultRow*>(Qt::FindDirectChildrenOnly);
}

void ResultsPopover::popUp()
{
    adjustSize();
    if (m_anchor) {
        // Under an anchor 200 wide, the 280 wide list starts 40 pixels left of it: 100 - 140.
        const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
        move(below.x() - width() / 2, below.y() + 2);
    }
    show();
}

void ResultsPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::rail.current(this));
    painter.setPen(QPen(Theme::hairline.current(this), 1));
    // The half pixel inset puts the one pixel pen on pixel centres, inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void ResultsPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Watches the clicks only while open.
    qApp->installEventFilter(this);
}

void ResultsPopover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

bool ResultsPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut) {
        hide();
    } else if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // A click anywhere but on the list or its field closes it.
        const auto* widget = qobject_cast<QWidget*>(watched);
        // The application filter also sees objects that are not widgets, which the cast drops.
        // isAncestorOf() is false for the list itself, hence the last test. The press is not
        // consumed, so it still reaches what was clicked.
        if (widget && widget != m_field && !isAncestorOf(widget) && widget != this)
            hide();
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace corvalen
