/*
 * Turns the theme's named styles into concrete colours, fonts and pixmaps, read from the palette
 * and application font at the time of the call. A symbol goes from drawSymbol() through symbol(),
 * which looks in two caches, to silhouette(), which draws the bare shape from the desktop's icon
 * theme or a bundled SVG. The caches are shared by all callers and have no lock, so symbols belong
 * to the GUI thread.
 */
#include "theme/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>

#include <cmath>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initThemeResources()
{
    Q_INIT_RESOURCE(theme);
}

namespace corvalen {
namespace {

// The freedesktop names of the symbols that have one; the others come from our SVGs alone.
const QHash<QString, QString>& freedesktopNames()
{
    static const QHash<QString, QString> names{
        {"chevron.left", "go-previous-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"arrow.up", "go-up-symbolic"},
        {"arrow.down", "go-down-symbolic"},
        {"arrow.uturn.backward", "edit-undo-symbolic"},
        {"magnifyingglass", "edit-find-symbolic"},
        {"xmark.circle.fill", "edit-clear-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"plus", "list-add-symbolic"},
        {"minus", "list-remove-symbolic"},
        {"folder", "folder-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"rotate.left", "object-rotate-left-symbolic"},
        {"rotate.right", "object-rotate-right-symbolic"},
        {"checkmark", "object-select-symbolic"},
    };
    return names;
}

QString fallbackPath(const QString& name)
{
    // The comma expression registers the resources once, before the first path is handed out, so
    // whoever opens or tests a path finds them in place.
    static const bool initialised = (initThemeResources(), true);
    (void)initialised;
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

// Only the alpha of the result matters, as symbol() replaces the colours. An icon of the desktop's
// theme is preferred; the image is null when there is none and the SVG cannot be read.
QImage silhouette(const QString& name, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto themeName = freedesktopNames().constFind(name);
    if (themeName != freedesktopNames().constEnd() && QIcon::hasThemeIcon(*themeName)) {
        QPainter painter(&image);
        QIcon::fromTheme(*themeName).paint(&painter, QRect(0, 0, pixels, pixels));
        return image;
    }
    QFile file(fallbackPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Through Qt's SVG image plugin, which loads beside the window: linking Qt SVG would load it before
    // main. From the bytes: a reader given a file name costs about as much again.
    QByteArray bytes = file.readAll();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, "svg");
    reader.setAutoDetectImageFormat(false); // else every plugin listed before the SVG one is loaded too
    // Art that is not square is fitted and centred: 24 by 12 in 16 pixels becomes 16 by 8, drawn 4
    // down. The minimum of 1 keeps very thin art from rounding to nothing.
    const QSizeF drawn = QSizeF(reader.size()).scaled(pixels, pixels, Qt::KeepAspectRatio);
    const QSize rendered(std::max(1, int(std::lround(drawn.width()))), std::max(1, int(std::lround(drawn.height()))));
    // Set before read(), so the SVG is rendered at this size rather than scaled afterwards as a
    // bitmap.
    reader.setScaledSize(rendered);
    const QImage art = reader.read();
    if (art.isNull())
        return {};
    QPainter painter(&image);
    painter.drawImage(QPoint((pixels - rendered.width()) / 2, (pixels - rendered.height()) / 2), art);
    return image;
}

} // namespace

bool Theme::isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette Theme::paletteOf(const QWidget* widget)
{
    return widget ? widget->palette() : QGuiApplication::palette();
}

QColor Theme::foreground(Foreground level, const QWidget* widget)
{
    // Indexed by the value of Foreground, so the order here must follow the enum. The chosen alpha
    // replaces the palette colour's own.
    static constexpr float alphas[] = {1.0f, 0.55f, 0.25f, 0.1f};
    QColor color = paletteOf(widget).color(QPalette::WindowText);
    color.setAlphaF(alphas[int(level)]);
    return color;
}

int Theme::pixelSize(TextStyle style)
{
    // Indexed by the value of TextStyle: a style added or moved in the enum needs the same change
    // here.
    static constexpr int sizes[] = {26, 22, 17, 15, 13, 13, 12, 11, 10, 10, 10};
    return sizes[int(style)];
}

void Theme::useUnhintedText()
{
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

// Call it after useUnhintedText(): setting the application font without a class name discards the
// fonts set for single classes.
void Theme::useControlFonts()
{
    for (const char* control : {"QPushButton", "QRadioButton", "QCheckBox", "QComboBox"})
        QApplication::setFont(font(TextStyle::body), control);
}

QFont Theme::font(TextStyle style, std::optional<QFont::Weight> weight)
{
    const QFont::Weight standard = style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
    return systemFont(pixelSize(style), weight.value_or(standard));
}

QFont Theme::systemFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // QFont takes whole pixels only, so 12.5 becomes 13.
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont Theme::serifFont(double pixelSize, QFont::Weight weight)
{
    QFont font = systemFont(pixelSize, weight);
    font.setFamilies({QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    return font;
}

QFont Theme::monospacedFont(TextStyle style, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize(style));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

double widestDigit(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

} // namespace

// Each digit counts as wide as the widest one, so a changing number keeps its width. With digits
// up to 8 wide and a colon of 3, "12:05" and "11:11" both give 4 * 8 + 3 = 35.
double Theme::monospacedDigitsWidth(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double cell = widestDigit(metrics);
    double width = 0;
    for (QChar c : text)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

void Theme::drawMonospacedDigits(QPainter& painter, QPointF origin, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const double cell = widestDigit(metrics);
    double x = origin.x();
    for (QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        const double width = c.isDigit() ? cell : advance;
        // A narrow digit is centred in its cell: an advance of 5 in a cell of 8 starts 1.5 to the
        // right. The steps match monospacedDigitsWidth(), and origin.y() is the baseline.
        painter.drawText(QPointF(x + (width - advance) / 2, origin.y()), QString(c));
        x += width;
    }
}

bool Theme::reducedMotion()
{
    return !QApplication::isEffectEnabled(Qt::UI_General) || qgetenv("CORVALEN_REDUCE_MOTION") == "1";
}

QLinearGradient Theme::stageSurface(const QRectF& rect, const QWidget* widget)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, stageTop.current(widget));
    gradient.setColorAt(1, stageBottom.current(widget));
    return gradient;
}

bool Theme::hasSymbol(const QString& name)
{
    // fallbackPath() also registers the resources, without which the exists() test could fail for
    // a bundled symbol.
    return QFile::exists(fallbackPath(name)) ||
           (freedesktopNames().contains(name) && QIcon::hasThemeIcon(freedesktopNames().value(name)));
}

QPixmap Theme::symbol(const QString& name, const QColor& color, double size, double devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Rounded up to whole device pixels: size 11 at a ratio of 1.5 is 16.5, so 17.
    const int pixels = std::max(1, int(std::ceil(size * devicePixelRatio)));
    // Views ask for their symbols at every paint; the tinted pixmaps are kept in Qt's pixmap cache.
    const QString key = QStringLiteral("corvalen-symbol:%1:%2:%3").arg(name).arg(color.rgba()).arg(pixels);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        // The key holds pixels, not the ratio: 16 at 2 and 32 at 1 share one entry. The ratio is
        // therefore set on the copy handed out each time.
        pixmap.setDevicePixelRatio(devicePixelRatio);
        return pixmap;
    }
    // A symbol is often asked for in more than one colour (a button's enabled and disabled looks): the
    // drawn shape is kept apart from its tints.
    static QCache<QString, QImage> shapes(64);
    const QString shapeKey = QStringLiteral("%1:%2").arg(name).arg(pixels);
    QImage image;
    if (const QImage* shape = shapes.object(shapeKey)) {
        image = *shape;
    } else {
        image = silhouette(name, pixels);
        // The cache owns the new QImage and may drop it at any insert, so the work goes on with
        // the local copy. A null shape is kept too, which spares repeated attempts at a symbol
        // that cannot be drawn.
        shapes.insert(shapeKey, new QImage(image));
    }
    if (image.isNull())
        return {};
    // Painting detaches the image from the cached shape it shares data with, so the shape stays
    // untinted.
    QPainter tint(&image);
    // SourceIn keeps the shape's alpha and multiplies it by the colour's: a half-covered pixel in
    // a colour at 0.5 ends at 0.25.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image.rect(), color);
    // The painter must let go of the image before it is moved into the pixmap.
    tint.end();
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void Theme::drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    // The symbol is a centred square on the shorter side: in a rectangle 30 by 20 it is 20 wide
    // and starts 5 from the left.
    const double side = std::min(rect.width(), rect.height());
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbol(name, color, side, ratio);
    if (pixmap.isNull())
        return;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source is the whole pixmap in its own pixels, so one rounded up in symbol() is still
    // fitted exactly to the target.
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace corvalen
