/*
 * Keeps a script-defined configuration in step with a host process over a loopback TCP socket. A
 * script call builds the configuration struct from a definition array, stores both as JSON text
 * and sends them; messages from the host then merge changes into the live struct and raise an
 * event for the scripts. NetworkManager_Start must come before sending or processing can do
 * anything, and NetworkManager_Process, called repeatedly, drives pings, reconnects and incoming
 * messages. The configuration is held apart from the connection, so it outlives a dropped socket
 * and can be set while no connection exists.
 */
#include "host/wallpaper.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "data/json.h"
#include "host/command_line.h"
#include "platform/os_info.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "world/event_dispatch.h"
#include "world/object.h"

namespace {

// Limits the payload length accepted from the host and the size of one read. For sending it covers
// the length word too, which leaves 65,532 bytes for the text.
constexpr uint32_t kMaxMessage = 65536;
constexpr int32_t kConfigEvent = 79;
const char kPing[] = "{\"type\": \"ping\"}";  // exactly 16 bytes

// Connection state, present between NetworkManager_Start and NetworkManager_Stop. The socket
// inside may be closed while the manager exists; a later ping then tries to open it again.
struct NetworkManager {
    TcpClient socket;
    std::vector<uint8_t> pending;  // bytes of a message not yet complete
    int64_t lastPing = 0;
};
std::unique_ptr<NetworkManager> s_manager;
uint16_t s_port = 0;  // 0: the default (or the environment's)
// In microseconds, so the default is ten seconds.
int64_t s_pingInterval = 10000000;

// The configuration: the holder {"type": "config", "value": config struct} (rooted while held),
// the definition message and the initial config as JSON text.
// Never destroyed: the collector may be gone when the process ends.
RValue& s_holder = *new RValue();
std::string s_definition;
std::string s_initialConfig;

// A port set by NetworkManager_SetPort wins over the environment, which wins over the default.
// Text that gives no number in 1 to 65535 is ignored: "70000" or "abc" falls through to 38183.
uint16_t Port() {
    if (s_port) return s_port;
    if (const char* env = std::getenv("ZANTHER_WALLPAPER_PORT")) {
        const long p = std::strtol(env, nullptr, 10);
        if (p > 0 && p < 65536) return static_cast<uint16_t>(p);
    }
    return 38183;
}

// Gates just the sending of the definition and the config. Building the config and merging host
// updates work without the switch.
bool WallpaperMode() { return g_RunnerSwitches.wallpaper; }

bool IsStruct(const RValue* v) { return v && v->Kind() == KIND_OBJECT && v->obj; }

// Looks the struct up through the holder at each call, so it follows a replaced holder. Null
// before a configuration is set or after Wallpaper_Reset, so callers must check it.
VXObjectBase* Config() {
    if (!IsStruct(&s_holder)) return nullptr;
    RValue* value = s_holder.obj->FindMemberByName("value");
    return IsStruct(value) ? value->obj : nullptr;
}

// Takes over the caller's reference to json. The text belongs to the JSON object, so it is copied
// before the object is released; a null pointer gives "null".
std::string JsonText(json_object* json) {
    std::string text = json ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN) : "null";
    json_object_put(json);
    return text;
}

// Needs an existing manager, and leaves an open socket alone. A failed attempt is just logged: the
// manager stays and the next due ping tries again.
void Connect() {
    NetworkManager& m = *s_manager;
    if (m.socket.IsOpen()) return;
    const uint16_t port = Port();
    g_DebugConsole->Output("Connecting to %s:%i...\n", "127.0.0.1", port);
    int32_t error = 0;
    if (!m.socket.Connect(port, &error)) {
        g_DebugConsole->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", "127.0.0.1", port,
                               error, error);
        m.pending.clear();
    }
}

// Clears the partial message along with the socket, since its remainder will not arrive on a new
// connection and would shift the framing there.
void Drop() {
    s_manager->socket.Close();
    s_manager->pending.clear();
}

void SendDefinition() {
    if (WallpaperMode() && !s_definition.empty()) NetworkManager_Send(s_definition);
}

void SendConfig() {
    if (WallpaperMode() && IsStruct(&s_holder)) NetworkManager_Send(JsonText(Json_FromValue(s_holder)));
}

// The kind number a JSON value would have as a script value, for the error text.
int32_t KindOf(json_object* v) {
    // A JSON null is a null pointer in json-c, which json_object_get_type accepts and reports as
    // json_type_null.
    switch (json_object_get_type(v)) {
        case json_type_array: return KIND_ARRAY;
        case json_type_null: return KIND_NULL;
        case json_type_object: return KIND_OBJECT;
        case json_type_string: return KIND_STRING;
        case json_type_boolean: return KIND_BOOL;
        case json_type_int: return KIND_INT64;
        default: return KIND_REAL;
    }
}

// Member by member in the order sent; an object merges into the member of that name when it is
// a struct, and otherwise the merge stops there (earlier members stay changed).
bool MergeInto(json_object* update, VXObjectBase* config) {
    json_object_object_foreach(update, key, value) {
        switch (json_object_get_type(value)) {
            case json_type_double:
                config->PutReal(key, json_object_get_double(value));
                break;
            case json_type_int: {
                const int64_t i = json_object_get_int64(value);
                // Integers within 32 bits are stored as reals, larger ones as 64-bit integers: 50
                // becomes 50.0, while 3000000000 stays an int64.
                if (i >= INT32_MIN && i <= INT32_MAX)
                    config->PutReal(key, double(i));
                else
                    config->PutInt64(key, i);
                break;
            }
            case json_type_string:
                config->PutString(key, json_object_get_string(value));
                break;
            case json_type_boolean:
                config->PutBool(key, json_object_get_boolean(value) != 0);
                break;
            case json_type_object: {
                RValue* member = config->FindMemberByName(key);
                // An update cannot create a nested struct; an object for a missing or non-struct
                // member ends the merge without an error report.
                if (!IsStruct(member)) return false;
                if (!MergeInto(value, member->obj)) return false;
                break;
            }
            default:
                // Reached for arrays and null, the JSON types without a case above.
                Runtime_ReportError(
                    "Error in LiveWallpaper config update. Unsupported value of property '%s' of kind '%i'.", key,
                    KindOf(value));
                return false;
        }
    }
    return true;
}

// Does nothing until a configuration is set. The event is raised even when MergeInto returns
// false, because members before the stopping point may have changed already.
void ApplyUpdate(json_object* value) {
    if (!IsStruct(&s_holder)) return;
    if (!value || json_object_get_type(value) != json_type_object) {
        Runtime_ReportError("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    VXObjectBase* config = Config();
    if (!config) return;
    MergeInto(value, config);
    PerformEventAll(EVENT_OTHER, kConfigEvent);
}

// Parses text: null with *ok false when it is not JSON (a JSON null is a value, not a failure).
json_object* Parse(const char* text, bool* ok) {
    // The tokener's error code, not the returned pointer, tells failure from success, since valid
    // text "null" also yields a null pointer.
    json_tokener_error error = json_tokener_success;
    json_object* json = json_tokener_parse_verbose(text, &error);
    *ok = error == json_tokener_success;
    if (!*ok) {
        json_object_put(json);
        return nullptr;
    }
    return json;
}

// The same merge as ApplyUpdate, starting from text. It owns the parsed object, and the local
// guard releases it on each way out after a successful parse.
void ApplyUpdateText(const char* text) {
    bool ok = false;
    json_object* json = Parse(text, &ok);
    if (!ok) {
        Runtime_ReportError("JSON parse error of LiveWallpaper config update.");
        return;
    }
    struct Put {
        json_object* j;
        ~Put() { json_object_put(j); }
    } hold{json};
    if (!IsStruct(&s_holder)) return;
    if (!json || json_object_get_type(json) != json_type_object) {
        Runtime_ReportError("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    if (VXObjectBase* config = Config()) {
        MergeInto(json, config);
        PerformEventAll(EVENT_OTHER, kConfigEvent);
    }
}

// Merges the initial values over the live struct instead of replacing it, so references to the
// struct stay valid and members absent from the initial config keep their values. The result is
// then sent to the host.
void ResetConfig() {
    ApplyUpdateText(s_initialConfig.c_str());
    SendConfig();
}

// A plain struct from the definition array: sections nest, properties keep their values.
bool BuildConfig(RefDynamicArrayOfRValue* array, VXObjectBase* out) {
    // Sections recurse into a struct of their own: a section named "look" whose children hold
    // "size" with value 5 becomes {look: {size: 5}}. A null array yields an empty struct and
    // success. On false, out may already hold the earlier elements.
    for (int32_t i = 0; array && i < array->length; ++i) {
        RValue* element = &array->elements[i];
        if (!IsStruct(element)) {
            Runtime_ReportError("Error in LiveWallpaper config definition. Array members should be objects.");
            return false;
        }
        VXObjectBase* o = element->obj;
        RValue* type = o->FindMemberByName("type");
        RValue* name = o->FindMemberByName("name");
        RValue* value = o->FindMemberByName("value");
        RValue* children = o->FindMemberByName("children");
        const bool section = type && type->Kind() == KIND_STRING && type->str &&
                             std::strcmp(type->str->TextOrEmpty(), "section") == 0;
        const char* key = name && name->Kind() == KIND_STRING && name->str ? name->str->TextOrEmpty() : nullptr;
        // An unset member counts as missing, so the tests below need to check for null alone.
        if (children && children->Kind() == KIND_UNSET) children = nullptr;
        if (value && value->Kind() == KIND_UNSET) value = nullptr;
        if (section && children) {
            if (children->Kind() != KIND_ARRAY) {
                Runtime_ReportError(
                    "Error in LiveWallpaper config definition. Expected array in children property in section.");
                return false;
            }
            RValue inner;
            Struct_New(&inner);
            if (!BuildConfig(children->arr, inner.obj)) return false;
            // An unnamed section is still built, so errors inside it are reported, but its struct
            // is not stored.
            if (key) out->PutObject(key, inner.obj);
            continue;
        }
        // Elements without a string name or without a value are skipped without an error; that
        // includes a section that has no children.
        if (!key || !value) continue;
        switch (value->Kind()) {
            // A bool shares the real field and is stored in the config as a real.
            case KIND_REAL:
            case KIND_BOOL:
                out->PutReal(key, value->real);
                break;
            case KIND_STRING:
                out->PutString(key, value->str ? value->str->TextOrEmpty() : "");
                break;
            case KIND_INT32:
                out->PutInt(key, value->i32);
                break;
            case KIND_INT64:
                out->PutInt64(key, value->i64);
                break;
            default:
                Runtime_ReportError(
                    "Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.",
                    key, static_cast<int>(value->Kind()));
                return false;
        }
    }
    return true;
}

// Builds the new config completely before touching the stored state, so when the build returns
// false the previous config and both texts remain in use.
void F_WallpaperSetConfig(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1 || args[0].Kind() != KIND_ARRAY) {
        Runtime_ReportError("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    RValue config;
    Struct_New(&config);
    GCRoots_Add(config.obj);  // kept while the build runs scripts' values through it
    const bool built = BuildConfig(args[0].arr, config.obj);
    GCRoots_Remove(config.obj);
    if (!built) {
        Runtime_ReportError("Error parsing LiveWallpaper initial config.");
        return;
    }
    // The definition message as json_stringify writes it.
    json_object* message = json_object_new_object();
    // json_object_object_add takes over the reference to the added value, so releasing message in
    // JsonText frees the whole tree.
    json_object_object_add(message, "type", json_object_new_string("config_definition"));
    json_object_object_add(message, "value", Json_FromValue(args[0]));
    s_definition = JsonText(message);
    // A text snapshot taken before the event below lets scripts change the live struct;
    // ResetConfig goes back to these values.
    s_initialConfig = JsonText(Json_FromValue(config));
    // The old holder must be unrooted while s_holder still points at it, before the assignment
    // below replaces that pointer.
    if (IsStruct(&s_holder)) GCRoots_Remove(s_holder.obj);
    RValue holder;
    Struct_New(&holder);
    holder.obj->PutString("type", "config");
    holder.obj->PutObject("value", config.obj);
    s_holder = holder;
    GCRoots_Add(s_holder.obj);
    // Raised before sending, so changes that handlers make to the struct are part of the config
    // sent below.
    PerformEventAll(EVENT_OTHER, kConfigEvent);
    SendDefinition();
    SendConfig();
}

// Answers undefined while no configuration is set, and reports success in both cases.
bool GV_WallpaperConfig(VXObjectBase*, int32_t, RValue* out) {
    if (VXObjectBase* config = Config()) {
        RValue_SetObject(out, config);
        return true;
    }
    RValue_SetUndefined(out);
    return true;
}

void AddWallpaperVariables() { Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr); }

}  // namespace

// Does nothing when a manager already exists. A positive ZANTHER_WALLPAPER_PING_MS replaces an
// interval set earlier: 2500 gives 2,500,000 microseconds.
void NetworkManager_Start() {
    if (s_manager) return;
    if (const char* env = std::getenv("ZANTHER_WALLPAPER_PING_MS")) {
        const long ms = std::strtol(env, nullptr, 10);
        if (ms > 0) s_pingInterval = int64_t{ms} * 1000;
    }
    s_manager = std::make_unique<NetworkManager>();
    Connect();
}

bool NetworkManager_Exists() { return s_manager != nullptr; }

void NetworkManager_Stop() { s_manager.reset(); }

void NetworkManager_SetPort(uint16_t port) { s_port = port; }
void NetworkManager_SetPingInterval(int64_t micros) { s_pingInterval = micros > 0 ? micros : 10000000; }

// Frames the text with its length in four bytes, lowest first: a 300-byte text is preceded by 2C
// 01 00 00 and the call returns 304. Returns -1 when there is no open connection, the text is too
// long or the send fails. A failed send also drops the connection; an overlong text leaves it
// open.
int32_t NetworkManager_Send(const std::string& text) {
    if (!s_manager || !s_manager->socket.IsOpen()) return -1;
    // A message must fit the host's 65,536-byte buffer with its length word.
    if (text.size() > kMaxMessage - 4) {
        g_DebugConsole->Output("NetworkManager: message of %zu bytes is too long to send.\n", text.size());
        return -1;
    }
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::vector<uint8_t> bytes(4 + text.size());
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(bytes.data() + 4, text.data(), text.size());
    if (!s_manager->socket.Send(bytes.data(), bytes.size())) {
        g_DebugConsole->Output("Error sending packet. Error code: %i!\n", -1);
        Drop();
        return -1;
    }
    return static_cast<int32_t>(bytes.size());
}

void NetworkManager_Process() {
    if (!s_manager) return;
    NetworkManager& m = *s_manager;
    const int64_t now = Timer_GetMicros();
    if (now - m.lastPing >= s_pingInterval) {
        // Recorded before connecting, so a host that is absent is tried once per interval and not
        // on each call.
        m.lastPing = now;
        Connect();
        if (!m.socket.IsOpen()) return;
        // The explicit length keeps the array's terminating zero out of the message.
        if (NetworkManager_Send(std::string(kPing, 16)) < 0) return;
    }
    if (!m.socket.IsOpen()) return;
    std::vector<uint8_t> buffer(kMaxMessage);
    const int64_t n = m.socket.Receive(buffer.data(), buffer.size());
    if (n < 0) {
        Drop();  // the host went away: the next ping reconnects
        return;
    }
    // No new bytes: a partial message stays in pending until more arrive.
    if (n == 0) return;
    g_DebugConsole->Output("NetworkManager::Process, read %i bytes.\n", static_cast<int>(n));
    m.pending.insert(m.pending.end(), buffer.begin(), buffer.begin() + n);
    size_t at = 0;
    // Handles as many whole messages as have arrived. With 10 bytes pending and a first length of
    // 4, one message uses 8 bytes and the other 2 wait, being too few for a length word.
    while (m.pending.size() - at >= 4) {
        const uint8_t* p = m.pending.data() + at;
        const uint32_t size = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        // Checked before waiting for the payload, so an oversized length cannot make pending grow
        // towards it.
        if (size > kMaxMessage) {
            g_DebugConsole->Output("NetworkManager::Process, message of %u bytes is too long; disconnecting.\n",
                                   size);
            Drop();
            return;
        }
        if (m.pending.size() - at - 4 < size) break;  // the rest comes with a later read
        // Copied out because the handler may drop the connection, which clears pending and leaves
        // p dangling.
        const std::string text(reinterpret_cast<const char*>(p + 4), size);
        // Advanced before the handler runs, so a message whose handling throws is not processed
        // again.
        at += 4 + size;
        g_DebugConsole->Output("NetworkManager::Process, processing message of %i bytes: %s.\n",
                               static_cast<int>(size), text.c_str());
        try {
            NetworkManager_HandleMessage(text.c_str());
        } catch (const VXZSCException&) {
            // Reported as a script error already; the connection goes on.
        }
        // The handler can run script events. The manager is tested first because m refers into it
        // and is gone if it was stopped; after a drop, pending is already empty and at no longer
        // fits it.
        if (!s_manager || !m.socket.IsOpen()) return;
    }
    // Consumed messages are removed in one step after the loop, which keeps at valid as an offset
    // while it runs.
    m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<std::ptrdiff_t>(at));
}

// Works without a manager too: updates still reach the config, and the sends just return -1.
void NetworkManager_HandleMessage(const char* text) {
    bool ok = false;
    json_object* json = Parse(text ? text : "", &ok);
    if (!ok) {
        Runtime_ReportError("JSON parse error of packet.");
        return;
    }
    struct Put {
        json_object* j;
        ~Put() { json_object_put(j); }
    } hold{json};
    if (!json || json_object_get_type(json) != json_type_object) {
        Runtime_ReportError("Unsupported structure of packet.");
        return;
    }
    const char* type = nullptr;
    json_object* value = nullptr;
    bool hasValue = false;
    // Both members are collected before acting, so the order of "type" and "value" in the message
    // does not matter.
    json_object_object_foreach(json, key, member) {
        if (std::strcmp(key, "type") == 0 && json_object_get_type(member) == json_type_string)
            type = json_object_get_string(member);
        if (std::strcmp(key, "value") == 0) {
            value = member;
            hasValue = true;
        }
    }
    if (!type) return;
    if (std::strcmp(type, "config_update") == 0) {
        ApplyUpdate(value);
    } else if (std::strcmp(type, "config_reset") == 0) {
        ResetConfig();
    } else if (std::strcmp(type, "connected") == 0) {
        // A "connected" message may omit the value, which leaves the config as it is; an explicit
        // null goes to ApplyUpdate and is reported there once a config is set. The update comes
        // first so that the config sent back includes it.
        if (hasValue) ApplyUpdate(value);
        SendDefinition();
        SendConfig();
    }
}

void WallpaperBuiltins_Register() { Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1); }

void WallpaperVariables_Register() { AddWallpaperVariables(); }

// Unroots the holder before clearing it, since the root is removed by its object pointer. The
// connection, the port and the ping interval are left as they are.
void Wallpaper_Reset() {
    if (IsStruct(&s_holder)) GCRoots_Remove(s_holder.obj);
    RValue_SetUndefined(&s_holder);
    s_definition.clear();
    s_initialConfig.clear();
}
