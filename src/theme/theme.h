#pragma once

#include "theme/dynamic_color.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;
class QRectF;
class QWidget;

namespace corvalen {

// The one palette, sizes, text styles and symbols of every window. Views take their colours, sizes and
// fonts from here and nowhere else, and resolve colours when they paint (never cache a QColor):
//   painter.setPen(Theme::accent.current(this));               // light or dark, from the palette
//   painter.setPen(Theme::foreground(Theme::Foreground::secondary, this));
//   label.setFont(Theme::font(Theme::TextStyle::caption2, QFont::DemiBold));
//   QPixmap p = Theme::symbol("chevron.left", color, 12, devicePixelRatioF());
//   Theme::drawSymbol(painter, rect, "clock", color);          // at the painter's pixel ratio
// Sizes are logical pixels. Symbols are system-symbol names; add a fallback SVG to resources/icons/
// (black on transparent, named after the symbol) and list it in src/theme/theme.qrc.
class Theme {
public:
    Theme() = delete;

    static constexpr DynamicColor accent{0x8D6608, 0xD4A843};
    static constexpr DynamicColor stageTop{0xEDE8DE, 0x1B1A18};
    static constexpr DynamicColor stageBottom{0xE1DBCF, 0x121110};
    static constexpr DynamicColor rail{0xFCFAF5, 0x201F1C};
    static constexpr DynamicColor paper{0xFFFFFF, 0xF7F4EE};
    static constexpr DynamicColor field{0xFFFFFF, 0x2B2926};
    static constexpr DynamicColor bar{0xF6F2EA, 0x262421};
    static constexpr DynamicColor hairline{0xDCD5C6, 0x3B3833};
    static constexpr DynamicColor tickUntouched{0xD3CCBD, 0x3C3A35};
    static constexpr DynamicColor tickSkipped{0xB4AC9C, 0x5D5A53};
    static constexpr DynamicColor warning{0xA1471B, 0xE39264};
    // Text on a filled accent: white reads on the light accent (5.2:1), while on the pale dark-mode gold
    // only a dark text does (7.9:1, where white gives 2.2:1).
    static constexpr DynamicColor onAccent{0xFFFFFF, 0x1B1A18};

    static constexpr double railWidth = 364;
    static constexpr double filmstripHeight = 60;
    static constexpr QSizeF filmstripCard{40, 30};
    static constexpr double filmstripCurrentLift = 6;
    static constexpr double filmstripCorner = 4;
    static constexpr double printCorner = 3;
    static constexpr double printBorder = 9;
    static constexpr double windowMinWidth = 980;
    static constexpr double windowMinHeight = 640;

    // A light or dark colour pair, for the odd colour a view needs beyond the eleven.
    static constexpr DynamicColor dynamic(QRgb light, QRgb dark) { return DynamicColor(light, dark); }

    // Dark when the palette's window colour has a lightness below 128.
    static bool isDark(const QPalette& palette);
    static QPalette paletteOf(const QWidget* widget);

    enum class Foreground { primary, secondary, tertiary, quaternary };
    // The palette's window text colour at alpha 1, 0.55, 0.25 or 0.1.
    static QColor foreground(Foreground level, const QWidget* widget = nullptr);

    enum class TextStyle {
        largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2
    };
    static int pixelSize(TextStyle style);
    // Text is drawn unhinted, as macOS draws it: glyphs keep their own shapes and advances, and measuring
    // a label need not hint each of its glyphs first. Sets the application's font so; call it first.
    static void useUnhintedText();
    // Standard buttons, radio buttons, check boxes and pop-ups take the body style (13 px) whatever the
    // desktop's font size, so they sit with the views' own text; call it before any window is made.
    static void useControlFonts();
    // The application's font at the style's pixel size; headline is semibold unless a weight is given.
    static QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    // A font of the given pixel size and weight ("the system font at 10 pt").
    static QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);
    // The serif design ("serif design" in a view's font).
    static QFont serifFont(double pixelSize, QFont::Weight weight = QFont::Normal);
    // The monospaced design at a style's size.
    static QFont monospacedFont(TextStyle style, QFont::Weight weight = QFont::Normal);
    // Width of `text` when every digit takes the widest digit's cell.
    static double monospacedDigitsWidth(const QFont& font, const QString& text);
    // Draws `text` from the baseline point `origin`, each digit centred in a cell of the widest digit.
    static void drawMonospacedDigits(QPainter& painter, QPointF origin, const QString& text);

    // Changes happen at once: the desktop turned animations off, or CORVALEN_REDUCE_MOTION is "1".
    static bool reducedMotion();

    // The stage gradient over `rect`, built anew at each use.
    static QLinearGradient stageSurface(const QRectF& rect, const QWidget* widget = nullptr);

    // A system symbol tinted with `color`, `size` logical pixels square, rendered at `devicePixelRatio`.
    // Looks for a freedesktop icon first, then the fallback SVG; an unknown name gives a null pixmap.
    static QPixmap symbol(const QString& name, const QColor& color, double size, double devicePixelRatio = 0);
    // Draws the symbol centred in `rect` (square of the smaller side) at the painter's pixel ratio.
    static void drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
    static bool hasSymbol(const QString& name);
};

} // namespace corvalen
