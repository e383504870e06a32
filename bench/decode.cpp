// Preview and thumbnail decoding of 6000 × 4000 JPEG scans, and text recognition on backs, against the
// command-line tools that do the same job, on the same files in the same run.
#include "imaging/image_loader.h"
#include "imaging/ocr_store.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvalen;

namespace {

constexpr int repetitions = 5;

// The median of several runs, in milliseconds.
double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double toolMs(const QString& program, const QStringList& arguments)
{
    return medianMs([&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            std::fprintf(stderr, "%s failed\n", qPrintable(program));
    });
}

// A print-like scan: soft gradients, shapes and a little grain.
QImage scanImage(int seed)
{
    QRandomGenerator random(seed);
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(210, 190, 160));
    gradient.setColorAt(1, QColor(70, 60, 50));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        painter.setOpacity(0.3);
        painter.drawEllipse(QPointF(random.bounded(6000), random.bounded(4000)), random.bounded(20, 600),
                            random.bounded(20, 600));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(9)) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                           std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return image;
}

void embedThumbnail(const QString& path, const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData exif = file->exifData();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    file->setExifData(exif);
    file->writeMetadata();
}

QImage backImage(int seed)
{
    static const char* lines[] = {"Summer 1962", "Aunt May and Uncle Bill", "at the lake house", "Brighton, June",
                                  "Printed by Kodak", "Christmas 1974 with the twins"};
    QImage image(1800, 1200, QImage::Format_RGB32);
    image.fill(QColor(245, 240, 230));
    QPainter painter(&image);
    QFont font("DejaVu Serif");
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 70));
    for (int i = 0; i < 4; ++i)
        painter.drawText(120, 220 + i * 220, lines[(seed + i) % 6]);
    return image;
}

void report(const char* what, double ours, const char* otherName, double other, double goal, bool goalBelow)
{
    const double ratio = ours / other;
    const bool met = goalBelow ? ratio < goal : ratio <= goal;
    std::printf("  %-34s %8.1f ms   %-14s %8.1f ms   ratio %.2f (goal %s %.2f: %s)\n", what, ours, otherName, other,
                ratio, goalBelow ? "<" : "<=", goal, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const char* tool : {"djpeg", "vipsthumbnail", "tesseract"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::fprintf(stderr, "%s is missing: run scripts/install-deps\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    std::printf("Preparing 6000 x 4000 scans...\n");
    std::fflush(stdout);
    QStringList plain, embedded;
    for (int i = 0; i < 2; ++i) {
        const QImage scan = scanImage(i + 1);
        plain.append(dir.filePath(QString("scan-%1.jpg").arg(i)));
        embedded.append(dir.filePath(QString("scan-%1-thumb.jpg").arg(i)));
        scan.save(plain.last(), "JPEG", 92);
        QFile::copy(plain.last(), embedded.last());
        embedThumbnail(embedded.last(), scan);
    }

    std::printf("Decoding (median of %d runs per image):\n", repetitions);
    for (const QStringList* files : {&plain, &embedded}) {
        for (const QString& file : *files) {
            std::printf(" %s (%.1f MB)\n", qPrintable(QFileInfo(file).fileName()), QFileInfo(file).size() / 1e6);
            const double preview = medianMs([&] { ImageLoader::downsampled(file, 4000); });
            const double djpeg = toolMs("djpeg", {"-outfile", QProcess::nullDevice(), file});
            const double vips = toolMs("vipsthumbnail", {file, "-s", "4000", "-o", dir.filePath("vips-%s.v")});
            report("preview 4000 / full djpeg decode", preview, "djpeg", djpeg, 1.3, false);
            report("preview 4000 / vipsthumbnail 4000", preview, "vipsthumbnail", vips, 1.0, true);
            const double thumbnail = medianMs([&] { ImageLoader(4000, 16, 600).thumbnail(file); });
            const double vipsThumbnail = toolMs("vipsthumbnail", {file, "-s", "96", "-o", dir.filePath("vips-%s.v")});
            report("thumbnail 96 / vipsthumbnail 96", thumbnail, "vipsthumbnail", vipsThumbnail, 1.0, true);
            if (files == &embedded)
                std::printf("  %-34s %8.2f ms   (goal < 5 ms: %s)\n", "thumbnail from embedded", thumbnail,
                            thumbnail < 5 ? "met" : "MISSED");
        }
    }

    std::printf("Text recognition on 1800 x 1200 backs (median of %d runs):\n", repetitions);
    OcrStore::recognize(dir.filePath("none")); // nothing to read: does not set up Tesseract
    for (int i = 0; i < 2; ++i) {
        const QString back = dir.filePath(QString("back-%1.jpg").arg(i));
        backImage(i).save(back, "JPEG", 90);
        OcrStore::recognize(back); // the first call sets Tesseract up once
        const double ours = medianMs([&] { OcrStore::recognize(back); });
        const double tesseract = toolMs("tesseract", {back, "stdout"});
        std::printf(" %s\n", qPrintable(QFileInfo(back).fileName()));
        report("recognize / tesseract command", ours, "tesseract", tesseract, 1.1, false);
    }
    return 0;
}
