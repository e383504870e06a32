#pragma once

#include <QProxyStyle>

namespace corvalen {

// The application's style: the platform's, except that the menu bar's overflow chevron is one of our
// symbols. Qt's own is a PNG whose reader, not told its format, loads every image-format plugin to ask
// each whether it can read it, and each menu bar makes one in its constructor.
class ApplicationStyle : public QProxyStyle {
public:
    // Over the style named, such as the application's own (which follows -style and QT_STYLE_OVERRIDE).
    explicit ApplicationStyle(const QString& base);

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace corvalen
