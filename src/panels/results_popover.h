#pragma once

#include "values/place_search_result.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QVBoxLayout;

namespace corvalen {

class SearchResultRow;

// The place panel's list of search hits, a popup under the search field: the first eight hits, 280
// wide. Clicking elsewhere closes it; keys typed while it is open go on to the search field.
class ResultsPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int resultLimit = 8;
    static constexpr int listWidth = 280;

    // Placed under anchor; keys typed while it is open go to keyTarget.
    ResultsPopover(QWidget* anchor, QWidget* keyTarget);

    void setResults(const QList<PlaceSearchResult>& results);
    QList<SearchResultRow*> rows() const;
    // Shows it below the anchor, centred on it.
    void popUp();

Q_SIGNALS:
    void picked(const corvalen::PlaceSearchResult& result);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_keyTarget;
    QVBoxLayout* m_rows;
};

} // namespace corvalen
