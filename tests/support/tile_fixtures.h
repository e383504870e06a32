#pragma once

#include "support/http_test_server.h"

#include <QByteArray>
#include <QString>

namespace corvalen::test {

// Map tiles made on the spot and served by an HttpTestServer under /tiles/{z}/{x}/{y}.png.
namespace TileFixtures {

enum class Look {
    // Every pixel tells where it lies: red is its column in the tile, green its row, blue the tile's
    // checksum. A grab of the map then shows which tile pixel is drawn under each point.
    position,
    // Something like a town map (blocks, streets, a river, parks), seamless across tiles, for pictures.
    picture,
};

int checksum(int z, int x, int y);
QByteArray png(Look look, int z, int x, int y);

// Serves tiles of the look, with the Cache-Control header given; returns the tile address template
// ({z}, {x}, {y}) to give the map.
QString serve(HttpTestServer& server, Look look, const QByteArray& cacheControl = "max-age=604800");
// A tile address on 127.0.0.1 where nothing listens: the network is down.
QString unreachableTemplate();

} // namespace TileFixtures

} // namespace corvalen::test
