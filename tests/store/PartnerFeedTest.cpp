/*
 * Exercises the partner feed client from the HTTP request down to the mapped listing. Tests that
 * fetch start a small server on this machine, set its reply, call fetch and check either the page,
 * the request that arrived or the exception. The mapping tests skip the network: they parse a JSON
 * literal, hand it to the mapping and compare listing fields. Both routes run under settings the
 * fixture overrides for each test, so expected addresses rest on the hosts and partner id set
 * there. Most tests walk a table of cases, and the rows together spell out the rules of
 * precedence, fallback and formatting.
 */
#include "store/PartnerFeed.h"

#include "cloud/Settings.h"
#include "records/MapReader.h"

#include "LocalHttpServer.h"
#include "QtPrinters.h"
#include "TempDataDir.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using json = nlohmann::ordered_json;

namespace {

// The partner's inventory service in miniature: one HTTP/1.1 reply per connection, the reply set by the
// test, every request target kept.
class FixtureServer {
public:
    // The defaults make up a well formed page with no entries, so a test sets just the fields it
    // is about.
    struct Reply {
        int status = 200;
        QByteArray body = R"({"data": {"result": []}})";
        QByteArray contentType = "application/json";
        int delayMs = 0;
    };

    QString baseUrl() const { return server_.baseUrl(); }

    // Read when a request arrives and kept until changed, so a loop over cases has to set each
    // field that differs between them.
    Reply reply;
    // When set, answers in place of reply, writing to the socket itself.
    std::function<void(QTcpSocket*)> answer;
    // Path and query of every request, as they arrived.
    QStringList targets;

private:
    // Declared last so that it is built after, and destroyed before, the reply, the hook and the
    // target list, which its handler reaches through this.
    LocalHttpServer server_{[this](QTcpSocket* socket, const QByteArray& target) {
        // Recorded before any answer is chosen, so requests served by the answer hook, redirects
        // included, are listed too.
        targets << QString::fromLatin1(target);
        if (answer)
            return answer(socket);
        // The reply goes out later from the event loop, so the lambda carries its own copy and a
        // test may change reply in the meantime.
        const Reply planned = reply;
        // The socket is the timer's context object: if it is destroyed before the delay is over,
        // the call is dropped instead of running on a dead pointer.
        QTimer::singleShot(planned.delayMs, socket, [socket, planned] {
            LocalHttpServer::reply(socket, planned.status, planned.contentType, planned.body);
        });
    }};
};

// The query of a request target as a typical server reads it ("+" as a space, then percent-decoding).
QList<std::pair<QString, QString>> decodedQuery(const QString& target) {
    QList<std::pair<QString, QString>> parameters;
    // Takes everything after the first "?", so a later "?" stays in the query, and a target
    // without one gives no parameters.
    const QString query = target.section('?', 1);
    for (const QString& part : query.split('&', Qt::SkipEmptyParts)) {
        const auto decode = [](QString text) {
            // The "+" has to be replaced before percent-decoding. In the other order an encoded
            // plus, "%2B", would first become "+" and then wrongly turn into a space.
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ').toLatin1()));
        };
        // The name ends at the first "=" and the value is all that follows, so "a=b=c" reads as
        // name "a" and value "b=c".
        parameters.append({decode(part.section('=', 0, 0)), decode(part.section('=', 1))});
    }
    return parameters;
}

// The text must hold a JSON object, because the result of get is dereferenced without a check. The
// map is returned by value and so outlives the parsed value it came from.
cloud::Map mapOf(const char* text) {
    const cloud::Value value = cloud::fromJson(json::parse(text));
    return *value.get<cloud::Map>();
}

// Turns a listing into one text so that a single comparison covers every field toMap writes,
// including those a test did not think of. The id is set by hand so that it takes part whatever
// toMap does with it.
QString listingText(const records::AccommodationListing& listing) {
    cloud::Map map = listing.toMap();
    map.set("id", listing.id);
    return cloud::toText(map);
}

// Wraps entries in the envelope the feed uses. For instance, an empty array with {{"next", 3}}
// gives {"data": {"result": [], "meta": {"next": 3}}}; nlohmann reads the nested braces as objects
// because each inner pair starts with a string.
QByteArray pageOf(const json& result, const json& meta = json::object()) {
    return QByteArray::fromStdString(json{{"data", {{"result", result}, {"meta", meta}}}}.dump());
}

// Ids run from 1 to count, so the expected listing ids are "amber-1" onwards. The ", Leeds" at the
// end of each name is what the mapping takes as the city.
json inventories(int count) {
    json result = json::array();
    for (int i = 1; i <= count; ++i)
        result.push_back({{"id", i}, {"name", "Residence " + std::to_string(i) + ", Leeds"}});
    return result;
}

// What the landing page setting of the fixture must turn into: its path, query and fragment are
// gone, and the partner id is added with its space as "%20".
const char* const landingLink = "https://landing.example/?partner_id=velmora%20test";

} // namespace

// The members are built in the order written, before the constructor body runs, so the server
// already has its address when the settings are filled in. They go in reverse order: the client
// first, the server last.
class PartnerFeedTest : public ::testing::Test {
protected:
    PartnerFeedTest() {
        cloud::Settings settings = cloud::Settings::defaults();
        // A trailing "/" on a base address must not double the separator.
        settings.set("partner/inventory_base_url", server.baseUrl() + "/");
        // The space is deliberate: it shows whether the id is encoded, both in the request path
        // and in the landing link.
        settings.set("partner/id", "velmora test");
        settings.set("partner/asset_base_url", "https://assets.test.example");
        // Carries a path, a query and a fragment so that a link which kept one of them would
        // differ from landingLink.
        settings.set("partner/landing_page_url", "https://landing.example/welcome?from=app#top");
        // Held in an optional because it takes finished settings, and those need the server's
        // address, which is known once the members exist.
        scoped.emplace(settings);
    }

    // Waits for the asynchronous call, so a failed fetch reaches the test as an exception thrown
    // from here. The defaults ask for page 1 without a place.
    AmberInventoriesPage fetch(const QString& location = {}, int page = 1) {
        return await(fetchAmberInventoriesPage(http, location, page));
    }
    // Goes straight to the mapping with no request. The asset host and landing page still come
    // from the fixture's settings.
    records::AccommodationListing map(const char* inventory) {
        return amberInventoryToAccommodationListing(mapOf(inventory));
    }

    FixtureServer server;
    std::optional<cloud::ScopedSettings> scoped;
    // The idle timeout that the delays below are chosen around: 150 ms has to pass and 5000 ms has
    // to fail.
    NetworkHttpClient http{std::chrono::milliseconds(400)};
};

// --- The request ---

TEST_F(PartnerFeedTest, RequestCarriesPageLimitAndTrimmedEncodedLocation) {
    struct Case {
        const char* location;
        int page;
        // An ordered list instead of a map, so the comparison also catches a changed order, a
        // repeated parameter or an extra one.
        QList<std::pair<QString, QString>> query;
    };
    // The place is trimmed before it is judged: "  Leeds  " is sent as "Leeds", while " \t " has
    // nothing left and the parameter is omitted, not sent blank.
    const Case cases[] = {
        {"  Leeds  ", 2, {{"p", "2"}, {"limit", "24"}, {"location_place_name", "Leeds"}}},
        {"", 1, {{"p", "1"}, {"limit", "24"}}},
        {" \t ", 3, {{"p", "3"}, {"limit", "24"}}},
        // "+", "&", "=", "/" and "#" must arrive as part of the place, not split or turn into spaces.
        {"St Mary's + Hall & Co=1/#2",
         1,
         {{"p", "1"}, {"limit", "24"}, {"location_place_name", "St Mary's + Hall & Co=1/#2"}}},
        {"Zürich", 12, {{"p", "12"}, {"limit", "24"}, {"location_place_name", "Zürich"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // The fixture lives through the whole loop, so without this the count below would include
        // the requests of earlier cases.
        server.targets.clear();
        fetch(QString::fromUtf8(c.location), c.page);
        ASSERT_EQ(server.targets.size(), 1);
        // The base address in the settings ends in "/", yet one separator is expected, and the
        // space in the partner id arrives as "%20".
        EXPECT_EQ(server.targets[0].section('?', 0, 0), "/api/v0/leads/partners/velmora%20test/inventories");
        EXPECT_EQ(decodedQuery(server.targets[0]), c.query);
        // Checks the raw target, since decodedQuery would turn a bare "+" into a space. Spaces
        // have to travel as "%20" and a real plus as "%2B", which leaves no room for two readings.
        EXPECT_FALSE(server.targets[0].contains('+'));
    }
}

// --- The page logic ---

TEST_F(PartnerFeedTest, PagesSayWhetherMoreFollow) {
    struct Case {
        const char* name;
        QByteArray body;
        QStringList ids;
        bool hasMore;
    };
    // Ids amber-1 to amber-24. A full page is 24 entries, the same number the request sends as its
    // limit.
    QStringList full;
    for (int i = 1; i <= 24; ++i)
        full << QStringLiteral("amber-%1").arg(i);
    const QStringList last = full.mid(0, 23);
    // 23 good entries plus the number 42 at index 5 make 24 raw entries. The case expects no
    // further page, so fullness is judged by the listings that were mapped, not by the length of
    // the array.
    json withStray = inventories(23);
    withStray.insert(withStray.begin() + 5, 42);
    // Two things announce a further page: 24 mapped listings, or a "next" in meta that is not
    // null. The kind of "next" does not matter, as 3 and "?p=2" both count, and it counts even
    // when there is no result. A reply whose outer shape is not as expected reads as an empty last
    // page instead of failing.
    const Case cases[] = {
        {"a full page without next", pageOf(inventories(24)), full, true},
        {"a last page", pageOf(inventories(23)), last, false},
        {"a short page with next", pageOf(inventories(23), {{"next", 3}}), last, true},
        {"a short page with a null next", pageOf(inventories(23), {{"next", nullptr}}), last, false},
        {"a stray entry is skipped, not counted", pageOf(withStray), last, false},
        {"an empty page", pageOf(json::array()), {}, false},
        {"an empty page with next", pageOf(json::array(), {{"next", "?p=2"}}), {}, true},
        {"no result", R"({"data": {"meta": {"next": 2}}})", {}, true},
        {"meta that is not an object", R"({"data": {"meta": [1], "result": []}})", {}, false},
        {"data that is not an object", R"({"data": [{"id": 1}]})", {}, false},
        {"a list at the top", R"([{"id": 1}])", {}, false},
        {"a number at the top", "24", {}, false},
        {"null at the top", "null", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply.body = c.body;
        const AmberInventoriesPage page = fetch();
        QStringList ids;
        for (const auto& listing : page.listings)
            ids << listing.id;
        // Comparing the id lists checks number, order and content at once, so a skipped stray
        // entry may not leave a gap or a blank listing behind.
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(page.hasMore, c.hasMore);
    }
}

// Index 2 is the third entry, whose id is 3 because inventories counts from 1. Those entries carry
// no link of their own, so the landing page stands in.
TEST_F(PartnerFeedTest, PageListingsAreMappedInReplyOrder) {
    server.reply.body = pageOf(inventories(3));
    const AmberInventoriesPage page = fetch("Leeds");
    ASSERT_EQ(page.listings.size(), 3);
    EXPECT_EQ(page.listings[2].title, "Residence 3, Leeds");
    EXPECT_EQ(page.listings[2].city, "Leeds");
    EXPECT_EQ(page.listings[2].listingUrl, landingLink);
}

// --- Failures ---

TEST_F(PartnerFeedTest, StatusOtherThan200FailsWithTheSentence) {
    // 201 and 204 are here because success codes other than 200 are refused as well.
    for (int status : {500, 503, 404, 401, 201, 204}) {
        SCOPED_TRACE(status);
        server.reply.status = status;
        // A body that would read as a good page must not be taken.
        server.reply.body = pageOf(inventories(2));
        try {
            fetch();
            // Reached just when fetch returns normally. ADD_FAILURE records the failure without
            // throwing, so the catch below cannot mistake it for the expected error.
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("Amber partner feed returned %1.").arg(status));
        }
    }
}

TEST_F(PartnerFeedTest, BodyThatIsNotJsonOrNestsTooDeeplyFailsWithTheSentence) {
    // The brackets balance and a sibling key follows them, so the text is valid JSON and depth
    // alone can make it fail. 100,000 levels could exhaust the stack of code that walks a value
    // recursively.
    const std::string deep =
        R"({"data":)" + std::string(100'000, '[') + std::string(100'000, ']') + R"(,"x":1})";
    // Text cut short, text with something after the value and a page of HTML share one sentence.
    // Depth has its own, whether the nesting sits under "data" or starts at the top.
    const std::pair<QByteArray, const char*> cases[] = {
        {"", "Amber partner feed sent a reply that is not JSON."},
        {"<html>Bad gateway</html>", "Amber partner feed sent a reply that is not JSON."},
        {R"({"data": {"result": [)", "Amber partner feed sent a reply that is not JSON."},
        {"{\"data\": 1} trailing", "Amber partner feed sent a reply that is not JSON."},
        {QByteArray::fromStdString(deep), "Amber partner feed sent JSON nested too deeply."},
        {QByteArray(100'000, '[') + QByteArray(100'000, ']'),
         "Amber partner feed sent JSON nested too deeply."},
    };
    for (const auto& [body, sentence] : cases) {
        // Shows just the first 40 bytes, since the deep bodies run to 200,000.
        SCOPED_TRACE(body.left(40).toStdString());
        server.reply.body = body;
        try {
            fetch();
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), sentence);
        }
    }
}

// Unlike a "data" of the wrong kind, which reads as an empty page, a "result" that is present but
// not a list is an error. In the third body the first entry is sound and the second has its price
// as a string: the whole page is given up instead of returning the one good listing.
TEST_F(PartnerFeedTest, WrongKindAnywhereFailsTheWholePage) {
    const char* const bodies[] = {
        R"({"data": {"result": {"id": 1}}})",
        R"({"data": {"result": "none"}})",
        R"({"data": {"result": [{"id": 1, "name": "Fine"}, {"id": 2, "pricing": {"price": "180"}}]}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        server.reply.body = body;
        EXPECT_THROW(fetch(), records::RecordTypeError);
    }
}

TEST_F(PartnerFeedTest, SlowReplyWithinTheTimeoutIsRead) {
    server.reply.body = pageOf(inventories(1));
    // Well under the client's 400 ms, so the wait must not be taken for a dead connection.
    server.reply.delayMs = 150;
    EXPECT_EQ(fetch().listings.size(), 1);
}

// The limit of 3000 ms lies between the 400 ms timeout and the 5000 ms reply. It leaves room for a
// slow machine, yet a client that waited for the reply would exceed it.
TEST_F(PartnerFeedTest, SilentServerFailsAfterTheTimeout) {
    server.reply.delayMs = 5000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(fetch(), HttpError);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(PartnerFeedTest, UnreachableServerFailsWithTheTransportError) {
    // Listening without naming a port lets the system pick a free one. The probe closes at the end
    // of the block, so the number is known and nothing listens on it when the fetch runs.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Starts from the settings in force so that the partner id and the other overrides remain and
    // just the base address changes. The scoped object is a local and ends before the fixture's
    // own.
    cloud::Settings settings = cloud::Settings::current();
    settings.set("partner/inventory_base_url", QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    cloud::ScopedSettings closed(settings);
    try {
        fetch();
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        // The wording comes from the network layer and can differ between platforms, so the test
        // asks just that there is some.
        EXPECT_FALSE(QString::fromUtf8(error.what()).isEmpty());
    }
}

namespace {

// Returns the message of an HttpError, or "no failure" when the call succeeds, so one comparison
// covers both outcomes and prints a readable difference. An exception of another type passes
// through and fails the test.
QString httpFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const HttpError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST_F(PartnerFeedTest, ABodyOverTheCapIsRefusedAsSoonAsItIsAnnounced) {
    // Announces one byte more than the cap, sends a single "[" and leaves the connection open. The
    // refusal therefore has to come from the header: a client that counted received bytes would
    // sit waiting and end with a timeout message instead.
    server.answer = [](QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(NetworkHttpClient::maximumBodyBytes + 1) + "\r\n\r\n[");
    };
    EXPECT_EQ(httpFailure([&] { fetch(); }), "127.0.0.1 sent more than 32 MB.");
}

TEST_F(PartnerFeedTest, AServerThatDripsItsReplyIsCutAtTheDeadline) {
    // A byte every 100 ms never lets the 400 ms idle timeout fire; the deadline still does.
    NetworkHttpClient slowHttp{std::chrono::milliseconds(400), std::chrono::milliseconds(900)};
    // At one byte per 100 ms the announced 100,000 bytes would take 10,000 seconds, so the reply
    // cannot finish before the deadline.
    server.answer = [](QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
        // The timer is a child of the socket, so the dripping ends when the socket is destroyed.
        auto* drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(100);
    };
    QElapsedTimer timer;
    timer.start();
    // The message gives the deadline in seconds, 900 ms as 0.9, which tells this failure apart
    // from the idle timeout.
    EXPECT_EQ(httpFailure([&] { await(fetchAmberInventoriesPage(slowHttp, {}, 1)); }),
              "127.0.0.1 did not finish its answer within 0.9 seconds.");
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(PartnerFeedTest, RedirectsAreFollowedOnlyToTheSameSchemeHostAndPort) {
    // Both servers run on this machine at the same time, so their ports differ. That alone must be
    // enough to refuse the redirect.
    FixtureServer elsewhere;
    // A good page waits at the other address, so a client that followed the redirect would report
    // "no failure".
    elsewhere.reply.body = pageOf(inventories(2));
    // Builds a handler for the answer hook. The location is captured by value because the handler
    // runs long after this call has returned.
    const auto redirectTo = [](QByteArray location) {
        return [location](QTcpSocket* socket) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Qt sends what is still waiting to be written before it closes, so the reply is not
            // cut off.
            socket->disconnectFromHost();
        };
    };
    server.answer = redirectTo((elsewhere.baseUrl() + "/api/page").toLatin1());
    EXPECT_EQ(httpFailure([&] { fetch(); }), "127.0.0.1 redirected the request to another address.");
    // The error message alone would not show that the other server was left alone; the empty
    // target list does.
    EXPECT_TRUE(elsewhere.targets.isEmpty());

    // Within the same server the redirect is followed.
    int served = 0;
    // Captures the locals of this test by reference, so no request may reach the server once the
    // test body has ended.
    server.answer = [&](QTcpSocket* socket) {
        // The first request gets the redirect and the second gets the page. Redirecting each time
        // would send the client round in a loop.
        if (served++ == 0)
            return redirectTo("/moved?p=1")(socket);
        LocalHttpServer::reply(socket, 200, "application/json", pageOf(inventories(3)));
    };
    EXPECT_EQ(fetch().listings.size(), 3);
    // The second request uses the path and query from Location, resolved against the same server.
    EXPECT_EQ(server.targets.last(), "/moved?p=1");
}

TEST_F(PartnerFeedTest, BodyIsDecodedByItsDeclaredCharacterSetElseUtf8) {
    struct Case {
        QByteArray contentType;
        QByteArray body;
    };
    // In the last case é is the single byte E9, which is not valid UTF-8 before a space, so the
    // title comes out right just when the declared character set is used. The space after \xe9
    // also ends the escape, which would otherwise take in further hex digits.
    const Case cases[] = {
        {"application/json", R"({"data": {"result": [{"id": 1, "name": "Café Court, Leeds"}]}})"},
        {"application/json; charset=utf-8",
         R"({"data": {"result": [{"id": 1, "name": "Café Court, Leeds"}]}})"},
        {"application/json; charset=ISO-8859-1",
         "{\"data\": {\"result\": [{\"id\": 1, \"name\": \"Caf\xe9 Court, Leeds\"}]}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        server.reply.contentType = c.contentType;
        server.reply.body = c.body;
        const AmberInventoriesPage page = fetch();
        ASSERT_EQ(page.listings.size(), 1);
        EXPECT_EQ(page.listings[0].title, QString::fromUtf8("Café Court, Leeds"));
    }
}

// --- The mapping ---

TEST_F(PartnerFeedTest, RichInventoryMapsEveryKey) {
    // Most lists here mix usable entries with ones to pass over, such as a number among strings or
    // a string among objects. Those are skipped one by one, whereas a wrong kind under a known key
    // of an object is an error, as ValuesOfTheWrongKindFailTheMapping shows.
    const auto listing = map(R"({
        "id": 4711,
        "name": "  Sky Plaza, Leeds ",
        "location_name": " 1 Sky Plaza, Woodhouse Lane ",
        "country_long_name": " United Kingdom ",
        "available": false,
        "partner_inventory_url": " https://amber.example/uk/leeds/sky-plaza ",
        "description": ["not an object", {"value": "<p>&nbsp;</p>"},
                        {"value": "<p>Modern&nbsp;rooms &amp; a   gym</p><br/>near\ncampus"}, {"value": "Later"}],
        "pricing": {"available_price": 180, "price": 170, "currency": "pound", "duration": "weekly",
                    "refundable_token": 250.5},
        "meta": {"unit_type": "STUDENT_ACCOMMODATION", "unit_types": ["studio", 7, "ensuite_room", "", "1b", "2b"],
                 "is_partnered": true, "min_available_from": "05-09-2025", "max_available_from": "20-09-2025",
                 "min_lease_duration": 44, "max_lease_duration": 51, "lease_duration_unit": "weekly",
                 "facts": [{"value": " 24/7 security "}, {"value": "24/7 security"}, {"value": ""}, "x",
                           {"value": "Gym"}],
                 "distances": [{"place": "University of Leeds", "distance": "0.3 miles"}, {"place": " Leeds station "},
                               {"distance": "5 min"}, {"place": " ", "distance": ""}]},
        "features": [{"type": "common_amenities", "values": [{"name": " Gym "}, {"name": "Cinema room"}, "x"]},
                     {"type": "unit_amenities", "values": [{"name": "En suite"}, {"name": "Desk"}]},
                     {"type": "bills_included", "values": [{"name": "Wi-Fi"}, {"name": "Gym"}]},
                     {"values": [{"name": "Bike store"}]}],
        "tags": ["en_suite", "near_campus"],
        "images": [{"path": "inventories/leeds/first.jpg"},
                   {"featured": true, "base_path": "", "path": "/inventories/leeds/featured.jpg"}],
        "active_children": [
            {"name": " Classic En-suite ", "message": "Only 2 left",
             "pricing": {"price": 175, "currency": "GBP", "duration": "weekly"},
             "meta": {"available_from": "05-09-2025"}},
            {"name": "Studio", "pricing": {}, "meta": {"available_from_formatted": "Sep 5, 2025"}},
            {"pricing": {}},
            {"name": "Classic En-suite", "message": " Only 2 left ",
             "pricing": {"price": 175, "currency": "gbp", "duration": "Weekly"},
             "meta": {"available_from": "5-9-2025"}}],
        "children": [{"name": "Not read while active_children is there"}]
    })");
    records::AccommodationListing expected;
    expected.id = "amber-4711";
    // The title keeps its surrounding spaces, while the city cut from the same name is trimmed.
    expected.title = "  Sky Plaza, Leeds ";
    expected.city = "Leeds";
    // Not the word by word form used for other unit types, which would give "Student
    // Accommodation".
    expected.type = "Student accommodation";
    // available_price wins over price, 180 against 170. "pound" becomes GBP and "weekly" becomes
    // "week".
    expected.price = "GBP 180/week";
    // The first entry is not an object and the second is blank once its tags and entity are gone,
    // so the third is used and "Later" is not. Tags and line breaks become spaces, and runs of
    // spaces shrink to one.
    expected.summary = "Modern rooms & a gym near campus";
    expected.walkingDistance = "1 Sky Plaza, Woodhouse Lane";
    // The 7 is skipped and "1b" reads as "1 bed". The list stops at three, so "2b" is left out.
    expected.roomType = "Studio · Ensuite Room · 1 bed";
    expected.bookingSupport = "Amber partner booking";
    // Collected over all feature groups in reply order, the untyped one included, without the
    // second "Gym". These six fill the limit, so nothing from the tags gets in.
    expected.features = {"Gym", "Cinema room", "En suite", "Desk", "Wi-Fi", "Bike store"};
    // The featured picture wins although it comes second, and its leading "/" does not double the
    // separator after the asset host.
    expected.imageUrl = "https://assets.test.example/inventories/leeds/featured.jpg";
    expected.listingUrl = "https://amber.example/uk/leeds/sky-plaza";
    expected.address = "1 Sky Plaza, Woodhouse Lane";
    expected.country = "United Kingdom";
    // No deposit is given, so refundable_token stands in. An amount with a fraction shows two
    // decimals, 250.5 as "250.50".
    expected.deposit = "GBP 250.50 deposit";
    expected.availability = "5 Sep 2025 to 20 Sep 2025";
    expected.leaseDuration = "44-51 week";
    // Facts are trimmed before they are compared, so " 24/7 security " and "24/7 security" count
    // as one.
    expected.facts = {"24/7 security", "Gym"};
    // Place and distance are joined when both are there, and either one stands alone when the
    // other is missing.
    expected.distances = {"University of Leeds · 0.3 miles", "Leeds station", "5 min"};
    // Four children give two options. The third has nothing to show and is dropped. The fourth
    // differs from the first in raw text, but "gbp", "Weekly" and "5-9-2025" format to the same
    // line, so repeats are removed after formatting. A child without a price leaves that part out
    // instead of saying "Price on request".
    expected.unitOptions = {"Classic En-suite · Only 2 left · GBP 175/week · From 5 Sep 2025",
                            "Studio · From Sep 5, 2025"};
    // The lists by group are independent of each other, so "Gym" stands under both common
    // amenities and bills, though the joined features hold it once.
    expected.commonAmenities = {"Gym", "Cinema room"};
    expected.roomAmenities = {"En suite", "Desk"};
    expected.billsIncluded = {"Wi-Fi", "Gym"};
    expected.isPublished = false;
    EXPECT_EQ(listingText(listing), listingText(expected));
}

TEST_F(PartnerFeedTest, EmptyInventoryTakesEveryDefault) {
    const auto listing = map("{}");
    records::AccommodationListing expected;
    // Without an id in the inventory the identifier is derived, so its value is taken over here
    // and checked in a test of its own.
    expected.id = listing.id;
    expected.title = "Accommodation listing";
    expected.city = "UK";
    expected.type = "Student accommodation";
    expected.price = "Price on request";
    expected.summary = "Live partner accommodation listing available through the Velmora housing feed.";
    expected.walkingDistance = "Address available in listing";
    expected.roomType = "Room options available";
    expected.bookingSupport = "Partner listing";
    expected.listingUrl = landingLink;
    expected.country = "Country available in listing";
    expected.isPublished = true;
    EXPECT_EQ(listingText(listing), listingText(expected));
    // Nulls count as absent.
    auto withNulls = map(R"({"name": null, "meta": null, "pricing": null, "available": null, "features": null,
                             "location_name": null, "partner_link": null, "images": null})");
    // The derived identifier may differ between a key that is absent and one that is null, so it
    // is left out of this comparison.
    withNulls.id = listing.id;
    EXPECT_EQ(listingText(withNulls), listingText(listing));
}

TEST_F(PartnerFeedTest, IdentifierIsTheTextFormOfIdElseStableForTheContent) {
    EXPECT_EQ(map(R"({"id": 4711})").id, "amber-4711");
    EXPECT_EQ(map(R"({"id": "abc-9"})").id, "amber-abc-9");
    const QString first = map(R"({"name": "A, Leeds"})").id;
    EXPECT_TRUE(first.startsWith("amber-"));
    // "amber-" is six characters long, so a longer id proves that something follows the prefix.
    EXPECT_GT(first.size(), 6);
    // Parsed again from scratch, so the identifier has to depend on the content and not on the
    // object or the moment.
    EXPECT_EQ(map(R"({"name": "A, Leeds"})").id, first);
    EXPECT_NE(map(R"({"name": "B, Leeds"})").id, first);
}

TEST_F(PartnerFeedTest, CityComesFromTheNameElseTheLocation) {
    struct Case {
        const char* inventory;
        const char* city;
    };
    // The city is the trimmed text after the last comma, so " A, B ,  Manchester  " gives
    // "Manchester" and not "B". With no comma, or nothing after it, location_name is used as it
    // stands, spaces included. "UK" is the last resort.
    const Case cases[] = {
        {R"({"name": "Sky Plaza, Leeds"})", "Leeds"},
        {R"({"name": " A, B ,  Manchester  ", "location_name": "York"})", "Manchester"},
        {R"({"name": "Sky Plaza", "location_name": " Leeds "})", " Leeds "},
        {R"({"name": "Sky Plaza, ", "location_name": "York"})", "York"},
        {R"({"name": "Sky Plaza"})", "UK"},
        {R"({})", "UK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inventory);
        EXPECT_EQ(map(c.inventory).city, c.city);
    }
}

TEST_F(PartnerFeedTest, PriceAndDepositFollowTheirRules) {
    struct Case {
        const char* pricing;
        const char* price;
        const char* deposit;
    };
    // A single price comes before a range, and a null available_price passes on to price. A range
    // needs both ends: min_price 100 alone gives no price. min_available_price precedes min_price,
    // so 99 and 99.0 meet and collapse to "USD 99". Whole amounts show no decimals, others two,
    // hence "150.50-200". A missing currency means GBP and a missing duration "term"; an unknown
    // duration is trimmed and put in lower case. A deposit of 300 wins over a refundable_token of
    // 50.
    const Case cases[] = {
        {R"({"available_price": 180, "currency": "pound", "duration": "weekly"})", "GBP 180/week", ""},
        {R"({"min_price": 150.5, "max_price": 200})", "GBP 150.50-200/term", ""},
        {R"({"min_available_price": 99, "min_price": 1, "max_price": 99.0, "currency": "usd",
             "duration": "monthly"})",
         "USD 99/month", ""},
        {R"({"price": 12.5, "available_price": null, "currency": " Euro ", "duration": " Nightly "})",
         "EUR 12.50/nightly", ""},
        {R"({"price": 200, "currency": "aud", "duration": "MONTHLY"})", "AUD 200/month", ""},
        {R"({"min_price": 100})", "Price on request", ""},
        {R"({})", "Price on request", ""},
        {R"({"deposit": 300, "refundable_token": 50, "currency": "dollar"})", "Price on request",
         "USD 300 deposit"},
        {R"({"refundable_token": 99.9})", "Price on request", "GBP 99.90 deposit"},
        {R"({"price": 1, "currency": 5, "duration": true})", "5 1/true", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pricing);
        // Puts the case under its own key in an otherwise bare inventory, so nothing else can
        // affect price or deposit.
        const auto listing = amberInventoryToAccommodationListing(cloud::Map{{"pricing", mapOf(c.pricing)}});
        EXPECT_EQ(listing.price, c.price);
        EXPECT_EQ(listing.deposit, c.deposit);
    }
}

TEST_F(PartnerFeedTest, AvailabilityReadsDatesDayMonthYear) {
    struct Case {
        const char* inventory;
        const char* availability;
    };
    // The start date is looked for in meta's min_available_from, then its available_from, then the
    // one at the top, passing over blanks. Text that is not a real day-month-year date is shown as
    // it came: "13-13-2025" has no such month and "2025-09-05" has another order. Start and end
    // are compared as formatted, so "05-09-2025" and "5-9-2025" collapse to one "From" date. An
    // end without a start reads "Up to".
    const Case cases[] = {
        {R"({"meta": {"min_available_from": "05-09-2025"}})", "From 5 Sep 2025"},
        {R"({"meta": {"available_from": "13-13-2025"}})", "From 13-13-2025"},
        {R"({"available_from": " Sep 5, 2025 "})", "From Sep 5, 2025"},
        {R"({"meta": {"max_available_from": "01-01-2026"}})", "Up to 1 Jan 2026"},
        {R"({"meta": {"min_available_from": "05-09-2025", "max_available_from": "5-9-2025"}})",
         "From 5 Sep 2025"},
        {R"({"meta": {"available_from": "31-12-2025", "max_available_from": "30-06-2026"}})",
         "31 Dec 2025 to 30 Jun 2026"},
        {R"({"meta": {"min_available_from": " ", "available_from": "2025-09-05"}, "available_from": "x"})",
         "From 2025-09-05"},
        {R"({"meta": {}, "available_from": "1-0-2025"})", "From 1-0-2025"},
        {R"({"meta": {"min_available_from": 20250905}})", "From 20250905"},
        {R"({})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inventory);
        EXPECT_EQ(map(c.inventory).availability, c.availability);
    }
}

TEST_F(PartnerFeedTest, LeaseAndUnitTypeFollowTheirRules) {
    struct Case {
        const char* meta;
        const char* lease;
        const char* type;
    };
    // A range needs both ends: with a minimum of 44, no maximum and an available duration of 51,
    // the result is "51 week". Equal ends collapse, 12 and 12 to "12 month", and a missing unit
    // reads "term". Unit types ignore case, so "1B" is "1 bed", and in other names underscores,
    // even doubled, separate words that each get a capital.
    const Case cases[] = {
        {R"({"min_lease_duration": 44, "max_lease_duration": 51, "lease_duration_unit": "weekly"})",
         "44-51 week", "Student accommodation"},
        {R"({"min_lease_duration": 12, "max_lease_duration": 12, "lease_duration_unit": "monthly",
             "unit_type": " Studio "})",
         "12 month", "Studio"},
        {R"({"available_lease_duration": 51, "unit_type": "1B"})", "51 term", "1 bed"},
        {R"({"min_lease_duration": 44, "available_lease_duration": 51, "lease_duration_unit": "Weekly",
             "unit_type": "2b"})",
         "51 week", "2 bed"},
        {R"({"min_lease_duration": 10.5, "max_lease_duration": 12, "unit_type": "3b"})", "10.50-12 term",
         "3 bed"},
        {R"({"unit_type": "en_suite__ROOM"})", "", "En Suite Room"},
        {R"({"unit_type": "_"})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta);
        const auto listing = amberInventoryToAccommodationListing(cloud::Map{{"meta", mapOf(c.meta)}});
        EXPECT_EQ(listing.leaseDuration, c.lease);
        EXPECT_EQ(listing.type, c.type);
    }
}

TEST_F(PartnerFeedTest, TagsJoinFeaturesWithoutRepeats) {
    const auto listing = map(R"({"features": [{"values": [{"name": "en suite"}, {"name": " "}]}],
                                 "tags": ["en_suite", "  bike_store ", 3, "_", "en suite", "Near_campus_"]})");
    // Tags have underscores turned into spaces and are trimmed before the check for repeats, so
    // "en_suite" meets the amenity "en suite" and is dropped. "_" leaves nothing and 3 is not
    // text, so both are skipped. Unlike unit types, tags keep their own capitals.
    EXPECT_EQ(listing.features, QStringList({"en suite", "bike store", "Near campus"}));
}

TEST_F(PartnerFeedTest, ListsStopAtTheirLimits) {
    // Each list gets twelve entries, more than the highest limit below, which is ten.
    json inventory = {
        {"features", json::array()},
        {"tags", json::array()},
        {"meta", {{"facts", json::array()}, {"distances", json::array()}, {"unit_types", json::array()}}},
        {"active_children", json::array()}};
    json commonAmenities = {{"type", "common_amenities"}, {"values", json::array()}};
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        commonAmenities["values"].push_back({{"name", "Amenity " + n}});
        inventory["tags"].push_back("tag_" + n);
        inventory["meta"]["facts"].push_back({{"value", "Fact " + n}});
        inventory["meta"]["distances"].push_back({{"place", "Place " + n}});
        inventory["meta"]["unit_types"].push_back("type_" + n);
        inventory["active_children"].push_back({{"name", "Room " + n}});
    }
    // Added after the loop because push_back stores a copy, and entries added to the original
    // later would be missing from it.
    inventory["features"].push_back(commonAmenities);
    const auto listing = map(inventory.dump().c_str());
    EXPECT_EQ(listing.features.size(), 6);
    // Amenities are taken before tags, so the six places are gone before "tag 1" gets a turn.
    EXPECT_EQ(listing.features.last(), "Amenity 6");
    EXPECT_EQ(listing.facts, QStringList({"Fact 1", "Fact 2", "Fact 3", "Fact 4"}));
    EXPECT_EQ(listing.distances.size(), 6);
    EXPECT_EQ(listing.unitOptions.size(), 8);
    EXPECT_EQ(listing.unitOptions.last(), "Room 8");
    EXPECT_EQ(listing.roomType, "Type 1 · Type 2 · Type 3");
    // Has a limit of its own, so it still holds amenities 7 to 10, which the joined features left
    // out.
    EXPECT_EQ(listing.commonAmenities.size(), 10);
    EXPECT_EQ(listing.commonAmenities.last(), "Amenity 10");
}

TEST_F(PartnerFeedTest, ChildrenAreReadWhenThereAreNoActiveChildren) {
    EXPECT_EQ(map(R"({"children": [{"name": "Twin", "message": "Shared kitchen"}]})").unitOptions,
              QStringList({"Twin · Shared kitchen"}));
    // A null counts as absent and the children are read.
    EXPECT_EQ(map(R"({"active_children": null, "children": [{"name": "Twin"}]})").unitOptions,
              QStringList({"Twin"}));
    // An empty list is present, so it means there are no options and the children are not
    // consulted.
    EXPECT_TRUE(map(R"({"active_children": [], "children": [{"name": "Twin"}]})").unitOptions.isEmpty());
}

TEST_F(PartnerFeedTest, PictureIsTheFirstUsableCandidate) {
    struct Case {
        const char* inventory;
        const char* imageUrl;
    };
    // The two direct keys come before the images list. Within the list, the entry whose featured
    // is the boolean true is preferred, and the string "true" does not count; otherwise the first
    // entry that is an object is used. In an entry, base_path comes before path.
    // image_featured_link is read in its text form, so 42 is an unusable address and not an error.
    const Case cases[] = {
        {R"({"image_featured_link": "//cdn.example/f.jpg", "images": [{"path": "inventories/a.jpg"}]})",
         "https://cdn.example/f.jpg"},
        {R"({"inventory_featured_image_path": " /inventories/p.jpg ", "images": [{"path": "/a.jpg"}]})",
         "https://assets.test.example/inventories/p.jpg"},
        {R"({"images": ["x", {"path": "inventories/a.jpg"}]})",
         "https://assets.test.example/inventories/a.jpg"},
        {R"({"images": [{"path": "/a.jpg"}, {"featured": true, "path": "/b.jpg"}]})",
         "https://assets.test.example/b.jpg"},
        {R"({"images": [{"path": "/a.jpg"}, {"featured": "true", "path": "/b.jpg"}]})",
         "https://assets.test.example/a.jpg"},
        {R"({"images": [{"base_path": "https://cdn.example/base.jpg", "path": "/a.jpg"}]})",
         "https://cdn.example/base.jpg"},
        // Addresses the picture loader would refuse give way to the next candidate.
        {R"({"image_featured_link": "javascript:void0", "inventory_featured_image_path": "file:///etc/passwd",
             "images": [{"path": "a.jpg"}, {"featured": true, "path": "ftp://cdn.example/b.jpg"}]})",
         ""},
        {R"({"inventory_featured_image_path": "data:image/png;base64,AAAA", "images": [{"path": "/c.jpg"}]})",
         "https://assets.test.example/c.jpg"},
        {R"({"image_featured_link": 42})", ""},
        {R"({"images": []})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inventory);
        EXPECT_EQ(map(c.inventory).imageUrl, c.imageUrl);
    }
}

TEST_F(PartnerFeedTest, LinkIsTheListingsOwnWebAddressElseTheLandingPage) {
    struct Case {
        const char* inventory;
        const char* listingUrl;
    };
    // Each candidate is trimmed and must be an http or https address to be taken; a blank or
    // refused one hands over to the next. An address without a scheme is not completed, so
    // "amber.example/no-scheme" ends at the landing page.
    const Case cases[] = {
        {R"({"partner_inventory_url": " https://amber.example/x ", "partner_link": "https://amber.example/y"})",
         "https://amber.example/x"},
        {R"({"partner_inventory_url": "  ", "partner_link": " http://amber.example/link "})",
         "http://amber.example/link"},
        {R"({"partner_inventory_url": "javascript:void0", "partner_link": "file:///etc/passwd"})",
         landingLink},
        {R"({"partner_link": "amber.example/no-scheme"})", landingLink},
        {R"({})", landingLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inventory);
        EXPECT_EQ(map(c.inventory).listingUrl, c.listingUrl);
    }
}

TEST_F(PartnerFeedTest, ValuesOfTheWrongKindFailTheMapping) {
    // One wrong kind for each row. The row with available_price 180 and price "170" fails although
    // 180 would be shown, so the kind of a value matters even when another one takes precedence.
    const char* const inventories[] = {
        R"({"name": 5})",
        R"({"location_name": true})",
        R"({"country_long_name": []})",
        R"({"partner_inventory_url": {}})",
        R"({"partner_link": 1})",
        R"({"available": "true"})",
        R"({"description": "text"})",
        R"({"description": [{"value": 3}]})",
        R"({"features": {}})",
        R"({"features": [{"type": 1}]})",
        R"({"features": [{"values": "x"}]})",
        R"({"features": [{"values": [{"name": 2}]}]})",
        R"({"tags": "a_b"})",
        R"({"images": {}})",
        R"({"active_children": {}})",
        R"({"children": 1})",
        R"({"active_children": [{"pricing": []}]})",
        R"({"active_children": [{"meta": "x"}]})",
        R"({"active_children": [{"message": 1}]})",
        R"({"active_children": [{"pricing": {"min_price": "1"}}]})",
        R"({"pricing": []})",
        R"({"pricing": {"price": "180"}})",
        R"({"pricing": {"available_price": 180, "price": "170"}})",
        R"({"pricing": {"deposit": true}})",
        R"({"meta": 3})",
        R"({"meta": {"unit_type": 1}})",
        R"({"meta": {"unit_types": "studio"}})",
        R"({"meta": {"is_partnered": "yes"}})",
        R"({"meta": {"facts": {}}})",
        R"({"meta": {"facts": [{"value": 1}]}})",
        R"({"meta": {"distances": [{"place": 1}]}})",
        R"({"meta": {"distances": [{"distance": 1}]}})",
        R"({"meta": {"min_lease_duration": "44"}})",
        R"({"meta": {"available_lease_duration": [51]}})",
    };
    for (const char* inventory : inventories) {
        SCOPED_TRACE(inventory);
        EXPECT_THROW(map(inventory), records::RecordTypeError);
    }
}

TEST_F(PartnerFeedTest, TextFormKeysAcceptAnyKind) {
    // These keys are read as text, so numbers, booleans, lists and objects must not throw.
    // Currency and duration have no amount to go with, so here they just have to be accepted.
    const auto listing = map(R"({"id": 12.5, "available_from": 1, "image_featured_link": {"a": 1},
                                 "pricing": {"currency": [1], "duration": 7},
                                 "meta": {"lease_duration_unit": false, "available_lease_duration": 3,
                                          "max_available_from": true}})");
    EXPECT_EQ(listing.id, "amber-12.5");
    // Neither 1 nor true is a date, so both appear as their plain text, joined as start and end.
    EXPECT_EQ(listing.availability, "1 to true");
    EXPECT_EQ(listing.leaseDuration, "3 false");
    EXPECT_EQ(listing.imageUrl, "");
}

// --- Pictures of listing cards ---

TEST_F(PartnerFeedTest, AssetAddressesResolveUnderTheAssetHost) {
    struct Case {
        const char* url;
        const char* normalized;
    };
    // Three forms are rewritten: "//" gets https, while "/" and "inventories/" go under the asset
    // host. The "//" form also starts with "/", so it has to be told apart first. Other text is
    // trimmed and kept, including "images/a.jpg" and file addresses; refusing schemes is part of
    // the mapping and not of this step.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  https://cdn.example/a.jpg ", "https://cdn.example/a.jpg"},
        {"http://cdn.example/a.jpg", "http://cdn.example/a.jpg"},
        {"//cdn.example/a.jpg", "https://cdn.example/a.jpg"},
        {"/inventories/a.jpg", "https://assets.test.example/inventories/a.jpg"},
        {"inventories/a.jpg", "https://assets.test.example/inventories/a.jpg"},
        {"images/a.jpg", "images/a.jpg"},
        {"file:///srv/storage/catalog/a.png", "file:///srv/storage/catalog/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(normalizeAmberAssetUrl(c.url), c.normalized);
        records::AccommodationListing listing;
        listing.imageUrl = c.url;
        // The listing is built by hand with the raw address, so normalizing has to happen when the
        // picture is resolved. Primary and fallback come out the same.
        const AccommodationImageSource source = resolveAccommodationImageSource(listing);
        EXPECT_EQ(source.primaryUrl, c.normalized);
        EXPECT_EQ(source.fallbackUrl, c.normalized);
        // Judged by the normalized address, so one made up of spaces counts as no picture.
        EXPECT_EQ(source.hasImage(), !QString(c.normalized).isEmpty());
    }
}
