#include "app/startup_warmup.h"

#include <QBuffer>
#include <QFontDatabase>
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

} // namespace

StartupWarmup::StartupWarmup()
    : m_thread([] {
        loadImagePlugins();
        QFontDatabase::families();
    })
{
}

StartupWarmup::~StartupWarmup()
{
    m_thread.join();
}

} // namespace corvalen
