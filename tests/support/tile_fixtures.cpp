/*
 * Draws map tiles in memory, encodes them as PNG and answers requests for them from a local test
 * server. serve registers a handler that reads z, x and y out of the request path and passes them
 * to png, which picks one of the two painters by look. Nothing is cached, and a tile depends on
 * its look and address alone, so a test can compute the pixel it expects.
 */
#include "support/tile_fixtures.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>

#include <cmath>
#include <cstdint>

namespace corvalen::test::TileFixtures {
namespace {

QImage positionTile(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    const int blue = checksum(z, x, y);
    for (int row = 0; row < 256; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < 256; ++column)
            line[column] = qRgb(column, row, blue);
    }
    return image;
}

// Hashes two integers to 32 bits. Unsigned arithmetic wraps without undefined behaviour, and the
// same input gives the same output on each run, so pictures are repeatable.
std::uint32_t mix(std::int64_t a, std::int64_t b)
{
    std::uint64_t h = std::uint64_t(a) * 0x9E3779B97F4A7C15ULL ^ std::uint64_t(b) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return std::uint32_t(h * 0xBF58476D1CE4E5B9ULL >> 32);
}

// Colours a point by its position in the whole map, not in its tile, which is why neighbouring
// tiles join without a seam. The order of the tests decides what lies on top: water covers
// avenues, and avenues cover streets.
QRgb picturePixel(double worldX, double worldY)
{
    const QRgb land = qRgb(0xEF, 0xEA, 0xE0), block = qRgb(0xE4, 0xDE, 0xD2), park = qRgb(0xCD, 0xE3, 0xC1),
               water = qRgb(0xAA, 0xCB, 0xE6), street = qRgb(0xFF, 0xFF, 0xFF), avenue = qRgb(0xF6, 0xD9, 0x9C);
    // The distance from a river that repeats every 900 pixels: at worldX 0 its middle lies at
    // worldY 450, and the sine moves it by up to 70 either way.
    const double river = std::fmod(worldY, 900.0) - 450.0 - 70.0 * std::sin(worldX / 160.0);
    if (std::abs(river) < 11)
        return water;
    const double ax = std::fmod(worldX, 256.0), ay = std::fmod(worldY, 256.0);
    if (ax < 4 || ay < 4)
        return avenue;
    const double sx = std::fmod(worldX, 32.0), sy = std::fmod(worldY, 32.0);
    if (sx < 2 || sy < 2)
        return street;
    const std::int64_t cellX = std::int64_t(std::floor(worldX / 64.0)), cellY = std::int64_t(std::floor(worldY / 64.0));
    if (mix(cellX, cellY) % 9 == 0)
        return park;
    return (mix(std::int64_t(std::floor(worldX / 32)), std::int64_t(std::floor(worldY / 32))) % 3 == 0) ? block : land;
}

QImage pictureTile(int, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    for (int row = 0; row < 256; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < 256; ++column)
            line[column] = picturePixel(x * 256.0 + column + 0.5, y * 256.0 + row + 0.5);
    }
    return image;
}

} // namespace

int checksum(int z, int x, int y)
{
    return int(mix(z * 7919 + x, y) % 256);
}

QByteArray png(Look look, int z, int x, int y)
{
    const QImage image = look == Look::position ? positionTile(z, x, y) : pictureTile(z, x, y);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString serve(HttpTestServer& server, Look look, const QByteArray& cacheControl)
{
    server.addHeader(QStringLiteral("/tiles/"), "Cache-Control", cacheControl);
    // The look is captured by value, because the handler runs after serve has returned.
    server.setHandler(QStringLiteral("/tiles/"), [look](const HttpTestServer::Request& request) {
        static const QRegularExpression pattern(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
        const QRegularExpressionMatch match = pattern.match(request.path());
        if (!match.hasMatch())
            return HttpTestServer::Reply{404, "no such tile", "text/plain"};
        return HttpTestServer::Reply{200, png(look, match.captured(1).toInt(), match.captured(2).toInt(),
                                              match.captured(3).toInt()),
                                     "image/png"};
    });
    return QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(server.port());
}

QString unreachableTemplate()
{
    // Listening on port 0 lets the system pick an unused port; closing the probe then leaves an
    // address that refuses connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(port);
}

} // namespace corvalen::test::TileFixtures
