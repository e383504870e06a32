/*
 * Draws a push button as one filled, rounded face with a centred label, and leaves other controls
 * to the proxied style. apply() sets the shared style and the font on a button; Qt then asks
 * sizeFromContents() for its size and drawControl() for its looks. Both use labelFont(), so the
 * measured text and the painted text agree.
 */
#include "theme/primary_button_style.h"

#include "theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>

#include <cmath>

namespace corvalen {

namespace {
constexpr double verticalPadding = 9;
constexpr double horizontalPadding = 14;
constexpr double cornerRadius = 7;

QFont labelFont()
{
    return Theme::font(Theme::TextStyle::body, QFont::DemiBold);
}
} // namespace

PrimaryButtonStyle::PrimaryButtonStyle() : QProxyStyle() {}

void PrimaryButtonStyle::apply(QAbstractButton* button)
{
    // QWidget::setStyle takes no ownership, so the application is made the parent. The QPointer
    // turns null when the application deletes the style, and the next call then makes a new one
    // instead of using a dangling pointer.
    static QPointer<PrimaryButtonStyle> shared;
    if (!shared) {
        shared = new PrimaryButtonStyle;
        shared->setParent(qApp);
    }
    button->setStyle(shared);
    button->setFont(labelFont());
    button->setAttribute(Qt::WA_Hover);
}

void PrimaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    // CE_PushButton covers the bevel and the label together, so nothing of the base style's button
    // is drawn beneath this face.
    if (element != CE_PushButton) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button)
        return;
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & State_Sunken;
    QColor face = Theme::accent.current(widget);
    // Disabled is tested first, so a button that is both disabled and sunken gets 0.32, not 0.78.
    face.setAlphaF(!enabled ? 0.32f : pressed ? 0.78f : 1.0f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(face);
    painter->drawRoundedRect(QRectF(option->rect), cornerRadius, cornerRadius);
    painter->setPen(PrimaryButtonStyle::labelColor(enabled, widget));
    painter->setFont(labelFont());
    painter->drawText(option->rect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
    painter->restore();
}

QColor PrimaryButtonStyle::labelColor(bool enabled, const QWidget* widget)
{
    // A disabled face is the accent at a third over the window: only a light label reads on it.
    if (!enabled)
        return QColor(255, 255, 255, int(std::lround(255 * 0.7)));
    return Theme::onAccent.current(widget);
}

void PrimaryButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    // The base style's focus frame is dropped for every widget that carries this style.
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize PrimaryButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                           const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    const QFontMetricsF metrics(labelFont());
    // The size Qt proposes in contents is ignored. Rounding up keeps the text from being clipped:
    // a label 40.3 wide and 17 high gives 40.3 + 28 = 68.3, so 69, by 17 + 18 = 35.
    return QSize(int(std::ceil(metrics.horizontalAdvance(button->text) + 2 * horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * verticalPadding)));
}

} // namespace corvalen
