#include "app/startup_warmup.h"

#include "theme/theme.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>

namespace corvalen {

namespace {

void loadImagePlugins()
{
    // A reader without a format asks every plugin whether it can read the bytes, which loads them all.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    pixel.save(&buffer, "PNG");
    buffer.seek(0);
    QImageReader(&buffer).canRead();
}

// The fallback families of each design, which Qt looks up once for the whole process. The font engines
// themselves are kept for each thread and are not shared.
void resolveFontDesigns()
{
    QFontDatabase::families();
    for (const QFont& font : {Theme::font(Theme::TextStyle::body), Theme::serifFont(Theme::pixelSize(Theme::TextStyle::body)),
                              Theme::monospacedFont(Theme::TextStyle::body)})
        QFontMetricsF(font).height();
}

} // namespace

StartupWarmup::StartupWarmup()
    : m_fonts(resolveFontDesigns)
    , m_imagePlugins(loadImagePlugins)
{
}

StartupWarmup::~StartupWarmup()
{
    m_fonts.join();
    m_imagePlugins.join();
}

} // namespace corvalen
