// The registration-server client against the stand-in server: request order,
// the "who" text, encoded ids, the JSON texts of the reply, and every kind of
// failure coming back as a result within the time-out.
#include "RegServerApi.h"
#include "RegServerStandIn.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

namespace {

class RegServerApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        // The disconnect callback counts calls and records how many requests the server had logged
        // at that moment. This lets a test prove that the instrument link was closed before any
        // request was sent.
        api.SetDisconnect([this] {
            ++disconnects;
            logSizeAtDisconnect = int(server.Log().size());
        });
        // Each test starts with a 2000 ms request time-out; the time-out test lowers it to 400 ms
        // for its own cases.
        api.Timeouts().SetRequestMs(2000);
    }

    TInstrument Instrument(const QString& devId, const QString& instrId) const
    {
        TInstrument i;
        i.DevId = devId;
        i.InstrId = instrId;
        i.BaseUrl = RegServerBaseUrl(QStringLiteral("127.0.0.1"), server.Port());
        i.Blocker.App = QStringLiteral("Corvantilex");
        i.Blocker.User = QStringLiteral("op-1");
        i.Blocker.Host = QStringLiteral("LAB-PC-01");
        return i;
    }

    // Sets one fault for one route, using the shape {"faults": {route: fault}}; the route names
    // used are "reserve", "free" and "set-rtc".
    void Fault(const char* route, const QJsonObject& fault)
    {
        ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{route, fault}}}}));
    }

    RegServerStandIn server;
    TdmRegServerApi api;
    int disconnects = 0;
    int logSizeAtDisconnect = -1;
};

// SetRtc first frees the device by its DevId with a GET, then sets the clock by its InstrId with a
// POST. Each reply value comes back as its JSON text, so the string ok keeps its quotes and the
// numbers carry none.
TEST_F(RegServerApiTest, SetRtcFreesThenSetsAndReadsTheJsonTexts)
{
    ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{RegServerStandIn::Device("QL123.abc.local", "Pellix 1")}}}));
    const TSetRtcResult r = api.SetRtc(Instrument("QL123.abc.local", "QL123"));
    EXPECT_EQ(r.Error.ErrorCode, "0");
    EXPECT_EQ(r.Error.ErrorText, "\"ok\"");
    EXPECT_EQ(r.UtcOffset, "1");
    EXPECT_EQ(r.Wait, "5");

    // Exactly one disconnect, and it happened while the server log was still empty.
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(logSizeAtDisconnect, 0);  // the link was closed before anything was sent
    const QJsonArray log = server.Log();
    // Exactly two requests, in the order free then set-rtc; any extra or reordered call fails
    // here.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toObject()["method"].toString(), "GET");
    EXPECT_EQ(log[0].toObject()["path"].toString(), "/list/QL123.abc.local/free");
    EXPECT_EQ(log[1].toObject()["method"].toString(), "POST");
    EXPECT_EQ(log[1].toObject()["path"].toString(), "/instruments/QL123/set-rtc");
}

TEST_F(RegServerApiTest, SetRtcWithAnErrorCodeLeavesOffsetAndWaitEmpty)
{
    // With a nonzero code, SetRtc reports the code and text but leaves UtcOffset and Wait empty.
    Fault("set-rtc", QJsonObject{{"mode", "error"}, {"reply", QJsonObject{{"Error code", 7}, {"Error", "busy \"now\""}}}});
    const TSetRtcResult r = api.SetRtc(Instrument("QL123.abc.local", "QL123"));
    EXPECT_EQ(r.Error.ErrorCode, "7");
    // The JSON text of busy "now" is the quoted string with its inner quotes escaped, so ErrorText
    // reads "busy \"now\"", quotes included.
    EXPECT_EQ(r.Error.ErrorText, "\"busy \\\"now\\\"\"");
    EXPECT_TRUE(r.UtcOffset.isEmpty());
    EXPECT_TRUE(r.Wait.isEmpty());
}

// The ids hold a space, a slash, ?, # and %. They must be percent-encoded so that the server
// decodes each one back into a single path segment equal to the id.
TEST_F(RegServerApiTest, ReserveSendsWhoAndEncodesIdsWhatEverTheyHold)
{
    const QString id = QStringLiteral("QL 9/x?y#z%.lab");
    ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{RegServerStandIn::Device(id, "odd")}}}));
    TInstrument i = Instrument(id, "QL 9/x?y#z%");
    i.Blocker.User = QStringLiteral("o'p&who=x+y");
    const TApiError e = api.Reserve(i);
    EXPECT_EQ(e.ErrorCode, "0");
    EXPECT_EQ(e.ErrorText, "\"ok\"");
    const QJsonArray log = server.Log();
    ASSERT_EQ(log.size(), 1);
    // "parts" is the server's decoded path, split into segments; three segments means the id did
    // not split the path.
    const QJsonArray parts = log[0].toObject()["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].toString(), "list");
    EXPECT_EQ(parts[1].toString(), id);
    EXPECT_EQ(parts[2].toString(), "reserve");
    const QJsonObject query = log[0].toObject()["query"].toObject();
    // The query carries only "who", so & and = inside the user name did not create extra query
    // keys.
    EXPECT_EQ(query.size(), 1);
    EXPECT_EQ(query["who"].toString(), "Corvantilex - o'p&who=x+y - LAB-PC-01");
    // The server now holds it for exactly that text.
    EXPECT_EQ(server.Devices()[0].toObject()["holder"].toString(), "Corvantilex - o'p&who=x+y - LAB-PC-01");
}

// Ids made of dots, slashes or encoded dots must still arrive as the middle segment unchanged,
// never resolved into a different path.
TEST_F(RegServerApiTest, IdsThatLookLikePathStepsNeverReachAnotherRoute)
{
    // Whatever the service calls its devices, a request names exactly that
    // device and never climbs to another route.
    for (const QString& id : {QStringLiteral("../../instruments/QL1"), QStringLiteral("QL1.%2e%2e"),
                             QStringLiteral("%2F"), QStringLiteral("..."), QStringLiteral(".hidden")}) {
        ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{RegServerStandIn::Device(id, "odd")}}}));
        // Clearing the log each round lets the size check see only this id's request.
        server.ClearLog();
        const TApiError e = api.Reserve(Instrument(id, id));
        EXPECT_EQ(e.ErrorCode, "0") << id.toStdString() << " " << e.ErrorText.toStdString();
        const QJsonArray log = server.Log();
        ASSERT_EQ(log.size(), 1) << id.toStdString();
        const QJsonArray parts = log[0].toObject()["parts"].toArray();
        ASSERT_EQ(parts.size(), 3) << id.toStdString();
        EXPECT_EQ(parts[1].toString(), id);
    }
    // "." and ".." (and nothing) cannot be one path segment: refused before
    // anything is sent, and the instrument link is left alone.
    for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        server.ClearLog();
        const TApiError e = api.Reserve(Instrument(id, "QL1"));
        // An empty ErrorCode marks a failure that never got a service answer, unlike a nonzero
        // code from the service.
        EXPECT_TRUE(e.ErrorCode.isEmpty());
        EXPECT_TRUE(e.ErrorText.contains("cannot be sent")) << e.ErrorText.toStdString();
        const TSetRtcResult r = api.SetRtc(Instrument("QL1.lab", id));
        EXPECT_TRUE(r.Error.ErrorCode.isEmpty());
        // An empty log after SetRtc shows that the free request was not sent either. The refusal
        // happens before any request.
        EXPECT_TRUE(server.Log().isEmpty()) << id.toStdString();
    }
    // No disconnect callback for any refused id, since the refusal comes before the link is
    // touched.
    EXPECT_EQ(disconnects, 0);
}

TEST_F(RegServerApiTest, ReserveOfADeviceHeldElsewhereReportsTheServiceError)
{
    QJsonObject dev = RegServerStandIn::Device("QL5.lab", "held");
    dev["holder"] = "Other - someone - PC-2";
    ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{dev}}}));
    const TApiError e = api.Reserve(Instrument("QL5.lab", "QL5"));
    EXPECT_EQ(e.ErrorCode, "5");
    EXPECT_EQ(e.ErrorText, "\"held by Other - someone - PC-2\"");
}

TEST_F(RegServerApiTest, FailuresComeBackAsResultsWithinTheTimeOut)
{
    // With a 400 ms time-out, a 3 s hang must end as a result well before the hang finishes.
    api.Timeouts().SetRequestMs(400);
    struct Case {
        const char* route;
        QJsonObject fault;
        bool reserve;
    };
    // Reserve cases cover a hang, a non-JSON body, HTTP 500 and a null code. SetRtc cases cover
    // hangs on both the free step and the set-rtc step.
    const Case cases[] = {
        {"reserve", QJsonObject{{"mode", "hang"}, {"seconds", 3}}, true},
        {"reserve", QJsonObject{{"mode", "non_json"}}, true},
        {"reserve", QJsonObject{{"mode", "http500"}}, true},
        {"reserve", QJsonObject{{"mode", "override"}, {"reply", QJsonObject{{"Error code", QJsonValue()}}}}, true},
        {"free", QJsonObject{{"mode", "hang"}, {"seconds", 3}}, false},
        {"set-rtc", QJsonObject{{"mode", "hang"}, {"seconds", 3}}, false},
        {"set-rtc", QJsonObject{{"mode", "non_json"}}, false},
        {"set-rtc", QJsonObject{{"mode", "http500"}}, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{c.route, c.fault}}}}));
        QElapsedTimer clock;
        clock.start();
        TApiError e;
        if (c.reserve) {
            e = api.Reserve(Instrument("QL1.lab", "QL1"));
        } else {
            const TSetRtcResult r = api.SetRtc(Instrument("QL1.lab", "QL1"));
            e = r.Error;
            // Every failing SetRtc leaves Wait empty.
            EXPECT_TRUE(r.Wait.isEmpty());
        }
        const QString what = QString::fromLatin1(c.route) + " " + c.fault["mode"].toString();
        EXPECT_NE(e.ErrorCode, "0") << what.toStdString();
        EXPECT_FALSE(e.ErrorText.isEmpty()) << what.toStdString();
        // The 2500 ms bound lies below the 3 s hang, so a client that waited for the hung reply
        // would fail here.
        EXPECT_LT(clock.elapsed(), 2500) << what.toStdString();
    }
}

TEST_F(RegServerApiTest, IncompleteRepliesAndAnUnreachableServerAreNoSuccess)
{
    // A reply without "Error code" is no success: ErrorCode stays empty and the text is the fixed
    // unreadable-reply text.
    Fault("reserve", QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{"Error code"}}});
    TApiError e = api.Reserve(Instrument("QL1.lab", "QL1"));
    EXPECT_TRUE(e.ErrorCode.isEmpty());
    EXPECT_EQ(e.ErrorText, UnreadableReplyText());

    Fault("set-rtc", QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{"Error"}}});
    TSetRtcResult r = api.SetRtc(Instrument("QL1.lab", "QL1"));
    EXPECT_TRUE(r.Error.ErrorCode.isEmpty());
    EXPECT_TRUE(r.UtcOffset.isEmpty());

    // Success without "Wait": the clock was set; the missing value stays empty.
    Fault("set-rtc", QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{"Wait"}}});
    r = api.SetRtc(Instrument("QL1.lab", "QL1"));
    EXPECT_EQ(r.Error.ErrorCode, "0");
    EXPECT_EQ(r.UtcOffset, "1");
    EXPECT_TRUE(r.Wait.isEmpty());

    // Listening and then closing frees a local port that, for this moment, has nobody listening,
    // so the connection is refused.
    QTcpServer closed;  // an address where nobody answers
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    TInstrument dead = Instrument("QL1.lab", "QL1");
    dead.BaseUrl = RegServerBaseUrl("127.0.0.1", deadPort);
    e = api.Reserve(dead);
    EXPECT_TRUE(e.ErrorCode.isEmpty());
    // An unreachable server gives no code and a "could not be reached" text instead of an
    // exception or a hang.
    EXPECT_TRUE(e.ErrorText.contains("could not be reached"));

    // A configured host that would carry the request elsewhere is refused.
    server.ClearLog();
    for (const char* host : {"evil.example@127.0.0.1", "127.0.0.1/list/QL9/free?", "127.0.0.1#x", "a b"}) {
        TInstrument odd = Instrument("QL1.lab", "QL1");
        odd.BaseUrl = RegServerBaseUrl(QString::fromLatin1(host), server.Port());
        e = api.Reserve(odd);
        EXPECT_TRUE(e.ErrorCode.isEmpty()) << host;
        EXPECT_TRUE(e.ErrorText.contains("not valid")) << host << " " << e.ErrorText.toStdString();
    }
    EXPECT_TRUE(server.Log().isEmpty());
}

TEST_F(RegServerApiTest, RepliesThatBreakTheServiceTypesAreUnreadableNeverSuccess)
{
    // Every malformed reply below must give exactly this text and an empty code, never a code of
    // "0".
    const QString unreadable = QStringLiteral("The registration service answered in a form this program cannot read");
    struct Case {
        const char* what;
        const char* route;
        QJsonObject fault;
    };
    const auto override = [](const QJsonObject& reply) { return QJsonObject{{"mode", "override"}, {"reply", reply}}; };
    const auto drop = [](const char* key) { return QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{key}}}; };
    // The code must be a JSON number holding a whole value. The text "0", a fraction, false and
    // null are all rejected, and "Error" must be present as text.
    const Case cases[] = {
        {"reserve: not JSON", "reserve", QJsonObject{{"mode", "non_json"}}},
        {"reserve: code is a text", "reserve", override({{"Error code", "E5"}})},
        {"reserve: code is the text 0", "reserve", override({{"Error code", "0"}})},
        {"reserve: code is a fraction", "reserve", override({{"Error code", 0.5}})},
        {"reserve: code is false", "reserve", override({{"Error code", false}})},
        {"reserve: code is null", "reserve", override({{"Error code", QJsonValue()}})},
        {"reserve: error is a number", "reserve", override({{"Error", 0}})},
        {"reserve: no error text", "reserve", drop("Error")},
        {"set-rtc: not JSON", "set-rtc", QJsonObject{{"mode", "non_json"}}},
        {"set-rtc: code is a text", "set-rtc", override({{"Error code", "E5"}})},
        {"set-rtc: no code", "set-rtc", drop("Error code")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{c.route, c.fault}}}}));
        TApiError e;
        if (QByteArray(c.route) == "reserve") {
            e = api.Reserve(Instrument("QL1.lab", "QL1"));
        } else {
            const TSetRtcResult r = api.SetRtc(Instrument("QL1.lab", "QL1"));
            e = r.Error;
            EXPECT_TRUE(r.Wait.isEmpty()) << c.what;
            EXPECT_TRUE(r.UtcOffset.isEmpty()) << c.what;
        }
        EXPECT_TRUE(e.ErrorCode.isEmpty()) << c.what << ": " << e.ErrorCode.toStdString();
        EXPECT_EQ(e.ErrorText, unreadable) << c.what;
    }
    // A whole number written as such is a code, whatever its notation.
    ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{"reserve", override({{"Error code", 5.0}})}}}}));
    // 5.0 is accepted as the whole number 5 and rendered as "5", not "5.0".
    EXPECT_EQ(api.Reserve(Instrument("QL1.lab", "QL1")).ErrorCode, "5");
}

TEST(RegServerApi, JsonTextsAndBaseAddresses)
{
    // JsonText renders a field as its compact JSON text: numbers bare (1.5, -3), strings quoted
    // with inner quotes escaped, booleans as false. A missing key gives an empty string.
    const QJsonObject obj{{"n", 0}, {"f", 1.5}, {"neg", -3}, {"t", "ok"}, {"q", "a\"b"}, {"b", false}};
    EXPECT_EQ(TdmRegServerApi::JsonText(obj, "n"), "0");
    EXPECT_EQ(TdmRegServerApi::JsonText(obj, "f"), "1.5");
    EXPECT_EQ(TdmRegServerApi::JsonText(obj, "neg"), "-3");
    EXPECT_EQ(TdmRegServerApi::JsonText(obj, "t"), "\"ok\"");
    EXPECT_EQ(TdmRegServerApi::JsonText(obj, "q"), "\"a\\\"b\"");
    EXPECT_EQ(TdmRegServerApi::JsonText(obj, "b"), "false");
    EXPECT_TRUE(TdmRegServerApi::JsonText(obj, "missing").isEmpty());

    EXPECT_EQ(RegServerBaseUrl("localhost", 8008), "http://localhost:8008");
    EXPECT_EQ(RegServerBaseUrl("192.168.1.5", 80), "http://192.168.1.5:80");
    // An IPv6 host gets brackets, and a host already in brackets is not bracketed twice.
    EXPECT_EQ(RegServerBaseUrl("::1", 8008), "http://[::1]:8008");
    EXPECT_EQ(RegServerBaseUrl("[fe80::1]", 8008), "http://[fe80::1]:8008");
}

}  // namespace
