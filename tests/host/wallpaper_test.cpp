// The live-wallpaper connection against a loopback test host: the definition errors, the config
// struct built from a definition, the Other event 79, the message order after "connected", merged
// updates and resets, messages split over reads and oversize lengths.
#include "host/wallpaper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/builtin_groups.h"
#include "host/command_line.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/values.h"

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

namespace {
// Counts runs of the event over all instances. The fixture makes two instances, so one config
// change adds 2. It is reset in SetUp.
int32_t s_configEvents = 0;
}  // namespace

ZSC_EVENT(wallpaper_obj, Other, 79) { ++s_configEvents; }

namespace {

// The code table given to LiveRoom. The fixture attaches entry 0 to its object as Other event 79,
// which ties the counter above to config changes.
const char* const kCode[] = {"zsc_Object_wallpaper_obj_Other_79"};

// A struct value with the given members.
RValue Struct(std::initializer_list<std::pair<const char*, RValue>> members) {
    RValue v;
    Struct_New(&v);
    for (const auto& m : members) v.obj->PutValue(m.first, m.second);
    return v;
}

// The array is created at its final size, then filled in order, so an empty list gives an empty
// array.
RValue Array(std::initializer_list<RValue> items) {
    RValue v;
    RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (const RValue& item : items) a->elements[i++] = item;
    return v;
}

// Reads the config the way a script would, through the getter of the built-in variable. It gives
// null while the variable holds no object, which is how the tests see that no config was set. The
// static value outlives the call, and each call overwrites it.
VXObjectBase* ConfigStruct() {
    const int32_t id = Variable_BuiltIn_Find("wallpaper_config");
    EXPECT_GE(id, 0);
    static RValue out;
    Variable_BuiltIn_Get(id)->getter(nullptr, 0, &out);
    return out.Kind() == KIND_OBJECT ? out.obj : nullptr;
}

// A missing object or member gives -12345, a number no test expects, so the comparison fails with
// a message instead of dereferencing null. The kind is not checked; text members have to be read
// through str.
double Number(VXObjectBase* o, const char* name) {
    RValue* v = o ? o->FindMemberByName(name) : nullptr;
    return v ? v->real : -12345.0;
}

// The loopback host: listens on an ephemeral port and reads framed messages.
class TestHost {
public:
    // Binds to a free port but does not listen. A test can thus know the port while connects to it
    // still fail, and choose when the host comes up by calling Listen.
    TestHost() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~TestHost() {
        if (peer >= 0) close(peer);
        if (listener >= 0) close(listener);
    }
    void Listen() { listen(listener, 4); }
    // Waits at most two seconds, so a runner that never connects fails the test instead of
    // blocking it. The new descriptor replaces peer without closing the old one; close that first
    // when accepting again.
    bool Accept() {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return false;
        peer = accept(listener, nullptr, nullptr);
        return peer >= 0;
    }
    void SendRaw(const std::string& bytes) { ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    // Puts the text length in front as four bytes, lowest first. A text of 300 bytes (0x12C) gets
    // the header 2C 01 00 00.
    static std::string Frame(const std::string& text) {
        std::string out(4, '\0');
        const uint32_t n = static_cast<uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(n >> (8 * i));
        return out + text;
    }
    void Send(const std::string& text) { SendRaw(Frame(text)); }
    // The messages that arrived within the wait.
    std::vector<std::string> Read(int waitMs = 200) {
        // Reads for the whole wait even when data comes early, so a test can also show that
        // nothing else arrived. Complete frames are then cut from the buffer; an unfinished one
        // stays for the next call.
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 20) == 1) {
                char b[65536];
                const ssize_t n = recv(peer, b, sizeof b, 0);
                if (n <= 0) break;
                buffer.append(b, static_cast<size_t>(n));
            }
        }
        while (buffer.size() >= 4) {
            uint32_t n = 0;
            // The cast to uint8_t comes first because a plain char may be signed: 0x80 would widen
            // to 0xFFFFFF80 and spoil the length.
            for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(buffer[i])) << (8 * i);
            if (buffer.size() < 4 + n) break;
            out.push_back(buffer.substr(4, n));
            buffer.erase(0, 4 + n);
        }
        return out;
    }
    // Both are -1 while not open. A test that closes peer itself must set it back to -1, or the
    // destructor closes the same number again.
    int listener = -1, peer = -1;
    uint16_t port = 0;
    std::string buffer;
};

class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_configEvents = 0;
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        int32_t id = -1;
        // Functions stay registered from one test to the next, so they are added only once, while
        // the built-in variables are cleared and registered again for each test.
        if (!Function_Find("wallpaper_set_config", &id)) WallpaperBuiltins_Register();
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Init();
        WallpaperVariables_Register();
        object = Object_Add();
        // Code index 0 is the only entry of kCode. The event is attached before the instances are
        // created, and two of them show that it runs on each.
        Object_AddEvent(Object_Find(object), EVENT_OTHER, 79, new CCode(0));
        live.room->CreateInstance(0, 0, object);
        live.room->CreateInstance(10, 0, object);
    }
    void TearDown() override {
        // The network, the switch and the console pointer are shared by the whole process, so each
        // is put back here. The pointer must not keep the address of the console member, which
        // dies with the fixture.
        NetworkManager_Stop();
        NetworkManager_SetPort(0);
        NetworkManager_SetPingInterval(0);
        Wallpaper_Reset();
        Variable_BuiltIn_Clear();
        g_RunnerSwitches.wallpaper = false;
        g_DebugConsole = saved;
    }
    // { "volume": 0.5, "name": "night", "colours": { "sky": 3 }, "legacy": section with a value }
    RValue Definition() {
        return Array({
            Struct({{"name", Str("volume")}, {"value", RValue(0.5)}, {"type", Str("slider")}}),
            Struct({{"name", Str("title")}, {"value", Str("night")}}),
            Struct({{"type", Str("section")},
                    {"name", Str("colours")},
                    {"children", Array({Struct({{"name", Str("sky")}, {"value", RValue(3.0)}})})}}),
            Struct({{"type", Str("section")}, {"name", Str("legacy")}, {"value", RValue(7.0)}}),
            Struct({{"type", Str("label")}}),  // neither name nor value: skipped
        });
    }
    // Members are destroyed in reverse order, so the room goes before the variable tables scope.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    int32_t object = -1;
    tagIConsole* saved = nullptr;
    testsupport::CaptureConsole console;
};

TEST_F(WallpaperTest, DefinitionErrors) {
    struct Case {
        RValue definition;
        const char* message;
    } cases[] = {
        {RValue(3.0), "Error in LiveWallpaper config definition. Expected array."},
        {Array({RValue(1.0)}), "Error in LiveWallpaper config definition. Array members should be objects."},
        {Array({Struct({{"type", Str("section")}, {"name", Str("s")}, {"children", RValue(1.0)}})}),
         "Error in LiveWallpaper config definition. Expected array in children property in section."},
        {Array({Struct({{"name", Str("p")}, {"value", Array({})}})}),
         "Error in LiveWallpaper config definition. Unsupported value of property 'p' of kind '2'."},
        {Array({Struct({{"type", Str("section")},
                        {"name", Str("s")},
                        {"children", Array({Struct({{"name", Str("deep")}, {"value", Array({})}})})}})}),
         "Error in LiveWallpaper config definition. Unsupported value of property 'deep' of kind '2'."},
    };
    // The last case nests the bad value inside a section, so its message must name the inner
    // property 'deep', not the section. Every case has to fail without leaving a config or running
    // the event.
    for (Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { CallBuiltin("wallpaper_set_config", {c.definition}); }), c.message);
        EXPECT_EQ(ConfigStruct(), nullptr);  // nothing changed
    }
    EXPECT_EQ(s_configEvents, 0);
}

TEST_F(WallpaperTest, ConfigFromDefinitionAndEventOnEveryInstance) {
    CallBuiltin("wallpaper_set_config", {Definition()});
    VXObjectBase* config = ConfigStruct();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Number(config, "volume"), 0.5);
    EXPECT_STREQ(config->FindMemberByName("title")->str->TextOrEmpty(), "night");
    RValue* colours = config->FindMemberByName("colours");
    ASSERT_EQ(colours->Kind(), KIND_OBJECT);
    EXPECT_EQ(Number(colours->obj, "sky"), 3.0);
    EXPECT_EQ(Number(config, "legacy"), 7.0);  // a section without children is a property
    EXPECT_EQ(config->FindMemberByName("label"), nullptr);
    // One run for each of the two instances, not one for each property.
    EXPECT_EQ(s_configEvents, 2);
    // Messages from the host change it even without a connection.
    NetworkManager_HandleMessage(R"({"type": "config_update", "value": {"volume": 1, "colours": {"sky": 9}}})");
    // Both checks use pointers taken before the update, so they also show that the values are
    // merged into the existing structs, nested ones included, rather than into new ones.
    EXPECT_EQ(Number(config, "volume"), 1.0);
    EXPECT_EQ(Number(colours->obj, "sky"), 9.0);
    // The message changed two members but counts as one change: 2 + 2 instances = 4.
    EXPECT_EQ(s_configEvents, 4);
    // JSON booleans become booleans of the same truth.
    NetworkManager_HandleMessage(R"({"type": "config_update", "value": {"shown": true, "hidden": false}})");
    // Neither name is in the definition, so this also covers an update that adds members.
    for (const auto& [name, truth] : {std::pair{"shown", 1.0}, {"hidden", 0.0}}) {
        const RValue* member = config->FindMemberByName(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(member->Kind(), KIND_BOOL) << name;
        EXPECT_EQ(member->real, truth) << name;
    }
    EXPECT_EQ(s_configEvents, 6);
    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {
        {"not json", "JSON parse error of packet."},
        {"[1, 2]", "Unsupported structure of packet."},
        {"null", "Unsupported structure of packet."},
        {R"({"type": "config_update", "value": 3})", "Error in LiveWallpaper config update. Expected object as argument."},
        {R"({"type": "config_update", "value": {"volume": [1]}})",
         "Error in LiveWallpaper config update. Unsupported value of property 'volume' of kind '2'."},
    };
    for (const Bad& b : bad) EXPECT_EQ(ErrorOf([&] { NetworkManager_HandleMessage(b.text); }), b.message);
    // A message of an unknown type is ignored without an error, unlike the malformed ones above.
    EXPECT_EQ(ErrorOf([] { NetworkManager_HandleMessage(R"({"type": "something_else"})"); }), "");
}

TEST_F(WallpaperTest, HostThatComesUpLaterGetsDefinitionThenConfig) {
    g_RunnerSwitches.wallpaper = true;
    TestHost host;  // bound, not listening yet: the first connect fails
    NetworkManager_SetPort(host.port);
    // The interval is in microseconds: 30000 is 30 ms, so each 40 ms sleep below is long enough
    // for the next ping to fall due.
    NetworkManager_SetPingInterval(30000);
    NetworkManager_Start();
    EXPECT_TRUE(console.Has("Error connecting socket to 127.0.0.1:"));
    // Set while there is no connection, so the definition has to be kept until a host reports
    // "connected".
    CallBuiltin("wallpaper_set_config", {Definition()});
    NetworkManager_Process();

    host.Listen();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    NetworkManager_Process();  // the next ping connects
    ASSERT_TRUE(host.Accept());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    NetworkManager_Process();
    for (const std::string& m : host.Read()) EXPECT_EQ(m, R"({"type": "ping"})");  // nothing but pings

    host.Send(R"({"type": "connected", "value": {"volume": 0.25}})");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NetworkManager_Process();
    std::vector<std::string> got;
    // How many pings arrive depends on timing, so they are dropped before the order of the other
    // messages is checked.
    for (const std::string& m : host.Read())
        if (m != R"({"type": "ping"})") got.push_back(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rfind(R"({"type":"config_definition","value":[)", 0), 0u) << got[0];
    EXPECT_NE(got[1].find(R"("type":"config")"), std::string::npos) << got[1];
    // The config sent back already holds the 0.25 from the "connected" message instead of the 0.5
    // of the definition, so the host's values are merged before the reply.
    EXPECT_NE(got[1].find(R"("volume":0.25)"), std::string::npos) << got[1];

    // An update that sends an object for a number member stops there; earlier members stay.
    VXObjectBase* config = ConfigStruct();
    host.Send(R"({"type": "config_update", "value": {"title": "day", "extra": 4, "volume": {"x": 1}, "legacy": 99}})");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NetworkManager_Process();
    EXPECT_STREQ(config->FindMemberByName("title")->str->TextOrEmpty(), "day");
    EXPECT_EQ(Number(config, "extra"), 4.0);
    EXPECT_EQ(Number(config, "legacy"), 7.0);

    // Reset: the initial values come back, a key the initial config lacked stays; the host gets
    // the config.
    host.Read(50);
    host.Send(R"({"type": "config_reset"})");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NetworkManager_Process();
    EXPECT_STREQ(config->FindMemberByName("title")->str->TextOrEmpty(), "night");
    // Back to the 0.5 of the definition, not the 0.25 that came with "connected".
    EXPECT_EQ(Number(config, "volume"), 0.5);
    EXPECT_EQ(Number(config, "extra"), 4.0);
    bool sentConfig = false;
    for (const std::string& m : host.Read())
        if (m.find(R"("type":"config")") != std::string::npos) sentConfig = true;
    EXPECT_TRUE(sentConfig);

    // A message split over two reads arrives whole.
    const std::string framed = TestHost::Frame(R"({"type": "config_update", "value": {"volume": 0.75}})");
    // Seven bytes are the four of the length and the first three of the text, so the length is
    // known but the message is incomplete. The volume must stay at 0.5 until the rest comes.
    host.SendRaw(framed.substr(0, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NetworkManager_Process();
    EXPECT_EQ(Number(config, "volume"), 0.5);
    host.SendRaw(framed.substr(7));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NetworkManager_Process();
    EXPECT_EQ(Number(config, "volume"), 0.75);

    // A length beyond the buffer drops the connection with one line; the next ping reconnects.
    host.SendRaw(std::string("\x01\x00\x01\x00", 4) + "xx");
    // The length bytes 01 00 01 00 mean 1 + 65536 = 65537. It is refused on the length alone; the
    // host never sends that many bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NetworkManager_Process();
    EXPECT_TRUE(console.Has("too long; disconnecting"));
    EXPECT_EQ(NetworkManager_Send("{}"), -1);
    // The old descriptor is closed and cleared here because the next Accept overwrites it.
    close(host.peer);
    host.peer = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    NetworkManager_Process();
    ASSERT_TRUE(host.Accept());
    // Sending works as soon as the connection is up again, before the host has sent "connected".
    EXPECT_GT(NetworkManager_Send("{}"), 0);
    EXPECT_EQ(NetworkManager_Send(std::string(65533, ' ')), -1);  // beyond what a host can take
    // The result counts the header too: 65532 + 4 = 65536, the largest frame accepted. One more
    // byte of text gives 65537 and -1.
    EXPECT_EQ(NetworkManager_Send(std::string(65532, ' ')), 65536);
}

}  // namespace
