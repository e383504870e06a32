#pragma once

#include "values/partial_date.h"

#include <QWidget>

#include <optional>

namespace corvalen {

// The large read-out of the entered date on its tinted card, with the bar under it. The text shrinks
// to 0.6 of its size before it is cut.
class DateStamp : public QWidget {
    Q_OBJECT
public:
    static inline const QString undatedText = QStringLiteral("Not dated yet");

    explicit DateStamp(QWidget* parent = nullptr);

    void setDate(const std::optional<PartialDate>& date);
    QString shownText() const { return m_text; }
    // The pixel size the text is drawn at within `width` (30 down to 18).
    double fittedPixelSize(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text = undatedText;
    bool m_dated = false;
};

} // namespace corvalen
