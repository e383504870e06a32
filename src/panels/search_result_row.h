#pragma once

#include "values/place_search_result.h"

#include <QAbstractButton>

namespace corvalen {

// One hit of the place search in a results list: its name (callout) over its subtitle (caption,
// secondary, one line), padded 10 by 7; the whole row takes clicks. Both place pickers use it.
class SearchResultRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SearchResultRow(const PlaceSearchResult& result, QWidget* parent = nullptr);

    const PlaceSearchResult& result() const { return m_result; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PlaceSearchResult m_result;
    bool m_hovering = false;
};

} // namespace corvalen
