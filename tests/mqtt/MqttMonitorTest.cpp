// vorlent-cli monitor --mqtt as a separate process, between the simulated
// bus and a real broker of the test's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/FileInfo.h"
#include "ChildProcess.h"
#include "SimFixture.h"
#include "TestBroker.h"
#include "TestDir.h"
#include "platform/Csv.h"
#include "records/ChangeRecord.h"

namespace {

using namespace std::chrono_literals;

// The values of a JSON array member ("actual":[1,2]) of a state.
std::vector<int32_t> Row(const std::string& json, const std::string& name)
{
    std::vector<int32_t> row;
    const std::size_t at = json.find("\"" + name + "\":[");
    if (at == std::string::npos)
        return row;
    const char* p = json.c_str() + at + name.size() + 4;
    while (*p && *p != ']') {
        char* end = nullptr;
        row.push_back(static_cast<int32_t>(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
    }
    return row;
}

class MqttMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.Write("CONFIG.INI", "[COM_PORT]\r\nPort=0\r\nTimeout=20\r\n[GENERAL]\r\nLanguage=ENGLISH\r\n");
        line.Bus().AddUnit(MakeSimUnit(3, 7, 12, 2, 4));
        line.Bus().AddUnit(MakeSimUnit(12, 12, 120, 2, 5));
    }

    pid_t Spawn(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {VORLENT_CLI, "--home", home.Path(), "--device", line.Path(), "monitor"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_running = SpawnWithOutput(std::move(argv), work.File("out"), work.File("err"));
        return m_running;
    }
    int StatusOf(pid_t pid)
    {
        m_running = -1;
        return ExitStatusOf(pid);
    }
    void TearDown() override
    {
        if (m_running > 0) {
            kill(m_running, SIGKILL);
            waitpid(m_running, nullptr, 0);
        }
    }
    std::string Url(const TestBroker& broker, const std::string& base = "plant/line1")
    {
        return "mqtt://127.0.0.1:" + std::to_string(broker.Port()) + "/" + base;
    }
    std::vector<int32_t> SimRow(int address, bool bSet)
    {
        std::lock_guard<std::mutex> lock(line.Bus().Mutex());
        const unitsim::SimUnitConfig* unit = line.Bus().UnitAt(address);
        return bSet ? unit->setValues : unit->actualValues;
    }

    TestDir home{false};
    TestDir work{false};
    SimLine line;
    pid_t m_running = -1;
};

}  // namespace

// Every state is what the simulated unit holds, with the retained topics,
// the per-zone values and the discovery configs beside it, and "offline" at
// the end of a counted run.
TEST_F(MqttMonitor, PublishesWhatTheUnitsSent)
{
    line.Start();
    TestBroker broker(work.Path());
    ASSERT_TRUE(broker.Start());
    TestClient client(broker.Port(), "#");
    ASSERT_TRUE(client.Ready());
    EXPECT_EQ(StatusOf(Spawn({"3", "12", "5", "--count", "3", "--interval", "0.1", "--mqtt", Url(broker),
                              "--mqtt-per-zone", "--mqtt-discovery=ha", "--mqtt-allow-writes", "3:1-2"})),
              0)
        << work.Read("err");
    ASSERT_TRUE(client.WaitFor("plant/line1/status", 1, 5s, "offline"));

    for (int address : {3, 12}) {
        SCOPED_TRACE(address);
        const std::string unit = "plant/line1/" + std::to_string(address);
        const auto states = client.On(unit + "/state");
        ASSERT_EQ(states.size(), 3u);
        for (const auto& state : states) {
            EXPECT_EQ(Row(state.payload, "actual"), SimRow(address, false));
            EXPECT_EQ(Row(state.payload, "set"), SimRow(address, true));
            EXPECT_NE(state.payload.find(",\"az\":" + std::to_string(address == 3 ? 7 : 12) + ",\"type\":\"MZR 12\""),
                      std::string::npos) << state.payload;
        }
        const auto availability = client.On(unit + "/availability");
        ASSERT_EQ(availability.size(), 2u);
        EXPECT_EQ(availability[0].payload, "online");
        EXPECT_EQ(availability[1].payload, "offline");
        // Per zone: once each, as nothing changed.
        const auto zone4 = client.On(unit + "/4/setpoint");
        ASSERT_EQ(zone4.size(), 1u);
        EXPECT_EQ(zone4[0].payload, std::to_string(SimRow(address, true)[3]));
    }
    // The silent unit: offline, and never a state.
    EXPECT_TRUE(client.On("plant/line1/5/state").empty());
    ASSERT_EQ(client.On("plant/line1/5/availability").size(), 2u);
    EXPECT_EQ(client.On("plant/line1/5/availability")[0].payload, "offline");

    const auto all = client.Messages();
    std::size_t sensors = 0, numbers = 0;
    for (const auto& m : all) {
        sensors += m.topic.rfind("ha/sensor/", 0) == 0 ? 1 : 0;
        numbers += m.topic.rfind("ha/number/", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(sensors, 12u + 120u);
    EXPECT_EQ(numbers, 2u);
    ASSERT_FALSE(client.On("plant/line1/status").empty());
    EXPECT_EQ(client.On("plant/line1/status").front().payload, "online");
    ASSERT_EQ(client.On("plant/line1/info").size(), 1u);
    EXPECT_NE(client.On("plant/line1/info")[0].payload.find("\"addresses\":[3,12,5]"), std::string::npos);

    // The home's "online" of long ago, retained, comes with the subscription
    // after the configs went out: no reason to send them twice.
    client.Publish("ha/status", "online", true);
    ASSERT_TRUE(client.WaitFor("ha/status", 1, 5s));
    TestClient home(broker.Port(), "ha/sensor/#");
    // A client id with a dot, which the home refuses as a node level.
    const pid_t pid = Spawn(
        {"3", "--interval", "0.2", "--mqtt", Url(broker), "--mqtt-discovery=ha", "--mqtt-client-id", "line1.hall2"});
    EXPECT_TRUE(client.WaitFor("plant/line1/3/state", 3 + 5, 10s));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(StatusOf(pid), 0);
    const auto configs = home.Messages();
    EXPECT_EQ(std::count_if(configs.begin(), configs.end(),
                            [](const auto& m) { return !m.bRetained && m.topic.rfind("ha/sensor/line1_hall2/", 0) == 0; }),
              12);
}

// Started before its broker, the monitor connects when it comes; a broker
// restarted mid-run gets "online" and every unit's state again; SIGINT
// publishes "offline"; kill -9 leaves the Last Will.
TEST_F(MqttMonitor, FollowsTheBrokerAndSaysGoodbye)
{
    line.Start();
    TestBroker broker(work.Path());
    const pid_t pid = Spawn({"3", "12", "--interval", "0.2", "--mqtt", Url(broker)});
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(broker.Start());
    {
        TestClient client(broker.Port(), "plant/#");
        EXPECT_TRUE(client.WaitFor("plant/line1/status", 1, 10s, "online"));
        EXPECT_TRUE(client.WaitFor("plant/line1/12/state", 1, 10s));
    }
    broker.Stop();
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(broker.Start());
    {
        // Nothing survived the broker (no persistence): all of it is sent again.
        TestClient client(broker.Port(), "plant/#");
        EXPECT_TRUE(client.WaitFor("plant/line1/status", 1, 40s, "online"));
        EXPECT_TRUE(client.WaitFor("plant/line1/info", 1, 5s));
        EXPECT_TRUE(client.WaitFor("plant/line1/3/availability", 1, 5s, "online"));
        EXPECT_TRUE(client.WaitFor("plant/line1/3/state", 1, 5s));
        EXPECT_TRUE(client.WaitFor("plant/line1/12/state", 1, 5s));
        ASSERT_EQ(kill(pid, SIGINT), 0);
        EXPECT_EQ(StatusOf(pid), 0);
        EXPECT_TRUE(client.WaitFor("plant/line1/status", 1, 5s, "offline"));
        EXPECT_TRUE(client.WaitFor("plant/line1/3/availability", 1, 5s, "offline"));
    }
    const std::string err = work.Read("err");
    EXPECT_NE(err.find("no connection"), std::string::npos) << err;
    EXPECT_NE(err.find("connected to the broker 127.0.0.1:" + std::to_string(broker.Port()) + " again"),
              std::string::npos) << err;

    const pid_t killed = Spawn({"3", "--interval", "0.2", "--mqtt", Url(broker, "plant/line2")});
    {
        TestClient client(broker.Port(), "plant/line2/status");
        ASSERT_TRUE(client.WaitFor("plant/line2/status", 1, 10s, "online"));
    }
    kill(killed, SIGKILL);
    EXPECT_EQ(StatusOf(killed), -1);
    TestClient late(broker.Port(), "plant/line2/status");
    EXPECT_TRUE(late.WaitFor("plant/line2/status", 1, 5s, "offline"));
    ASSERT_FALSE(late.On("plant/line2/status").empty());
    EXPECT_TRUE(late.On("plant/line2/status").back().bRetained);
}

// A broker that refuses the login or the handshake is told once, with its
// reason; a counted run then ends with 7 before polling.
TEST_F(MqttMonitor, RefusedLoginsAndHandshakesAreTold)
{
    line.Start();
    // A test CA and a server certificate from it, and a CA that signed nothing.
    const std::string d = work.Path();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string script =
        "cd " + d + " && openssl req -x509" + ec + "-keyout ca.key -out ca.crt -days 1 -subj /CN=TestCA" +
        " && openssl req" + ec + "-keyout srv.key -out srv.csr -subj /CN=localhost" +
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > ext" +
        " && openssl x509 -req -in srv.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out srv.crt -days 1 -extfile ext" +
        " && openssl req -x509" + ec + "-keyout other.key -out other.crt -days 1 -subj /CN=OtherCA" +
        " && mosquitto_passwd -b -c pw plant secret";
    ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0) << "openssl or mosquitto_passwd failed: run "
                                                                         "scripts/install-deps";
    TestBroker login(d, "allow_anonymous false\npassword_file " + d + "/pw\n");
    TestBroker tls(d, "allow_anonymous true\ncafile " + d + "/ca.crt\ncertfile " + d + "/srv.crt\nkeyfile " + d +
                          "/srv.key\n");
    ASSERT_TRUE(login.Start());
    ASSERT_TRUE(tls.Start());
    work.Write("password", "secret\n");
    work.Write("wrong", "Secret\n");
    work.Write("shared", "secret\n");
    namespace fs = std::filesystem;
    for (const char* name : {"password", "wrong"})
        fs::permissions(work.File(name), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(work.File("shared"), fs::perms::owner_read | fs::perms::others_read);
    const std::string loginUrl = "mqtt://plant@127.0.0.1:" + std::to_string(login.Port()) + "/p";
    const std::string tlsUrl = "mqtts://localhost:" + std::to_string(tls.Port()) + "/p";

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"the right password", {"--mqtt", loginUrl, "--mqtt-password-file", work.File("password")}, 0, ""},
        {"a wrong password", {"--mqtt", loginUrl, "--mqtt-password-file", work.File("wrong")}, 7,
         "refused the login: Connection Refused: not authorised"},
        {"the right CA", {"--mqtt", tlsUrl, "--mqtt-cafile", d + "/ca.crt"}, 0, ""},
        {"another CA", {"--mqtt", tlsUrl, "--mqtt-cafile", d + "/other.crt"}, 7, "certificate verify failed"},
        {"a password file everyone can read", {"--mqtt", loginUrl, "--mqtt-password-file", work.File("shared")}, 2,
         "chmod o-rwx"},
        {"a password in the URL", {"--mqtt", "mqtt://plant:secret@127.0.0.1/p"}, 2, "VORLENT_MQTT_PASSWORD"},
        {"a CA without TLS", {"--mqtt", loginUrl, "--mqtt-cafile", d + "/ca.crt"}, 2, "mqtts://"},
        {"an allow-list beyond the watched", {"--mqtt", loginUrl, "--mqtt-allow-writes", "4:1"}, 2, "not watched"},
        {"an unknown option", {"--mqtt", loginUrl, "--mqtt-qos", "1"}, 2, "unknown option --mqtt-qos"},
        {"a keep-alive too short", {"--mqtt", loginUrl, "--mqtt-keepalive", "2"}, 2, "from 5 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"3", "--count", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(StatusOf(Spawn(args)), c.status) << work.Read("err");
        const std::string err = work.Read("err");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }

    // Without a count it goes on polling, and says so once.
    const pid_t pid = Spawn({"3", "--interval", "0.1", "--mqtt", tlsUrl, "--mqtt-cafile", d + "/other.crt"});
    std::this_thread::sleep_for(4s);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(StatusOf(pid), 0);
    const std::string err = work.Read("err");
    EXPECT_NE(err.find("certificate verify failed; trying again, the monitor goes on"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string out = work.Read("out");
    EXPECT_GE(std::count(out.begin(), out.end(), '\n'), 10) << out;
}

// Set values from the plant: each refused or written as it must be, with its
// result message, its change-record line and its traffic on the line.
TEST_F(MqttMonitor, WritesOnlyWhatIsAllowedAndRecordsIt)
{
    // Zone 3 is not acknowledged; zone 4 takes the write, but its read-back
    // stays silent.
    line.Bus().AddFault(Fault(unitsim::FaultKind::Nak, "K03P00=0"));
    unitsim::SimFault silentReadBack = Fault(unitsim::FaultKind::Silence, "K04P00=");
    silentReadBack.skip = 1;
    line.Bus().AddFault(silentReadBack);
    line.Start();
    TestBroker broker(work.Path());
    ASSERT_TRUE(broker.Start());
    TestClient client(broker.Port(), "plant/line1/+/+/setpoint/result");
    ASSERT_TRUE(client.Ready());
    // Left on the broker from some earlier day: never carried out.
    client.Publish("plant/line1/3/2/setpoint/set", "111", true);
    const std::vector<int32_t> before = SimRow(3, true);

    const pid_t pid = Spawn({"3", "--interval", "0.2", "--mqtt", Url(broker), "--mqtt-allow-writes", "3:1-4"});
    ASSERT_TRUE(client.WaitFor("plant/line1/3/2/setpoint/result", 1, 10s));
    struct Case
    {
        int zone;
        const char* payload;
        const char* status;
        std::string rest;  // a part of the result
    };
    const Case cases[] = {
        {1, R"({"value":260,"transaction":"a-1"})", "ok", R"("requested":260,"read_back":260,"transaction":"a-1")"},
        {3, "300", "nak", R"("requested":300,"read_back":)" + std::to_string(before[2])},
        {4, "310", "differs", R"("requested":310,"read_back":-1)"},
        {7, "100", "refused", "not in the list"},
        {1, "99999", "refused", "outside -999..9999"},
        {1, "abc", "refused", "not a whole number"},
    };
    for (const Case& c : cases) {
        const std::string topic = "plant/line1/3/" + std::to_string(c.zone) + "/setpoint/";
        const std::size_t had = client.On(topic + "result").size();
        client.Publish(topic + "set", c.payload, false);
        ASSERT_TRUE(client.WaitFor(topic + "result", had + 1, 10s)) << c.payload;
    }
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(StatusOf(pid), 0) << work.Read("err");

    const auto retained = client.On("plant/line1/3/2/setpoint/result");
    ASSERT_EQ(retained.size(), 1u);
    EXPECT_NE(retained[0].payload.find(R"("status":"refused")"), std::string::npos);
    EXPECT_NE(retained[0].payload.find("retained"), std::string::npos) << retained[0].payload;
    std::map<int, std::size_t> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto results = client.On("plant/line1/3/" + std::to_string(c.zone) + "/setpoint/result");
        const std::size_t i = seen[c.zone]++;
        ASSERT_LT(i, results.size());
        EXPECT_NE(results[i].payload.find("\"status\":\"" + std::string(c.status) + "\""), std::string::npos)
            << results[i].payload;
        EXPECT_NE(results[i].payload.find(c.rest), std::string::npos) << results[i].payload;
        EXPECT_FALSE(results[i].bRetained);
    }

    // The record: the four values judged against the unit, by the plant.
    // Each of the three writes had its line in the record before it went out.
    const std::string text = ReadWholeFile(records::ChangeRecordPath());
    const auto raw = platform::CsvRecords(text);
    EXPECT_EQ(std::count_if(raw.begin(), raw.end(),
                            [](const auto& l) { return l.size() > records::kColOutcome &&
                                                       l[records::kColOutcome] == records::kUnconfirmed; }),
              3);
    records::ChangeReadNotes notes;
    const auto lines = records::ParseChangeRecord(text, notes);
    EXPECT_EQ(notes.nDamaged, 0);
    ASSERT_EQ(lines.size(), 4u);
    const std::string user = "mqtt:" + platform::LoginName();
    const std::vector<std::vector<std::string>> expected = {
        {"Zone01 P00", std::to_string(before[0]), "260", "260", "ok"},
        {"Zone03 P00", std::to_string(before[2]), "300", std::to_string(before[2]), "nak"},
        {"Zone04 P00", std::to_string(before[3]), "310", "-1", "differs"},
        {"Zone01 P00", "260", "99999", "", "refused"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& l = lines[i];
        ASSERT_EQ(l.size(), static_cast<std::size_t>(records::kChangeColumns));
        EXPECT_EQ(l[records::kColUser], user);
        EXPECT_EQ(l[records::kColAddress], "3");
        EXPECT_EQ(l[records::kColAz], "7");
        EXPECT_EQ(std::vector<std::string>({l[records::kColWhat], l[records::kColBefore], l[records::kColSent],
                                            l[records::kColReadBack], l[records::kColOutcome]}),
                  expected[i]);
    }

    // The line carried the three writes, nothing else.
    std::vector<std::string> writes;
    for (const auto& request : line.Bus().Requests()) {
        if (request.address == 3 && request.text.find("P00=") != std::string::npos &&
            request.text.size() > std::string("K01P00=").size())
            writes.push_back(request.text);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"K01P00=0260", "K03P00=0300", "K04P00=0310"}));
    EXPECT_EQ(SimRow(3, true)[0], 260);
    EXPECT_EQ(SimRow(3, true)[3], 310);
    EXPECT_EQ(SimRow(3, true)[1], before[1]);
}
