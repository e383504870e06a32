#pragma once

#include "theme/ink.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

namespace corvalen {

// A label whose colour is an Ink resolved at paint time (QLabel keeps a fixed palette colour).
// One line by default; with word wrap it reports its height for a width. Contents margins pad it.
class ThemeText : public QWidget {
    Q_OBJECT
public:
    ThemeText(const QString& text, const QFont& font, Ink ink, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setInk(Ink ink);
    void setWordWrap(bool wrap);
    void setAlignment(Qt::Alignment alignment);
    // Letter tracking in logical pixels added after each character.
    void setTracking(double pixels);
    // With word wrap: at most this many lines, the last cut at its end with an ellipsis (0: no limit).
    void setMaximumLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int flags() const;
    // Layouts ask for the sizes many times over: the text is measured once until it, its font or its
    // flags change.
    QSizeF lineBounds() const;
    double textHeight(double width) const;
    void forgetMeasures();
    // The lines of the wrapped text within `width`, the last one elided when over the limit.
    QStringList wrappedLines(double width) const;

    QString m_text;
    Ink m_ink;
    bool m_wrap = false;
    int m_maximumLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    mutable std::optional<QSizeF> m_lineBounds;
    mutable std::optional<std::pair<double, double>> m_heightForWidth; // width, height
};

} // namespace corvalen
