#pragma once

#include <QWidget>

namespace corvalen {

// The release notes of an offered update: the text in a scroll view of at most 120 logical pixels,
// inset by 10 on a rounded field-coloured box (radius 6).
class NotesBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumTextHeight = 120;
    static constexpr int inset = 10;

    // `width` is the box's outer width, which fixes where the text wraps.
    NotesBox(const QString& notes, int width, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalen
