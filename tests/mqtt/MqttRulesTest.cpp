// The broker side's rules without a broker: the URL, the allow-list and the
// judgement of a command, and the state's JSON.
#include <gtest/gtest.h>

#include "mqtt/MqttPayloads.h"
#include "mqtt/MqttUrl.h"
#include "mqtt/WriteGuard.h"

TEST(MqttUrl, EveryPartOrAReason)
{
    struct Case
    {
        const char* text;
        bool bOk;
        bool bTls;
        const char* user;
        const char* host;
        int port;
        const char* base;
        const char* reason;  // a part of the error
    };
    const Case cases[] = {
        {"mqtt://broker", true, false, "", "broker", 1883, "", ""},
        {"mqtts://plant@broker.example:8884/vorlent/hall2/line1", true, true, "plant", "broker.example", 8884,
         "vorlent/hall2/line1", ""},
        {"mqtts://10.0.0.5/", true, true, "", "10.0.0.5", 8883, "", ""},
        {"mqtt://[::1]:1999/a", true, false, "", "::1", 1999, "a", ""},
        {"mqtt://user:secret@broker/a", false, false, "", "", 0, "", "password"},
        {"http://broker", false, false, "", "", 0, "", "mqtt://"},
        {"mqtt://:1883/a", false, false, "", "", 0, "", "no host"},
        {"mqtt://broker:0", false, false, "", "", 0, "", "1 to 65535"},
        {"mqtt://broker:70000", false, false, "", "", 0, "", "1 to 65535"},
        {"mqtt://broker:/a", false, false, "", "", 0, "", "1 to 65535"},
        {"mqtt://broker/a/+/b", false, false, "", "", 0, "", "wildcard"},
        {"mqtt://broker/a//b", false, false, "", "", 0, "", "empty level"},
        {"mqtt://broker/a/b/", false, false, "", "", 0, "", "empty level"},
        {"mqtt://@broker/a", false, false, "", "", 0, "", "no user"},
        {"mqtt://broker/hall\xb2", false, false, "", "", 0, "", "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MqttUrl url;
        std::string error;
        ASSERT_EQ(ParseMqttUrl(c.text, url, error), c.bOk) << error;
        if (!c.bOk) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(url.bTls, c.bTls);
        EXPECT_EQ(url.strUser, c.user);
        EXPECT_EQ(url.strHost, c.host);
        EXPECT_EQ(url.nPort, c.port);
        EXPECT_EQ(url.strBase, c.base);
    }
}

// Nothing is written that was not allowed, not a whole number, or beyond
// what the unit's values hold.
TEST(WriteGuard, JudgesEveryCommandBeforeTheLine)
{
    CWriteGuard guard;
    std::string error;
    ASSERT_TRUE(guard.Allow("3:1-4,7", error)) << error;
    ASSERT_TRUE(guard.Allow("12:100", error)) << error;
    for (const char* bad : {"3", "0:1", "31:1", "3:0", "3:129", "3:5-2", "3:1,", "x:1", "3:1-"})
        EXPECT_FALSE(guard.Allow(bad, error)) << bad;

    struct Case
    {
        const char* name;
        bool bRetained;
        int address, zone;
        const char* payload;
        int zones, width;
        const char* refusal;  // empty: it may be written
        int value;
        const char* transaction;
    };
    // A transaction goes back as it came, or the command is refused: a cut
    // or malformed one would make the answer no JSON.
    const std::string longTransaction = "\"" + std::string(198, 't') + "\"";
    const std::string longest = R"({"value":1,"transaction":)" + longTransaction + "}";
    const std::string tooLong = R"({"value":1,"transaction":"t)" + longTransaction.substr(1) + "}";
    const Case cases[] = {
        {"a plain number", false, 3, 2, " 250\n", 12, 4, "", 250, ""},
        {"the longest transaction", false, 3, 2, longest.c_str(), 12, 4, "", 1, longTransaction.c_str()},
        {"a transaction too long", false, 3, 2, tooLong.c_str(), 12, 4, "longer than 200", 0, ""},
        {"a transaction of no JSON", false, 3, 2, R"({"value":1,"transaction":1-2})", 12, 4, "neither a JSON", 0, ""},
        {"a transaction with a bad escape", false, 3, 2, R"({"value":1,"transaction":"a\x"})", 12, 4, "neither a JSON",
         0, ""},
        {"a transaction of no UTF-8", false, 3, 2, "{\"value\":1,\"transaction\":\"\xe4\"}", 12, 4, "neither a JSON", 0,
         ""},
        {"a transaction with escapes", false, 3, 2, R"({"value":1,"transaction":"\u00e4\n"})", 12, 4, "", 1,
         R"("\u00e4\n")"},
        {"an object", false, 3, 7, R"({"transaction":"ab\"c","value":-999})", 12, 4, "", -999, R"("ab\"c")"},
        {"a numbered transaction", false, 3, 1, R"({"value": 5, "transaction": 17})", 12, 4, "", 5, "17"},
        {"the widest of width 5", false, 12, 100, "99999", 120, 5, "", 99999, ""},
        {"retained", true, 3, 2, "250", 12, 4, "retained", 0, ""},
        {"a zone not allowed", false, 3, 5, "250", 12, 4, "not in the list", 0, ""},
        {"a unit not allowed", false, 4, 1, "250", 12, 4, "not in the list", 0, ""},
        {"not a number", false, 3, 2, "25O", 12, 4, "not a whole number", 0, ""},
        {"a fraction", false, 3, 2, "25.5", 12, 4, "not a whole number", 0, ""},
        {"an object without value", false, 3, 2, R"({"transaction":"t"})", 12, 4, "no \"value\"", 0, "\"t\""},
        {"broken JSON", false, 3, 2, R"({"value":250)", 12, 4, "neither", 0, ""},
        {"empty", false, 3, 2, "", 12, 4, "empty", 0, ""},
        {"beyond width 4", false, 3, 2, "10000", 12, 4, "outside -999..9999", 0, ""},
        {"below width 4", false, 3, 2, "-1000", 12, 4, "outside", 0, ""},
        {"beyond int32", false, 3, 2, "99999999999", 12, 4, "not a whole number", 0, ""},
        {"a zone the unit lacks", false, 3, 7, "1", 6, 4, "has 6 zones", 0, ""},
        {"a unit not yet known", false, 3, 2, "1", 0, 0, "not identified", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CWriteGuard::Command command = CWriteGuard::ParsePayload(c.payload);
        const std::string refusal = guard.Judge(c.bRetained, c.address, c.zone, command, c.zones, c.width);
        if (*c.refusal) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(command.value, c.value);
        }
        EXPECT_EQ(command.transactionJson, c.transaction);
    }

    int address = 0, zone = 0;
    EXPECT_TRUE(CWriteGuard::ParseTopic("v/h", "v/h/3/12/setpoint/set", address, zone));
    EXPECT_EQ(address * 1000 + zone, 3012);
    for (const char* other : {"v/h/3/12/setpoint", "v/hx/3/12/setpoint/set", "v/h/31/1/setpoint/set",
                              "v/h/3/129/setpoint/set", "v/h/3/setpoint/set", "v/h/03a/1/setpoint/set"})
        EXPECT_FALSE(CWriteGuard::ParseTopic("v/h", other, address, zone)) << other;
}

// A state never carries a value the unit did not give.
TEST(MqttPayloads, StateHoldsOnlyWhatTheUnitGave)
{
    mqtt::UnitDetails unit;
    unit.azNumber = 12;
    unit.type = "TORVA \"08\"";
    unit.zones = 3;
    MonitorSample sample;
    sample.nAddress = 3;
    sample.actual = {-5, kNoValue, 99999};
    EXPECT_EQ(mqtt::StateJson(sample, unit, "2026-12-09T14:03:07.250+01:00"),
              R"({"time":"2026-12-09T14:03:07.250+01:00","address":3,"az":12,"type":"TORVA \"08\"","zones":3,)"
              R"("actual":[-5,null,99999],"set":null})");
    unit.azNumber = -1;
    unit.type.clear();
    sample.set = {1, 2, 3};
    EXPECT_NE(mqtt::StateJson(sample, unit, "t").find(R"("az":null,"type":null)"), std::string::npos);
    // A type that is not UTF-8 is read as the units' code page.
    unit.type = "T\xb0";
    EXPECT_NE(mqtt::StateJson(sample, unit, "t").find("\"type\":\"T\xc2\xb0\""), std::string::npos);
    EXPECT_EQ(mqtt::ResultJson("refused", 5, std::nullopt, "", "a\nb"),
              R"({"status":"refused","requested":5,"read_back":null,"transaction":null,"reason":"a\u000ab"})");
}
