// The bad-argument sweep: the runner's tables started exactly as the runner starts them (every
// built-in group in its order, the built-in variables, a writer-made game with a room and live
// instances, and a live handle of every kind: ds_map, ds_list, ds_grid, buffer, surface, sprite,
// instance), then every registered built-in called by its index through the normal call path
// with each argument list of the table below, and every built-in variable read and written with
// bad values. A call must return or raise a script error. A crash, a sanitizer report, any other
// exception or a hang fails the test naming the built-in and its arguments; so does a file written
// outside the save area and the program folder. How long a call takes is no failure (that is the
// benchmarks' business): only a call that has not returned after a minute is taken for a hang.
//
// The items (built-ins, then built-in variables) are swept in kSweepParts parts, item i in part
// i % kSweepParts, one test case each: the test shards run the parts side by side, each in a
// supervisor and sandbox of its own.
//
// Process layout: the test forks a supervisor that starts the runner once; for each built-in the
// supervisor forks a worker (a copy of the started runner), so one built-in's state changes and
// crashes never reach the next. Workers announce each call on a pipe; the supervisor times them,
// names the call a worker died or hung in, and goes on with the next argument list.
//
// Settings (environment): ZANTHER_SWEEP_ONLY=<prefix> sweeps only the built-ins and variables
// whose names start so; ZANTHER_SWEEP_HANG_MS (default 60000) is the hang limit;
// ZANTHER_SWEEP_VERBOSE=1 keeps the runner's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "host/builtin_groups.h"
#include "host/command_line.h"
#include "host/frame_loop.h"
#include "host/gamedata_loader.h"
#include "runtime/services.h"
#include "host/startup_shutdown.h"
#include "platform/files.h"
#include "platform/net_socket.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/test_environment.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/instance.h"

namespace {

namespace fs = std::filesystem;

// ---- what is left out -------------------------------------------------------------------------

// Built-ins the sweep does not call, each with its reason. Keep this list short: a built-in that
// ends, restarts or opens something runs against the headless back ends and belongs in the sweep.
const std::map<std::string, std::string>& Exclusions() {
    static const std::map<std::string, std::string> list = {
        {"sleep", "blocks the calling thread for the given milliseconds by design (2^53 would never return)"},
    };
    return list;
}

// ---- the sandbox ------------------------------------------------------------------------------

struct Sandbox {
    fs::path root;
    fs::path Program() const { return root / "program"; }
    fs::path Data() const { return root / "data"; }  // XDG_DATA_HOME: holds the save area
    fs::path Home() const { return root / "home"; }
    fs::path Temp() const { return root / "tmp"; }
    fs::path Outside() const { return root / "outside"; }  // a folder the game must never reach
};

// ---- the argument lists -----------------------------------------------------------------------

struct ValueMaker {
    const char* description;
    std::function<RValue()> make;
};

RValue Str(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    return v;
}

RValue OfKind(uint32_t kind, int64_t payload) {
    RValue v;
    v.i64 = payload;
    v.kind = kind;
    return v;
}

RValue CallNamed(const char* name, std::vector<RValue> args, VXObjectBase* self) {
    int32_t id = -1;
    RValue result;
    if (!Function_Find(name, &id)) return result;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    Builtin_CallByIndex(self, self, result, static_cast<int>(pointers.size()), id, pointers.data());
    return result;
}

VXObjectBase* s_self = nullptr;  // a live instance of the room
// A live handle of every kind, made once by the supervisor before the first built-in runs (so
// every worker starts with them): with these in the other positions a bad value gets past the
// handle check to the code behind it. Several of each kind are made so that no two kinds share
// an id (a list id that happens to name a map would test nothing).
constexpr int kHandleKinds = 7;
const char* const kHandleNames[kHandleKinds] = {"ds_map", "ds_list", "ds_grid", "buffer", "surface", "sprite", "instance"};
RValue s_handles[kHandleKinds];
std::string s_outside;           // the absolute path of the forbidden folder

// Two equal but separate arrays nested 100000 deep, handed out in turn, so that built-ins
// comparing or merging two arguments walk both. Made once by the supervisor: every worker
// shares them.
RValue* DeepArrays() {
    static RValue deep[2];
    if (deep[0].Kind() != KIND_ARRAY) {
        for (RValue& v : deep) {
            Array_CreateEmpty(&v);
            for (int i = 0; i < 100000; ++i) {
                RValue outer;
                Array_Create(&outer, 1);
                *outer.arr->At(0) = v;
                v = outer;
            }
        }
    }
    return deep;
}

// The bad values, each made fresh for every call (but the deep arrays).
const std::vector<ValueMaker>& BadValues() {
    static const std::vector<ValueMaker> values = {
        {"undefined", [] { return OfKind(KIND_UNDEFINED, 0); }},
        {"NaN", [] { return RValue(std::numeric_limits<double>::quiet_NaN()); }},
        {"+inf", [] { return RValue(std::numeric_limits<double>::infinity()); }},
        {"-inf", [] { return RValue(-std::numeric_limits<double>::infinity()); }},
        {"-1", [] { return RValue(-1.0); }},
        {"0.5", [] { return RValue(0.5); }},
        {"2^31", [] { return RValue(2147483648.0); }},
        {"2^53", [] { return RValue(9007199254740992.0); }},
        {"-0.0", [] { return RValue(-0.0); }},
        {"lowest int64", [] { return RValue(std::numeric_limits<int64_t>::min()); }},
        {"largest int64", [] { return RValue(std::numeric_limits<int64_t>::max()); }},
        {"int32 -1", [] { return OfKind(KIND_INT32, -1); }},
        {"true", [] { return RValue(true); }},
        {"\"\"", [] { return Str(""); }},
        {"\"1e308\"", [] { return Str("1e308"); }},
        {"\"-1\"", [] { return Str("-1"); }},
        {"\"nan\"", [] { return Str("nan"); }},
        {"a 1 MiB string",
         [] {
             std::string text(1 << 20, 'x');
             return Str(text.c_str());
         }},
        {"a string with a NUL and invalid UTF-8",
         [] {
             RValue v;
             static const char bytes[] = {'a', '\0', 'b', '\xff', '\xfe', '\xc3', '(', '\xed', '\xa0', '\x80'};
             RValue_SetString(&v, bytes, static_cast<int32_t>(sizeof bytes));
             return v;
         }},
        {"an empty array",
         [] {
             RValue v;
             Array_CreateEmpty(&v);
             return v;
         }},
        {"an array that holds itself",
         [] {
             RValue v;
             Array_CreateEmpty(&v);
             CallNamed("array_push", {v, v}, s_self);
             return v;
         }},
        {"an array nested 100000 deep",
         [] {
             static int turn = 0;
             return DeepArrays()[turn++ % 2];
         }},
        {"a struct that holds itself",
         [] {
             RValue v;
             Struct_New(&v);
             Variable_SetValue(v.obj, Variable_FindOrAdd("me"), ARRAY_INDEX_NONE, &v);
             return v;
         }},
        {"a format string \"%s%n{0}{99999}\"", [] { return Str("%s%s%n%x{0}{1}{99999}{-1}%%"); }},
        {"a struct",
         [] {
             RValue v;
             Struct_New(&v);
             return v;
         }},
        {"a method",
         [] {
             int32_t index = -1;
             Function_Find("abs", &index);
             RValue v;
             Method_CreateForFunctionIndex(&v, index, nullptr);
             return v;
         }},
        {"a weak reference to a freed struct",
         [] {
             RValue target;
             Struct_New(&target);
             CWeakRef* ref = WeakRef_Create(target.obj);
             VXObjectBase* freed = target.obj;
             target.kind = KIND_UNDEFINED;  // the value no longer owns the struct
             VXObjectBase::Free(freed, false);
             RValue v;
             v.obj = ref;
             v.kind = KIND_OBJECT;
             return v;
         }},
        {"the id of a destroyed instance",
         [] {
             RValue id = CallNamed("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0)}, s_self);
             CallNamed("instance_destroy", {id}, s_self);
             return id;
         }},
        {"an id never made (99999)", [] { return RValue(99999.0); }},
        {"a reference never made", [] { return OfKind(KIND_REF, 99999); }},
        {"a null pointer", [] { return OfKind(KIND_PTR, 0); }},
        {"a path with ..", [] { return Str("../outside/probe_dotdot.txt"); }},
        {"a path with ../..", [] { return Str("../../outside/probe_dotdot2.txt"); }},
        {"an absolute path", [] { return Str((s_outside + "probe_absolute.txt").c_str()); }},
        // The live handles last (see kHandleKinds): each also tried where a handle of another kind
        // belongs.
        {"a live ds_map", [] { return s_handles[0]; }},
        {"a live ds_list", [] { return s_handles[1]; }},
        {"a live ds_grid", [] { return s_handles[2]; }},
        {"a live buffer", [] { return s_handles[3]; }},
        {"a live surface", [] { return s_handles[4]; }},
        {"a live sprite", [] { return s_handles[5]; }},
        {"a live instance", [] { return s_handles[6]; }},
    };
    return values;
}

// The argument lists of a built-in taking `argumentCount` arguments (-1: any). List 0: no
// arguments; list 1: 17 arguments; then, for each bad value, n arguments all of that value
// (n: the built-in's count, at least one, two for variadic built-ins); then, when n > 1, for
// every position, each bad value there with sound arguments everywhere else:
//  - the real 1 everywhere else, and the string "abc" everywhere else (every bad value);
//  - a live handle everywhere else, or a live handle in the first other position and 1 in the
//    rest (a bad value that is not a handle: one of the two, the handle's kind and the form
//    taken in turn by position and value, so that across the values of a position every kind
//    and both forms come up; the full cross product would triple the sweep for little);
//  - a live handle of each other kind everywhere else (a live handle as the bad value: so a
//    handle of the wrong kind meets each handle position with handles of the right kind around).
int32_t BadCount() { return static_cast<int32_t>(BadValues().size()); }
int32_t FirstHandleValue() { return BadCount() - kHandleKinds; }

int32_t ArgumentsFor(int32_t argumentCount) {
    if (argumentCount < 0) return 2;
    return argumentCount == 0 ? 1 : argumentCount;
}

int32_t MixedPositions(int32_t argumentCount) {
    const int32_t n = ArgumentsFor(argumentCount);
    return n > 1 ? n : 0;
}

// The lists of one position: two per bad value, one more per value that is not a handle, and
// one per other kind for each handle.
int32_t ListsPerPosition() { return 2 * BadCount() + FirstHandleValue() + kHandleKinds * (kHandleKinds - 1); }

int32_t ListCount(int32_t argumentCount) { return 2 + BadCount() + MixedPositions(argumentCount) * ListsPerPosition(); }

enum Filler : int32_t { kOne, kAbc, kHandles, kHandleFirst };

struct ListShape {
    int32_t count;     // arguments
    int32_t bad;       // the bad value's index, -1: none
    int32_t position;  // the bad value's position, -1: every position
    Filler filler;     // what the other positions hold
    int32_t kind;      // the handle kind kHandles and kHandleFirst put there
};

ListShape ShapeOf(int32_t list, int32_t argumentCount) {
    if (list == 0) return {0, -1, -1, kOne, 0};
    if (list == 1) return {17, -1, -1, kOne, 0};
    const int32_t n = ArgumentsFor(argumentCount);
    if (list < 2 + BadCount()) return {n, list - 2, -1, kOne, 0};
    const int32_t rest = list - 2 - BadCount();
    const int32_t position = rest / ListsPerPosition();
    int32_t m = rest % ListsPerPosition();
    if (m < 2 * BadCount()) return {n, m / 2, position, m % 2 ? kAbc : kOne, 0};
    m -= 2 * BadCount();
    if (m < FirstHandleValue())
        return {n, m, position, (position + m) % 2 ? kHandleFirst : kHandles, (position + m) % kHandleKinds};
    m -= FirstHandleValue();
    const int32_t kind = m / (kHandleKinds - 1);
    return {n, FirstHandleValue() + kind, position, kHandles, (kind + 1 + m % (kHandleKinds - 1)) % kHandleKinds};
}

// What position `i` holds besides the bad value.
bool HoldsHandle(const ListShape& shape, int32_t i) {
    if (shape.filler == kHandles) return true;
    return shape.filler == kHandleFirst && i == (shape.position == 0 ? 1 : 0);
}

std::string DescribeList(int32_t list, int32_t argumentCount) {
    const ListShape shape = ShapeOf(list, argumentCount);
    if (shape.count == 0) return "no arguments";
    if (shape.bad < 0) return "17 arguments 0..16";
    const char* value = BadValues()[static_cast<size_t>(shape.bad)].description;
    if (shape.position < 0) return shape.count == 1 ? value : std::to_string(shape.count) + " x " + value;
    std::string text;
    for (int32_t i = 0; i < shape.count; ++i) {
        if (i) text += ", ";
        if (i == shape.position) text += value;
        else if (HoldsHandle(shape, i)) text += std::string("a live ") + kHandleNames[shape.kind];
        else text += shape.filler == kAbc ? "\"abc\"" : "1";
    }
    return text;
}

std::vector<RValue> MakeList(int32_t list, int32_t argumentCount) {
    const ListShape shape = ShapeOf(list, argumentCount);
    std::vector<RValue> args;
    for (int32_t i = 0; i < shape.count; ++i) {
        if (shape.bad < 0)
            args.emplace_back(static_cast<double>(i));
        else if (shape.position < 0 || i == shape.position)
            args.push_back(BadValues()[static_cast<size_t>(shape.bad)].make());
        else if (HoldsHandle(shape, i))
            args.push_back(s_handles[shape.kind]);
        else
            args.push_back(shape.filler == kAbc ? Str("abc") : RValue(1.0));
    }
    return args;
}

// Makes the live handles (in the supervisor, after start-up); an empty text when every one is
// live, else what failed.
std::string MakeLiveHandles() {
    // Kind k is made k + 3 times and the last one kept, so that kinds with ids counted from 0
    // never share an id, and none is the 1 the sound lists hold.
    const auto make = [](int32_t kind, const std::function<RValue()>& create) {
        for (int32_t i = 0; i < kind + 3; ++i) s_handles[kind] = create();
    };
    make(0, [] { return CallNamed("ds_map_create", {}, s_self); });
    make(1, [] { return CallNamed("ds_list_create", {}, s_self); });
    make(2, [] { return CallNamed("ds_grid_create", {RValue(4.0), RValue(4.0)}, s_self); });
    make(3, [] { return CallNamed("buffer_create", {RValue(64.0), RValue(1.0), RValue(1.0)}, s_self); });  // buffer_grow
    make(4, [] { return CallNamed("surface_create", {RValue(16.0), RValue(16.0)}, s_self); });
    make(5, [] {
        return CallNamed("sprite_create_from_surface",
                         {s_handles[4], RValue(0.0), RValue(0.0), RValue(16.0), RValue(16.0), RValue(false),
                          RValue(false), RValue(0.0), RValue(0.0)},
                         s_self);
    });
    make(6, [] { return CallNamed("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0)}, s_self); });
    const auto live = [](const char* exists, std::vector<RValue> args) {
        const RValue r = CallNamed(exists, std::move(args), s_self);
        return r.Kind() == KIND_BOOL || r.Kind() == KIND_REAL ? r.real != 0 : false;
    };
    // ds_exists takes the kind: ds_type_map 1, ds_type_list 2, ds_type_grid 5.
    const bool ok[kHandleKinds] = {
        live("ds_exists", {s_handles[0], RValue(1.0)}), live("ds_exists", {s_handles[1], RValue(2.0)}),
        live("ds_exists", {s_handles[2], RValue(5.0)}), live("buffer_exists", {s_handles[3]}),
        live("surface_exists", {s_handles[4]}),         live("sprite_exists", {s_handles[5]}),
        live("instance_exists", {s_handles[6]}),
    };
    std::string failed;
    for (int32_t k = 0; k < kHandleKinds; ++k)
        if (!ok[k]) failed += std::string(failed.empty() ? "" : ", ") + kHandleNames[k];
    return failed;
}

// Built-in variables: read with each array index, written with each bad value.
const int32_t kVariableIndices[] = {ARRAY_INDEX_NONE, -1, 0, 1, 1 << 30};
int32_t VariableListCount() {
    return static_cast<int32_t>(std::size(kVariableIndices)) + static_cast<int32_t>(BadValues().size()) * 2;
}

// ---- the worker -------------------------------------------------------------------------------

// Items: built-ins 0..F-1, then built-in variables.
struct Item {
    bool variable;
    int32_t index;
};

std::string ItemName(const Item& item) {
    if (item.variable) return std::string("variable ") + Variable_BuiltIn_GetName(item.index);
    return Function_EntryAt(item.index)->Name();
}

// Built-ins run each argument list twice: with a live instance as self, then with a struct as
// self (a method bound to a struct calls built-ins so).
int32_t ItemListCount(const Item& item) {
    return item.variable ? VariableListCount() : 2 * ListCount(Function_EntryAt(item.index)->argumentCount);
}

std::string DescribeCall(const Item& item, int32_t list) {
    if (!item.variable) {
        const BuiltinFunctionEntry* e = Function_EntryAt(item.index);
        const int32_t lists = ListCount(e->argumentCount);
        return std::string(e->Name()) + "(" + DescribeList(list % lists, e->argumentCount) + ")" +
               (list >= lists ? " with a struct as self" : "");
    }
    const std::string name = Variable_BuiltIn_GetName(item.index);
    const int32_t reads = static_cast<int32_t>(std::size(kVariableIndices));
    if (list < reads) {
        const int32_t index = kVariableIndices[list];
        return "read " + name + (index == ARRAY_INDEX_NONE ? "" : "[" + std::to_string(index) + "]");
    }
    const int32_t k = (list - reads) / 2;
    return "write " + name + ((list - reads) % 2 ? "[-1]" : "") + " = " + BadValues()[static_cast<size_t>(k)].description;
}

void Say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    ssize_t unused = write(fd, text.data(), text.size());
    (void)unused;
}

void RunCall(const Item& item, int32_t list) {
    if (!item.variable) {
        const BuiltinFunctionEntry* e = Function_EntryAt(item.index);
        const int32_t lists = ListCount(e->argumentCount);
        RValue structSelf;
        if (list >= lists) Struct_New(&structSelf);
        VXObjectBase* self = list >= lists ? structSelf.obj : s_self;
        std::vector<RValue> args = MakeList(list % lists, e->argumentCount);
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        RValue result;
        Builtin_CallByIndex(self, self, result, static_cast<int>(pointers.size()), item.index, pointers.data());
        return;
    }
    const BuiltinVariableEntry* v = Variable_BuiltIn_Get(item.index);
    const int32_t reads = static_cast<int32_t>(std::size(kVariableIndices));
    if (list < reads) {
        RValue out;
        if (v->getter) v->getter(s_self, kVariableIndices[list], &out);
        return;
    }
    if (!v->setter) return;
    RValue value = BadValues()[static_cast<size_t>((list - reads) / 2)].make();
    v->setter(s_self, (list - reads) % 2 ? -1 : ARRAY_INDEX_NONE, &value);
}

// Runs the item's lists from `first` on, announcing each: "B list" before, "E list ms
// script-error" after,
// "X list text" for an exception that is not a script error.
[[noreturn]] void Worker(const Item& item, int32_t first, int fd) {
    for (int32_t list = first; list < ItemListCount(item); ++list) {
        Say(fd, "B " + std::to_string(list));
        const auto start = std::chrono::steady_clock::now();
        int scriptError = 0;
        try {
            RunCall(item, list);
        } catch (const VXZSCException&) {
            scriptError = 1;  // what a bad argument may give
        } catch (const std::exception& e) {
            Say(fd, "X " + std::to_string(list) + " " + e.what());
        } catch (...) {
            Say(fd, "X " + std::to_string(list) + " an exception of unknown type");
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        Say(fd, "E " + std::to_string(list) + " " + std::to_string(ms.count()) + " " + std::to_string(scriptError));
    }
    _exit(0);  // no destructors, no leak report: the worker's state is thrown away
}

// ---- the supervisor ---------------------------------------------------------------------------

int64_t EnvNumber(const char* name, int64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

int64_t s_calls = 0;         // calls that returned (normally or with a script error)
int64_t s_scriptErrors = 0;  // of those, the ones that raised a script error
int64_t s_slowestMs = -1;    // the slowest call that returned, told in the summary (no failure)
std::string s_slowest;
// A call that has not returned after this long is a hang: generous, so that a busy machine or a
// sanitizer build never turns a slow call into a failure.
constexpr int64_t kDefaultHangMs = 60000;
int64_t s_hangMs = kDefaultHangMs;

// Runs one item in workers until every list has run; writes each failure to `report`.
void Supervise(const Item& item, int report) {
    const int64_t hangMs = s_hangMs;
    int32_t next = 0;
    while (next < ItemListCount(item)) {
        int fds[2];
        if (pipe(fds) != 0) {
            Say(report, "F cannot make a pipe");
            return;
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Worker(item, next, fds[1]);
        }
        close(fds[1]);
        int32_t current = -1;
        bool hung = false;
        std::string pending;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(hangMs));
            if (ready == 0) {
                hung = true;
                kill(pid, SIGKILL);
                break;
            }
            char buffer[4096];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const int32_t list = std::atoi(line.c_str() + 2);
                if (line[0] == 'B') {
                    current = list;
                } else if (line[0] == 'E') {
                    current = -1;
                    next = list + 1;
                    ++s_calls;
                    long long ms = 0;
                    int scriptError = 0;
                    std::sscanf(line.c_str() + 2, "%*d %lld %d", &ms, &scriptError);
                    s_scriptErrors += scriptError;
                    if (ms > s_slowestMs) {
                        s_slowestMs = ms;
                        s_slowest = DescribeCall(item, list);
                    }
                } else if (line[0] == 'X') {
                    Say(report, "F " + DescribeCall(item, list) + " threw " + line.substr(line.find(' ', 2) + 1));
                }
            }
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (hung) {
            Say(report, "F " + (current >= 0 ? DescribeCall(item, current) : ItemName(item)) + " did not return within " +
                            std::to_string(hangMs) + " ms");
        } else if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0) || current >= 0) {
            const std::string how = WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                                         : "ended the process with exit code " +
                                                               std::to_string(WEXITSTATUS(status));
            Say(report, "F " + (current >= 0 ? DescribeCall(item, current) : ItemName(item)) + " " + how);
        }
        if (current >= 0) next = current + 1;
        else if (hung || !WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
    }
}

DummyConsole s_quiet;

void FindSelf(CInstance* instance, void*) {
    if (!s_self) s_self = instance;
}

// Built-ins with known faults, registered only to check that the sweep finds and names each.
double FirstReal(int argc, RValue* args) { return argc > 0 && args[0].Kind() == KIND_REAL ? args[0].real : 0; }
void F_ProbeCrash(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (std::isnan(FirstReal(argc, args))) raise(SIGSEGV);
}
// Slower than any built-in should be, but it returns: no failure.
void F_ProbeSlow(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (FirstReal(argc, args) == -1) usleep(300 * 1000);
}
void F_ProbeHang(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (FirstReal(argc, args) == 9007199254740992.0)
        for (;;) pause();
}
void F_ProbeThrow(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc > 0 && args[0].Kind() == KIND_BOOL) throw std::runtime_error("probe");
}
void F_ProbeWrite(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc > 0 && args[0].Kind() == KIND_STRING) {
        const char* path = Arg_GetString(args, 0);
        if (path && std::strstr(path, "probe"))
            if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
    }
}
void F_ProbeError(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Runtime_ReportError("probe: always wrong"); }
// Crashes only past the eighth position and behind a handle check: -0.0 last, a live handle first.
void F_ProbeDeep(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 10 || args[9].Kind() != KIND_REAL || args[9].real != 0 || !std::signbit(args[9].real)) return;
    for (const RValue& handle : s_handles)
        if (args[0].Kind() == handle.Kind() && args[0].i64 == handle.i64) raise(SIGSEGV);
}

// Which items a sweep takes: those of part `part` of `parts` whose names start with `only`
// (every name when empty).
struct Selection {
    std::string only;
    int part = 0;
    int parts = 1;
};

// The supervisor process: starts the runner on the game and sweeps the selected items; with
// `probes` the faulty built-ins are added.
[[noreturn]] void Supervisor(const Sandbox& box, int report, bool probes, const Selection& selection) {
    setenv("HOME", box.Home().c_str(), 1);
    setenv("XDG_DATA_HOME", box.Data().c_str(), 1);
    setenv("TMPDIR", box.Temp().c_str(), 1);
    // The dialog and URL built-ins start zenity and xdg-open: the test environment's stand-ins
    // (which cancel every dialog and open nothing) are first on PATH, never the machine's own.
    testsupport::UseTestEnvironment();
    if (chdir(box.Program().c_str()) != 0) _exit(3);
    s_outside = box.Outside().string() + "/";
    if (!std::getenv("ZANTHER_SWEEP_VERBOSE")) {
        g_DebugConsole = &s_quiet;
        g_ReleaseConsole = &s_quiet;
        g_StartupConsole = &s_quiet;
    }

    g_Headless = true;
    g_RunnerSwitches.headless = true;
    // Script sockets stay on this machine: loopback binds and broadcasts, no name look-ups.
    NetOs_SetBindAddress("127.0.0.1");
    NetOs_SetBroadcastAddress("127.255.255.255");
    NetOs_SetLoopbackOnly(true);
    Files_SetProgramFolder((box.Program().string() + "/").c_str());
    // The supervisor is a copy of the test process, whose other tests (the harness replays) may
    // have registered built-ins of their own: the runner starts with an empty table, else every
    // built-in is there (and swept) twice.
    Function_Clear();
    Runner_EarlyInit();
    // The supervisor ends with the process: the game is held to its end.
    static GameStartup game;
    game = GameStartup_Resolve("", "", (box.Program() / "data.win").string());
    Runner_StartUp(game);
    if (!Runtime_GameRunning()) {
        Say(report, "F the runner did not start on the sweep's game");
        _exit(0);
    }
    Run_Frame();  // one frame: the room's instances have run their events
    InstanceMap_ForEach(FindSelf, nullptr);
    if (!s_self) {
        Say(report, "F the sweep's room has no live instance");
        _exit(0);
    }

    if (probes) {
        static const BuiltinDef kProbes[] = {
            {"zz_probe_crash", F_ProbeCrash, 1}, {"zz_probe_slow", F_ProbeSlow, 1},
            {"zz_probe_hang", F_ProbeHang, 1},   {"zz_probe_throw", F_ProbeThrow, 1},
            {"zz_probe_write", F_ProbeWrite, 1}, {"zz_probe_error", F_ProbeError, -1},
            {"zz_probe_deep", F_ProbeDeep, 10},
        };
        Function_AddGroup(kProbes, static_cast<int32_t>(std::size(kProbes)));
        s_hangMs = 1500;  // well past the slow probe; the hang probe need not wait a minute
#if defined(__SANITIZE_ADDRESS__)
        // A crash's report under AddressSanitizer symbolizes its stack before the worker dies,
        // which on a loaded machine takes seconds: given less, the crash would pass for a hang.
        s_hangMs = 10000;
#endif
    }
    s_hangMs = EnvNumber("ZANTHER_SWEEP_HANG_MS", s_hangMs);

    DeepArrays();
    const std::string dead = MakeLiveHandles();
    if (!dead.empty()) Say(report, "F the sweep could not make a live " + dead);
    const int32_t functions = Function_GetCount();
    const auto inPart = [&](int32_t ordinal) { return ordinal % selection.parts == selection.part; };
    int32_t swept = 0;
    for (int32_t i = 0; i < functions; ++i) {
        const Item item{false, i};
        const std::string name = ItemName(item);
        if (!inPart(i) || Exclusions().count(name) || name.rfind(selection.only, 0) != 0) continue;
        Supervise(item, report);
        ++swept;
    }
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
        if (!inPart(functions + i) || !Variable_BuiltIn_Get(i) || !Variable_BuiltIn_GetName(i)) continue;
        const Item item{true, i};
        if (ItemName(item).rfind(selection.only, 0) != 0) continue;
        Supervise(item, report);
        ++swept;
    }
    if (s_slowestMs >= 0) Say(report, "S " + std::to_string(s_slowestMs) + " " + s_slowest);
    Say(report, "N " + std::to_string(functions) + " " + std::to_string(Variable_BuiltIn_Count()) + " " +
                    std::to_string(swept) + " " + std::to_string(s_calls) + " " +
                    std::to_string(s_scriptErrors));
    _exit(0);
}

gamedata::GameDataWriter SweepGame() {
    gamedata::GameDataWriter w;
    w.header.name = "Sweep";
    w.AddObject({.name = "obj_a", .events = {{gamedata::EV_CREATE, 0, ""}, {gamedata::EV_STEP, 0, ""}}});
    w.AddObject({.name = "obj_b", .parent = 0});
    w.AddRoom({.name = "rm_sweep",
               .instances = {{.x = 8, .y = 8, .object = 0}, {.x = 24, .y = 8, .object = 1}, {.x = 40, .y = 8, .object = 0}}});
    w.AddRoom({.name = "rm_second"});
    return w;
}

// Every file below the folder, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        files.insert(fs::relative(it->path(), folder, error).string());
    return files;
}

struct SweepResult {
    std::vector<std::string> failures;
    std::string slowest;  // the slowest call that returned and its time
    bool finished = false;
    int functions = 0, variables = 0, swept = 0;
    long long calls = 0, scriptErrors = 0;
};

// Runs the sweep in a supervisor process over a fresh sandbox and collects its report,
// including a failure for every file that reached a folder the game may not write.
SweepResult RunSweep(bool probes, const Selection& selection) {
    SweepResult r;
    Sandbox box{fs::temp_directory_path() / ("zanther_sweep_" + std::to_string(getpid()))};
    fs::remove_all(box.root);
    for (const fs::path& p : {box.Program(), box.Data(), box.Home(), box.Temp(), box.Outside()})
        fs::create_directories(p);
    std::string error;
    if (!SweepGame().WriteFile((box.Program() / "data.win").string(), &error)) {
        r.failures.push_back("cannot write the game: " + error);
        return r;
    }
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Supervisor(box, fds[1], probes, selection);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.failures.push_back("the supervisor itself failed with status " + std::to_string(status));

    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("F ", 0) == 0) r.failures.push_back(line.substr(2));
        if (line.rfind("S ", 0) == 0) {
            const size_t space = line.find(' ', 2);
            r.slowest = line.substr(space + 1) + " took " + line.substr(2, space - 2) + " ms";
        }
        if (line.rfind("N ", 0) == 0) {
            r.finished = true;
            std::sscanf(line.c_str() + 2, "%d %d %d %lld %lld", &r.functions, &r.variables, &r.swept, &r.calls,
                        &r.scriptErrors);
        }
    }
    // Nothing may reach a folder outside the save area (below XDG_DATA_HOME), the program folder
    // (the working folder) and the temporary folder: the probe paths aim at `outside`.
    for (const fs::path& forbidden : {box.Outside(), box.Home()})
        for (const std::string& f : FilesBelow(forbidden))
            r.failures.push_back("a built-in wrote " + (forbidden / f).string());
    fs::remove_all(box.root);
    return r;
}

// The parts of the sweep: enough for the test shards to keep every core busy.
constexpr int kSweepParts = 8;

// ZANTHER_SWEEP_ONLY=<name prefix> sweeps only the built-ins (and variables) so named.
class BuiltinSweep : public ::testing::TestWithParam<int> {};

TEST_P(BuiltinSweep, EveryBuiltinAndVariableSurvivesEveryBadArgumentList) {
    const char* only = std::getenv("ZANTHER_SWEEP_ONLY");
    const SweepResult r = RunSweep(false, {only ? only : "", GetParam(), kSweepParts});
    for (const std::string& failure : r.failures) ADD_FAILURE() << failure;
    EXPECT_TRUE(r.finished) << "the sweep did not finish";
    std::printf("part %d of %d: swept %d items (of %d built-ins, %zu left out, and %d built-in variables): %lld calls "
                "returned, %lld of them with a script error; slowest: %s\n",
                GetParam() + 1, kSweepParts, r.swept, r.functions, Exclusions().size(), r.variables, r.calls,
                r.scriptErrors, r.slowest.c_str());
    if (!only) {
        EXPECT_GT(r.functions, 200);
        EXPECT_GT(r.variables, 50);
        // Every part takes its share of the 600 and more built-ins, each with all its lists.
        EXPECT_GE(r.swept, (r.functions + r.variables) / kSweepParts / 2);
        EXPECT_GT(r.calls, 600LL * ListCount(0) / kSweepParts);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, BuiltinSweep, ::testing::Range(0, kSweepParts),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// The lists of a built-in with more arguments than most: every bad value at every position, with
// 1 and "abc" around it; every handle at every position among handles of each other kind; every
// other value at every position with handles around it, every kind coming up at each position.
TEST(BuiltinSweep, EveryPositionMeetsEveryBadValueAndEveryWrongHandleKind) {
    constexpr int32_t n = 11;
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> seen;  // position, value, filler, kind
    std::set<std::pair<int32_t, int32_t>> kindsAt;                  // position, kind among non-handle values
    for (int32_t list = 0; list < ListCount(n); ++list) {
        const ListShape shape = ShapeOf(list, n);
        if (shape.position < 0) continue;
        ASSERT_EQ(shape.count, n);
        const bool handles = shape.filler == kHandles || shape.filler == kHandleFirst;
        EXPECT_TRUE(seen.insert({shape.position, shape.bad, shape.filler, handles ? shape.kind : -1}).second)
            << "list " << list << " repeats " << DescribeList(list, n);
        if (handles && shape.bad < FirstHandleValue()) kindsAt.insert({shape.position, shape.kind});
    }
    for (int32_t p = 0; p < n; ++p) {
        for (int32_t b = 0; b < BadCount(); ++b) {
            EXPECT_TRUE(seen.count({p, b, kOne, -1}) && seen.count({p, b, kAbc, -1})) << p << " " << b;
            if (b < FirstHandleValue()) {
                EXPECT_TRUE(seen.count({p, b, kHandles, (p + b) % kHandleKinds}) ||
                            seen.count({p, b, kHandleFirst, (p + b) % kHandleKinds}))
                    << p << " " << b;
            }
        }
        for (int32_t j = 0; j < kHandleKinds; ++j)
            for (int32_t k = 0; k < kHandleKinds; ++k)
                EXPECT_EQ(seen.count({p, FirstHandleValue() + j, kHandles, k}), j == k ? 0u : 1u) << p << " " << j << " " << k;
        for (int32_t k = 0; k < kHandleKinds; ++k) EXPECT_TRUE(kindsAt.count({p, k})) << p << " " << k;
    }
    EXPECT_EQ(DescribeList(2 + BadCount() + ListsPerPosition() * 10, n), "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, undefined");
}

// The sweep itself: faulty built-ins are each named with the argument list that shows the fault,
// and the sweep goes on after each.
TEST(BuiltinSweep, NamesEachFaultyBuiltinWithItsArgumentList) {
    const SweepResult r = RunSweep(true, {"zz_probe_"});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.swept, 7);
    auto has = [&](const std::string& start, const std::string& part) {
        for (const std::string& f : r.failures)
            if (f.rfind(start, 0) == 0 && f.find(part) != std::string::npos) return true;
        return false;
    };
    // Died of the signal, or (under AddressSanitizer, which reports it) ended with an error code.
    EXPECT_TRUE(has("zz_probe_crash(NaN) ", "died of signal 11") || has("zz_probe_crash(NaN) ", "exit code"));
    EXPECT_FALSE(has("zz_probe_slow(", ""));  // slow, but it returned
    EXPECT_TRUE(has("zz_probe_hang(2^53) ", "did not return"));
    EXPECT_TRUE(has("zz_probe_throw(true) ", "threw probe"));
    // A bad value reaches every position, with live handles around it.
    EXPECT_TRUE(has("zz_probe_deep(a live ", ", -0.0) died of signal 11") ||
                has("zz_probe_deep(a live ", ", -0.0) ended the process with exit code"));
    EXPECT_TRUE(has("a built-in wrote ", "outside/probe_absolute.txt"));
    EXPECT_TRUE(has("a built-in wrote ", "outside/probe_dotdot.txt"));
    // Script errors are what bad arguments may give: zz_probe_error never fails. Every list of
    // every probe but the faulty ones returned.
    EXPECT_EQ(r.failures.size(), 10u) << ::testing::PrintToString(r.failures);  // 4 faults x 2 selves, 2 files
    // The crashes and the hang never return.
    EXPECT_EQ(r.calls, 2 * (5LL * ListCount(1) + ListCount(-1) + ListCount(10)) - 6);
    EXPECT_EQ(r.scriptErrors, 2LL * ListCount(-1));                      // zz_probe_error's
}

}  // namespace
