#pragma once

#include <QString>
#include <QWidget>

namespace corvalen {

class ThemeText;

// A panel's section header: the title in capitals (caption 2, semibold, tracked, secondary), flexible
// space of at least 8, and an optional trailing widget, which the header takes over.
class PanelHeader : public QWidget {
    Q_OBJECT
public:
    explicit PanelHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QString shownTitle() const;
    QWidget* trailing() const { return m_trailing; }

private:
    ThemeText* m_title;
    QWidget* m_trailing;
};

} // namespace corvalen
