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
    // The two the first frame reads through: the symbols (SVG) and the scans' orientation (JPEG). Told
    // the format and not to guess, a reader loads that one plugin.
    for (const char* format : {"svg", "jpeg"}) {
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader reader(&nothing, format);
        reader.setAutoDetectImageFormat(false);
        reader.canRead();
    }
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
