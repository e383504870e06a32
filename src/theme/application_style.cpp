/*
 * Answers two icon requests with Theme symbols and passes the others to the base style.
 */
#include "theme/application_style.h"

#include "theme/theme.h"

#include <QIcon>

namespace corvalen {

namespace {
constexpr double chevronSize = 12;
} // namespace

ApplicationStyle::ApplicationStyle(const QString& base) : QProxyStyle(base) {}

QIcon ApplicationStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    if (pixmap != SP_ToolBarHorizontalExtensionButton && pixmap != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(pixmap, option, widget);
    // The horizontal button gets "chevron.right", the vertical one "arrow.down". The colour comes
    // from the widget's palette at the time of the call and is fixed in the icon.
    const QString name = pixmap == SP_ToolBarHorizontalExtensionButton ? QStringLiteral("chevron.right")
                                                                        : QStringLiteral("arrow.down");
    return QIcon(Theme::symbol(name, Theme::foreground(Theme::Foreground::primary, widget), chevronSize));
}

} // namespace corvalen
