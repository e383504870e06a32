/*
 * Shows search results as a popup list centred below its anchor. setResults() replaces the rows,
 * popUp() places and shows the list, a chosen row is reported through picked, and hiding is
 * reported through closed. Keys that reach the open popup are passed on to the key target.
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

ResultsPopover::ResultsPopover(QWidget* anchor, QWidget* keyTarget)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , m_anchor(anchor)
    , m_keyTarget(keyTarget)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    setFixedWidth(listWidth);
}

void ResultsPopover::setResults(const QList<PlaceSearchResult>& results)
{
    // A row may be the one whose click led here: it goes once the click is over.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype index = 0; index < std::min<qsizetype>(results.size(), resultLimit); ++index) {
        const PlaceSearchResult result = results[index];
        auto* row = new SearchResultRow(result);
        connect(row, &QAbstractButton::clicked, this, [this, result] {
            // A receiver may already hide the popover while handling picked; the hide() after it
            // then does nothing and closed is not emitted twice.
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
        // With an anchor 300 wide and a list 280 wide, the list starts 150 - 140 = 10 pixels right
        // of the anchor's left edge.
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
    // The half-pixel inset keeps the one-pixel line inside the widget on all four sides.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void ResultsPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

void ResultsPopover::keyPressEvent(QKeyEvent* event)
{
    // Escape stays here because QWidget's own handler closes a popup on it.
    if (event->key() == Qt::Key_Escape || !m_keyTarget) {
        QFrame::keyPressEvent(event);
        return;
    }
    QApplication::sendEvent(m_keyTarget, event);
}

} // namespace corvalen
