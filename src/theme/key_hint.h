#pragma once

#include <QString>
#include <QWidget>

namespace corvalen {

// A key-cap label: monospaced caption 2, medium, secondary, padded 5 by 1 on a rounded rectangle of
// radius 4 in the primary colour at 7%.
class KeyHint : public QWidget {
    Q_OBJECT
public:
    explicit KeyHint(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace corvalen
