#pragma once

#include <QProxyStyle>

class QAbstractButton;

namespace corvalen {

// The one filled button of a screen or sheet: body semibold white text (70% when disabled), padded 9 by
// 14, on a rounded rectangle of radius 7 in the accent at 1, 0.78 while pressed, 0.32 when disabled.
//   PrimaryButtonStyle::apply(saveButton);
class PrimaryButtonStyle : public QProxyStyle {
    Q_OBJECT
public:
    PrimaryButtonStyle();

    // Gives the button this style (one shared instance, owned by the application).
    static void apply(QAbstractButton* button);
    // The label's colour: Theme::onAccent, or white at 70% while disabled.
    static QColor labelColor(bool enabled, const QWidget* widget);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
};

} // namespace corvalen
