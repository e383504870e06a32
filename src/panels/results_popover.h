#pragma once

#include "values/place_search_result.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QVBoxLayout;

namespace corvalen {

class SearchResultRow;

// The place panel's list of search hits, a small window under the search field: the first eight hits,
// 280 wide. It never takes the keyboard (a popup would grab every key, also those typed into another
// field); it closes when the search field loses the focus or a click lands elsewhere.
class ResultsPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int resultLimit = 8;
    static constexpr int listWidth = 280;

    // Placed under anchor; closes when field loses the focus.
    ResultsPopover(QWidget* anchor, QWidget* field);
    ~ResultsPopover() override;

    void setResults(const QList<PlaceSearchResult>& results);
    QList<SearchResultRow*> rows() const;
    // Shows it below the anchor, centred on it.
    void popUp();

Q_SIGNALS:
    void picked(const corvalen::PlaceSearchResult& result);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_field;
    QVBoxLayout* m_rows;
};

} // namespace corvalen
