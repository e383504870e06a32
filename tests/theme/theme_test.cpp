/*
 * Colours, fonts, symbols and small widgets are checked by resolving theme values against
 * hand-built light and dark palettes, or by grabbing a widget into an image and reading its
 * pixels. The helpers build the palettes and judge the pixels: near allows for rounding, contrast
 * measures readability. The application palette and font are state shared by the whole test
 * program, so a test that depends on either sets it first, and some put the former value back at
 * the end.
 */
#include "theme/card_field_background.h"
#include "theme/ink.h"
#include "theme/key_hint.h"
#include "theme/panel_action.h"
#include "theme/panel_header.h"
#include "theme/primary_button_style.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace corvalen {
namespace {

// setColor without a colour group sets the role for active, inactive and disabled alike, so a
// disabled widget sees the same window and text colours.
QPalette paletteWithWindow(QColor window, QColor text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// The greys lie well to either side of the dark/light divide that the first test pins between 127
// and 128: 0xec is 236, 0x1e is 30.
QPalette lightPalette() { return paletteWithWindow(QColor(0xec, 0xec, 0xec), Qt::black); }
QPalette darkPalette() { return paletteWithWindow(QColor(0x1e, 0x1e, 0x1e), QColor(0xec, 0xec, 0xec)); }

// Compares channel by channel and ignores alpha. With the default tolerance 252 matches 255 and
// 251 does not, which leaves room for rounding when colours are blended.
bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(Theme, ColoursFollowTheWindowLightness)
{
    struct Case {
        QColor window;
        bool dark;
    };
    // The two middle greys are one step apart and fix the threshold exactly: 127 is dark, 128 is
    // light. The text stays black in each case, so the window colour alone must decide.
    for (const Case& c : {Case{QColor(127, 127, 127), true}, Case{QColor(128, 128, 128), false},
                          Case{Qt::black, true}, Case{Qt::white, false}}) {
        const QPalette palette = paletteWithWindow(c.window, Qt::black);
        EXPECT_EQ(Theme::isDark(palette), c.dark) << c.window.name().toStdString();
    }
    EXPECT_EQ(Theme::accent.resolve(lightPalette()), QColor(0x8D6608));
    EXPECT_EQ(Theme::accent.resolve(darkPalette()), QColor(0xD4A843));
    EXPECT_EQ(Theme::paper.resolve(darkPalette()), QColor(0xF7F4EE));
    EXPECT_EQ(Theme::warning.resolve(darkPalette()), QColor(0xE39264));
}

// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 +
// 0.05). The order of the arguments does not matter, and the 0.05 keeps black from dividing by
// zero.
double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Theme, TextOnTheAccentIsReadableInBothAppearances)
{
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        QPushButton button("Save and Next");
        button.setPalette(palette);
        PrimaryButtonStyle::apply(&button);
        button.resize(button.sizeHint());
        const QImage face = button.grab().toImage();
        const QColor accent = Theme::accent.resolve(palette);
        // The label's darkest or lightest pixel against the face, as the user sees it.
        double best = 0;
        const int inset = 8; // inside the rounded face
        // A pixel of the bare face scores about 1 against the accent, so the best score can come
        // only from the label. Were the label not drawn, best would stay near 1 and the check
        // below would fail.
        for (int y = inset; y < face.height() - inset; ++y)
            for (int x = inset; x < face.width() - inset; ++x)
                best = std::max(best, contrast(face.pixelColor(x, y), accent));
        EXPECT_GE(best, 4.5) << (Theme::isDark(palette) ? "dark" : "light");
        // Checks the pure colour pair as well, because the grabbed label may be softened by
        // antialiasing. 4.5 is the WCAG AA level for normal text.
        EXPECT_GE(contrast(Theme::onAccent.resolve(palette), accent), 4.5);
    }
}

TEST(Theme, WidgetsRepaintInTheNewAppearance)
{
    // The palette belongs to the application and outlives this test, so it is kept here and put
    // back in the last line.
    const QPalette before = QApplication::palette();
    CardFieldBackground field;
    field.resize(60, 30);
    field.show();
    QApplication::setPalette(lightPalette());
    EXPECT_TRUE(near(field.grab().toImage().pixelColor(30, 15), Theme::field.light()));
    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents(); // the palette reaches widgets by a posted event
    EXPECT_TRUE(Theme::isDark(field.palette()));
    EXPECT_TRUE(near(field.grab().toImage().pixelColor(30, 15), Theme::field.dark())) << field.grab().toImage().pixelColor(30, 15).name().toStdString();
    QApplication::setPalette(before);
}

TEST(Theme, ForegroundLevelsAreTheTextColourAtFixedAlphas)
{
    QWidget widget;
    widget.setPalette(darkPalette());
    const float alphas[] = {1.0f, 0.55f, 0.25f, 0.1f};
    const Theme::Foreground levels[] = {Theme::Foreground::primary, Theme::Foreground::secondary,
                                        Theme::Foreground::tertiary, Theme::Foreground::quaternary};
    for (int i = 0; i < 4; ++i) {
        const QColor color = Theme::foreground(levels[i], &widget);
        // rgb() leaves the alpha out, so the base colour and the opacity are checked apart. The
        // tolerance of 0.01 below is wider than one step of an 8-bit alpha, about 0.004.
        EXPECT_EQ(color.rgb(), QColor(0xec, 0xec, 0xec).rgb());
        EXPECT_NEAR(color.alphaF(), alphas[i], 0.01);
    }
    EXPECT_NEAR(Ink(Theme::accent).withOpacity(0.07).resolve(&widget).alphaF(), 0.07, 0.01);
}

TEST(Theme, TextStylesArePixelSizes)
{
    // pixelSize() returns -1 for a font sized in points, so these checks also fail if a style
    // stops being set in pixels.
    EXPECT_EQ(Theme::font(Theme::TextStyle::body).pixelSize(), 13);
    EXPECT_EQ(Theme::font(Theme::TextStyle::title3).pixelSize(), 15);
    EXPECT_EQ(Theme::font(Theme::TextStyle::caption2).pixelSize(), 10);
    EXPECT_EQ(Theme::font(Theme::TextStyle::headline).weight(), QFont::DemiBold);
    EXPECT_EQ(Theme::font(Theme::TextStyle::caption, QFont::Medium).weight(), QFont::Medium);
}

// An installed font whose digits are not all as wide, so that the font's own widths would differ.
std::optional<QFont> proportionalFigures()
{
    // Qt may substitute another font for a family it cannot match, so QFontInfo must confirm the
    // name before the widths of 1 and 8 are compared.
    for (const QString& family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(15);
        const QFontMetricsF metrics(font);
        if (QFontInfo(font).family() == family && metrics.horizontalAdvance('1') != metrics.horizontalAdvance('8'))
            return font;
    }
    return std::nullopt;
}

TEST(Theme, MonospacedDigitsTakeEqualCells)
{
    const auto font = proportionalFigures();
    if (!font)
        GTEST_SKIP() << "no font with proportional figures is installed";
    const QFontMetricsF metrics(*font);
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    // Without this the test could prove nothing: in a font with equal digits the plain text width
    // would pass too. If 1 were 5 wide and 8 the widest at 9, both strings must measure 36, not 20
    // and 36.
    ASSERT_NE(metrics.horizontalAdvance("1111"), metrics.horizontalAdvance("8888"));
    EXPECT_DOUBLE_EQ(Theme::monospacedDigitsWidth(*font, "1111"), 4 * widest);
    EXPECT_DOUBLE_EQ(Theme::monospacedDigitsWidth(*font, "8888"), 4 * widest);
}

TEST(Theme, StandardControlsTakeTheBodySizeWhateverTheDesktopFont)
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(22);
    QApplication::setFont(large);
    // Must follow setFont: setting the application font without a class name drops the class fonts
    // set before it. The restoring call at the end relies on the same effect.
    Theme::useControlFonts();
    QPushButton skip("Skip");
    QRadioButton mode("Copy to a folder");
    QComboBox month;
    for (QWidget* control : std::initializer_list<QWidget*>{&skip, &mode, &month}) {
        control->ensurePolished(); // class fonts are taken when a widget is polished, before it shows
        EXPECT_EQ(control->font().pixelSize(), 13) << control->metaObject()->className();
    }
    QApplication::setFont(before);
}

TEST(Theme, SymbolsAreTintedAtThePixelRatio)
{
    // Size 10 at ratio 2 must give 20 by 20 real pixels that still lay out as 10 by 10.
    const QPixmap clock = Theme::symbol("clock", QColor(255, 0, 0), 10, 2);
    ASSERT_FALSE(clock.isNull());
    EXPECT_EQ(clock.size(), QSize(20, 20));
    EXPECT_DOUBLE_EQ(clock.devicePixelRatio(), 2);
    const QImage image = clock.toImage();
    bool anyInk = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Soft edge pixels are passed over, since their colour is imprecise at low alpha.
            // anyInk then makes sure that a blank image does not pass.
            if (pixel.alpha() > 200) {
                anyInk = true;
                EXPECT_TRUE(near(pixel, QColor(255, 0, 0)));
            }
        }
    EXPECT_TRUE(anyInk);
    EXPECT_TRUE(Theme::symbol("no.such.symbol", Qt::red, 10).isNull());
}

TEST(Theme, PanelHeaderShowsItsTitleInCapitals)
{
    PanelHeader header("Recently used");
    EXPECT_EQ(header.shownTitle(), "RECENTLY USED");
}

TEST(Theme, DisabledPanelActionDoesNotRun)
{
    int runs = 0;
    PanelAction action("Use", [&] { ++runs; });
    action.resize(action.sizeHint());
    action.show();
    // The click on the enabled action proves that clicks arrive; otherwise a count that stays put
    // after disabling would mean nothing.
    QTest::mouseClick(&action, Qt::LeftButton);
    action.setEnabled(false);
    QTest::mouseClick(&action, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(Theme, FocusedFieldBorderIsTwoPixelsOfAccentInside)
{
    QApplication::setPalette(lightPalette());
    CardFieldBackground field;
    field.resize(80, 30);
    field.setFocused(true);
    const QImage focused = field.grab().toImage();
    // The border must be drawn inside the field: gaining focus may not change its size. Column 40
    // is the middle, away from the corners.
    EXPECT_EQ(field.size(), QSize(80, 30));
    EXPECT_TRUE(near(focused.pixelColor(40, 0), Theme::accent.light()));
    EXPECT_TRUE(near(focused.pixelColor(40, 1), Theme::accent.light()));
    EXPECT_TRUE(near(focused.pixelColor(40, 2), Theme::field.light()));
    field.setFocused(false);
    const QImage unfocused = field.grab().toImage();
    EXPECT_TRUE(near(unfocused.pixelColor(40, 0), Theme::hairline.light()));
    EXPECT_TRUE(near(unfocused.pixelColor(40, 1), Theme::field.light()));
}

TEST(Theme, PrimaryButtonFaceFollowsItsState)
{
    QApplication::setPalette(lightPalette());
    QWidget backdrop;
    // The button's face is expected to be translucent, so it needs an opaque parent of known
    // colour behind it. That is why faceAt grabs the backdrop and not the button.
    backdrop.setAutoFillBackground(true);
    QPalette white = lightPalette();
    white.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(white);
    QPushButton button("Save", &backdrop);
    PrimaryButtonStyle::apply(&button);
    button.resize(button.sizeHint());
    backdrop.resize(button.size());
    backdrop.show();
    EXPECT_EQ(button.sizeHint().height(), int(std::ceil(QFontMetricsF(button.font()).height() + 18)));

    auto faceAt = [&] { return backdrop.grab().toImage().pixelColor(3, button.height() / 2); };
    // Lays the accent over white at the given opacity. The accent's red is 0x8D, or 141, so 0.78
    // gives 255 - 114 * 0.78 = 166 after truncation; near absorbs the lost fraction.
    auto blend = [](double opacity) {
        const QColor a = Theme::accent.light();
        return QColor(int(255 + (a.red() - 255) * opacity), int(255 + (a.green() - 255) * opacity),
                      int(255 + (a.blue() - 255) * opacity));
    };
    EXPECT_TRUE(near(faceAt(), blend(1.0)));
    button.setDown(true);
    EXPECT_TRUE(near(faceAt(), blend(0.78)));
    button.setEnabled(false);
    EXPECT_TRUE(near(faceAt(), blend(0.32)));
}

TEST(Theme, KeyHintAndSymbolButtonSizeToTheirContent)
{
    KeyHint hint("Esc");
    const QFontMetricsF metrics(hint.font());
    EXPECT_EQ(hint.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance("Esc") + 10)));
    SymbolButton clear("xmark.circle.fill", 11, Theme::Foreground::tertiary);
    EXPECT_EQ(clear.sizeHint(), QSize(11, 11));
    // A frame size replaces the symbol's own 11 by 11 in the size hint.
    clear.setFrameSize(QSize(24, 22));
    EXPECT_EQ(clear.sizeHint(), QSize(24, 22));
}

} // namespace
} // namespace corvalen
