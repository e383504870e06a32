#pragma once

#include <QString>
#include <QWidget>

namespace corvalen {

class AppModel;

// The line under the table: the print's name, its place in the queue and, for a print without a back,
// how to name one so the folder scan pairs it.
class CaptionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 12;

    explicit CaptionRow(AppModel& model, QWidget* parent = nullptr);

    // The name a back of the front `displayName` would need: the front suffix (when it ends the name)
    // swapped for the back suffix, or "_b" while pairing is off.
    static QString expectedBackName(const QString& displayName, const QString& frontSuffix,
                                    const QString& backSuffix);

    QString name() const { return m_name; }
    QString position() const { return m_position; }
    // Empty for a print with a back.
    QString hint() const { return m_hint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    QString m_name;
    QString m_position;
    QString m_hint;
};

} // namespace corvalen
