#pragma once

#include "values/recent_date.h"

#include <QAbstractButton>

namespace corvalen {

// One recently used date on a capsule: the back arrow, the short date, a clock when the entry has a
// time and, on the first chip, the key of the command that uses the last date.
class RecentChip : public QAbstractButton {
    Q_OBJECT
public:
    RecentChip(const RecentDate& recent, bool isFirst, QWidget* parent = nullptr);

    const RecentDate& recent() const { return m_recent; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool showsKeyHint() const { return m_isFirst; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecentDate m_recent;
    bool m_isFirst;
    bool m_selected = false;
};

} // namespace corvalen
