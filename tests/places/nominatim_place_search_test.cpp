/*
 * Tests a place searcher that turns a query into an HTTP request and the JSON answer into a list
 * of results. A loopback server stands in for the service: a test sets its reply, starts a search,
 * waits on the returned future with the event loop running, then checks the results or the request
 * the server recorded. Failures must come out of the future as PlaceSearchError, while a blank
 * query or an empty answer is a normal empty list. The last test covers how the service address is
 * chosen from the stored defaults.
 */
#include "places/nominatim_place_search.h"

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"
#include "support/http_test_server.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace corvalen {
namespace {

using test::HttpTestServer;
using ::testing::ElementsAre;

// Gives empty bytes when the file cannot be opened, and an empty body counts as a failed search,
// so a missing fixture shows up as an error rather than as no hits.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(CORVALEN_FIXTURES_DIR "/nominatim/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits with the event loop running, so the server and the network manager can work; rethrows a failure.
QList<PlaceSearchResult> await(QFuture<QList<PlaceSearchResult>> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    return future.result();
}

class NominatimPlaceSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        server.setReply("/search", {200, fixture("lisbon.json")});
    }

    // value(0) gives a default request when none was recorded, so the failed count is reported
    // without an out-of-range access.
    HttpTestServer::Request onlyRequest() const
    {
        EXPECT_EQ(server.requests().size(), 1);
        return server.requests().value(0);
    }

    // The server is declared before the searcher because the searcher's initializer asks it for
    // its address; it also outlives the searcher.
    HttpTestServer server;
    NominatimPlaceSearch searcher{server.url("/search")};
};

// Names, subtitles and points of the results, in order.
struct Hit {
    QString name;
    std::optional<QString> subtitle;
    double latitude;
    double longitude;
    friend bool operator==(const Hit&, const Hit&) = default;
    // GoogleTest calls this for failure messages, which then show the name instead of raw bytes.
    friend void PrintTo(const Hit& hit, std::ostream* out) { *out << hit.name.toStdString(); }
};

// Leaves out the id, which differs for each result and could not be written down as an expected
// value.
QList<Hit> hits(const QList<PlaceSearchResult>& results)
{
    QList<Hit> list;
    for (const PlaceSearchResult& result : results)
        list.append({result.name, result.subtitle, result.point.latitude(), result.point.longitude()});
    return list;
}

TEST_F(NominatimPlaceSearchTest, SendsTheTrimmedQueryWithoutViewBoxAndMapsTheHitsInOrder)
{
    const QList<PlaceSearchResult> results = await(searcher.search("  Lisbon\n", std::nullopt));
    EXPECT_THAT(hits(results), ElementsAre(Hit{"Lisboa", "Lisboa, Portugal", 38.7077507, -9.1365919},
                                           Hit{"Lisboa", "Lisboa, Portugal", 38.9651813, -9.1720498},
                                           Hit{"Lisbon", "Lisbon, Stanstead, Coaticook, Estrie, Québec, Canada",
                                               45.3833935, -71.4417406}));
    // The first two hits agree in name and subtitle, so their ids are what tells them apart.
    EXPECT_NE(results[0].id, results[1].id);

    const HttpTestServer::Request request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path(), "/search");
    EXPECT_EQ(request.query().queryItemValue("q"), "Lisbon");
    EXPECT_EQ(request.query().queryItemValue("format"), "jsonv2");
    EXPECT_FALSE(request.query().hasQueryItem("viewbox"));
    EXPECT_FALSE(request.query().hasQueryItem("bounded"));
    EXPECT_EQ(request.header("User-Agent"), "Corvalen/" CORVALEN_VERSION);
}

TEST_F(NominatimPlaceSearchTest, EncodesCharactersThatWouldChangeTheQuery)
{
    await(searcher.search("Café & Bar+1 #2=ok", std::nullopt));
    const HttpTestServer::Request request = onlyRequest();
    // Left as they are, & would end the value, # would start a fragment and + could be read as a
    // blank. The trailing & in the expected text proves that the value ends there and another
    // parameter follows.
    EXPECT_TRUE(request.target.contains("q=Caf%C3%A9%20%26%20Bar%2B1%20%232%3Dok&")) << request.target.toStdString();
    EXPECT_EQ(request.query().queryItemValue("q", QUrl::FullyDecoded), "Café & Bar+1 #2=ok");
}

// The view box sent for a search near the point: left, top, right, bottom.
QList<double> sentViewBox(NominatimPlaceSearch& searcher, const HttpTestServer& server, const GeoPoint& near)
{
    // The server keeps earlier requests, and a test may call this more than once, so the check is
    // for one more request and reads the last.
    const qsizetype before = server.requests().size();
    await(searcher.search("Lisbon", near));
    EXPECT_EQ(server.requests().size(), before + 1);
    const QUrlQuery query = server.requests().last().query();
    // A value of 0 makes the box a preference: hits outside it may still be returned.
    EXPECT_EQ(query.queryItemValue("bounded"), "0");
    QList<double> box;
    for (const QString& part : query.queryItemValue("viewbox", QUrl::FullyDecoded).split(','))
        box.append(part.toDouble());
    return box;
}

TEST_F(NominatimPlaceSearchTest, NearPlaceSendsAViewBoxSpanningTheHintAsAHint)
{
    constexpr double metresPerDegree = 111320; // at the equator; a degree of longitude shrinks with the cosine
    // 200000 m / 111320 is about 1.80 degrees of latitude. At 38.72 degrees the cosine is about
    // 0.78, so the box must be about 2.30 degrees wide to cover the same distance.
    const QList<double> box = sentViewBox(searcher, server, GeoPoint(38.72, -9.14));
    ASSERT_EQ(box.size(), 4);
    EXPECT_NEAR((box[1] + box[3]) / 2, 38.72, 1e-6);
    EXPECT_NEAR((box[0] + box[2]) / 2, -9.14, 1e-6);
    EXPECT_NEAR((box[1] - box[3]) * metresPerDegree, 200000, 500);
    EXPECT_NEAR((box[2] - box[0]) * metresPerDegree * std::cos(38.72 * std::numbers::pi / 180), 200000, 500);

    // The second argument replaces the default span: 20000 m gives a box about 0.18 degrees high.
    NominatimPlaceSearch narrow(server.url("/search"), 20000);
    const QList<double> small = sentViewBox(narrow, server, GeoPoint(0, 0));
    EXPECT_NEAR((small[1] - small[3]) * metresPerDegree, 20000, 50);
}

TEST_F(NominatimPlaceSearchTest, ViewBoxNearAPoleOrTheDateLineStaysOnTheMap)
{
    // Half the span is 0.898 degrees. Here the top would be 90.798 and is cut to 90, and with a
    // cosine of about 0.0017 the half width exceeds 500 degrees, so the box takes in all
    // longitudes.
    EXPECT_THAT(sentViewBox(searcher, server, GeoPoint(89.9, 179.9)),
                ElementsAre(-180, 90, 180, ::testing::DoubleNear(89.9 - 0.898, 0.001)));
    // The right edge would be 180.798 and is cut to 180; the box does not continue on the other
    // side of the date line.
    EXPECT_THAT(sentViewBox(searcher, server, GeoPoint(0, 179.9)),
                ElementsAre(::testing::DoubleNear(179.9 - 0.898, 0.001), ::testing::DoubleNear(0.898, 0.001), 180,
                            ::testing::DoubleNear(-0.898, 0.001)));
}

TEST_F(NominatimPlaceSearchTest, HitsWithoutNamesAreNamedAfterTheQueryAndBadCoordinatesAreSkipped)
{
    server.setReply("/search", {200, fixture("mixed.json")});
    // The blanks around the query must not show up in the names taken from it.
    const QList<PlaceSearchResult> results = await(searcher.search(" Belém ", GeoPoint(38.7, -9.2)));
    EXPECT_THAT(hits(results), ElementsAre(Hit{"Belém", "Rua Augusta, Baixa, Lisboa, Portugal", 38.7139, -9.1394},
                                           Hit{"Torre de Belém", std::nullopt, 38.6916, -9.2160},
                                           Hit{"Belém", "South Pole", -90, 180}));
}

TEST_F(NominatimPlaceSearchTest, EmptyAnswerGivesNoResults)
{
    // An empty array is a valid answer and must not be confused with the failures below.
    server.setReply("/search", {200, "[]"});
    EXPECT_TRUE(await(searcher.search("Atlantis", std::nullopt)).isEmpty());
}

TEST_F(NominatimPlaceSearchTest, ServiceFailuresFailTheSearch)
{
    // The status alone does not decide. Four of these replies come with 200, but hold HTML, an
    // object where a list is expected, JSON that is cut off, or nothing at all; each has to throw
    // instead of giving an empty list.
    const HttpTestServer::Reply replies[] = {
        {500, R"({"error": "Internal Server Error"})"},
        {404, "not found", "text/plain"},
        {200, "<html><body>Too many requests</body></html>", "text/html"},
        {200, R"({"error": {"code": 400, "message": "Parameter 'format' must be one of: xml, json, jsonv2"}})"},
        {200, R"([{"lat": "1", "lon": "2")"},
        {200, ""},
    };
    for (const HttpTestServer::Reply& reply : replies) {
        server.setReply("/search", reply);
        EXPECT_THROW(await(searcher.search("Lisbon", std::nullopt)), PlaceSearchError) << reply.body.toStdString();
    }
}

TEST_F(NominatimPlaceSearchTest, UnreachableServiceFailsTheSearch)
{
    // Port 0 lets the system pick a free port. Closing the listener again leaves an address where
    // a connection is refused at once, so no timeout has to run out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    NominatimPlaceSearch unreachable(QUrl(QStringLiteral("http://127.0.0.1:%1/search").arg(port)));
    // Caught by hand because the message is checked too, not just the type.
    try {
        await(unreachable.search("Lisbon", std::nullopt));
        ADD_FAILURE() << "the search did not fail";
    } catch (const PlaceSearchError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("refused"));
    }
}

TEST_F(NominatimPlaceSearchTest, BlankQueryGivesNoResultsAndSendsNothing)
{
    for (const QString& query : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        QFuture<QList<PlaceSearchResult>> future = searcher.search(query, GeoPoint(1, 1));
        // The future is finished on return, before any event loop has run.
        EXPECT_TRUE(future.isFinished());
        EXPECT_TRUE(future.result().isEmpty());
    }
    // Gives a request sent by mistake the time to reach the server before its list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NominatimPlaceSearchTest, OverlappingSearchesFinishEachWithItsOwnAnswer)
{
    // Both fixtures give three hits, so only the name at the end proves that the answers were not
    // swapped. The second search is awaited first, to show that neither depends on the order of
    // waiting.
    server.setReply("/other", {200, fixture("mixed.json")});
    NominatimPlaceSearch other(server.url("/other"));
    auto first = searcher.search("Lisbon", std::nullopt);
    auto second = other.search("Belém", std::nullopt);
    EXPECT_EQ(await(second).size(), 3);
    EXPECT_EQ(await(first).size(), 3);
    EXPECT_EQ(await(first)[0].name, "Lisboa");
}

TEST_F(NominatimPlaceSearchTest, SearcherGoneBeforeTheAnswerCancelsTheFuture)
{
    auto doomed = std::make_unique<NominatimPlaceSearch>(server.url("/search"));
    QFuture<QList<PlaceSearchResult>> future = doomed->search("Lisbon", std::nullopt);
    // No event loop runs between the search and this line, so the answer cannot have been handled
    // yet. The future must be finished as well as cancelled, or code waiting on it would never
    // wake.
    doomed.reset();
    EXPECT_TRUE(future.isFinished());
    EXPECT_TRUE(future.isCanceled());
}

TEST(NominatimServiceAddress, ComesFromTheDefaultsWhenUsableElseThePublicService)
{
    QTemporaryDir root;
    // The store's file lies in a new, empty folder, so the first lookup finds no stored address
    // and falls back.
    JsonDefaultsStore defaults(root.filePath("defaults.json"));
    EXPECT_EQ(NominatimPlaceSearch::serviceAddress(defaults), QUrl("https://nominatim.openstreetmap.org/search"));
    EXPECT_EQ(NominatimPlaceSearch().address(), NominatimPlaceSearch::publicServiceAddress());
    EXPECT_EQ(NominatimPlaceSearch().hintSpanMetres(), 200000);

    defaults.setString(Defaults::placeSearchURL, "http://127.0.0.1:8080/search");
    EXPECT_EQ(NominatimPlaceSearch::serviceAddress(defaults), QUrl("http://127.0.0.1:8080/search"));
    // These fail in different ways: no text, no scheme, a scheme other than HTTP, and a scheme
    // without a host. Each overwrites the usable address set above, so the fallback must not
    // depend on an earlier value.
    for (const char* unusable : {"", "not a url", "file:///etc/passwd", "ftp://example.org/search", "https://"}) {
        defaults.setString(Defaults::placeSearchURL, unusable);
        EXPECT_EQ(NominatimPlaceSearch::serviceAddress(defaults), NominatimPlaceSearch::publicServiceAddress())
            << unusable;
    }
}

} // namespace
} // namespace corvalen
