#pragma once

#include <QWidget>

class QPainter;

namespace corvalen {

// The background of an entry field: a rounded rectangle (radius 6) in Theme::field with a border inside
// its edge, 2 px of accent when focused and 1 px of hairline otherwise; the outer size never changes.
// Put the (frameless, transparent) editor in its layout and tell it when that field holds the focus.
class CardFieldBackground : public QWidget {
    Q_OBJECT
public:
    explicit CardFieldBackground(QWidget* parent = nullptr);

    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);

    // The same drawing, for views that paint a field themselves.
    static void paint(QPainter& painter, const QRectF& rect, bool focused, const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_focused = false;
};

} // namespace corvalen
