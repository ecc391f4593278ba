// Pieces of the networking end-to-end games: small bytecode helpers and the Other 68 event both
// games use (it reports each network event and answers a connection with one packet).
#pragma once

#include <string>

#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace nettest {

using namespace gamedata;  // the events are written in the assembler's own names

inline void PushReal(BytecodeAssembler& a, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
}
inline void PushText(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    a.PushS(w.AddString(text));
    a.Conv(T_S, T_V);
}
inline void ShowTop(BytecodeAssembler& a) {
    a.Call("show_debug_message", 1);
    a.Popz(T_V);
}
// local = ds_map_find_value(async_load, key)
inline void ReadKey(BytecodeAssembler& a, GameDataWriter& w, const char* key, const char* local) {
    PushText(a, w, key);
    a.PushVar(Var::Self("async_load"));
    a.Call("ds_map_find_value", 2);
    a.Pop(Var::Local(local), T_V);
}

// The Other 68 event: t = async_load[? "type"]; show("type " + string(t));
// if (t == 4) { show(async_load[? "succeeded"]); show(network_send_packet(global.client, global.buf, 1)) }
// if (t == 3) { show(buffer_read(async_load[? "buffer"], buffer_u8)); game_end() }
inline void AddAsyncEvent(GameDataWriter& w) {
    BytecodeAssembler async;
    ReadKey(async, w, "type", "t");
    PushText(async, w, "type ");
    async.PushVar(Var::Local("t"));
    async.Call("string", 1);
    async.Op(OP_ADD, T_V, T_V);
    ShowTop(async);
    async.PushVar(Var::Local("t"));
    PushReal(async, 4);
    async.Set(CMP_EQ, T_V, T_V);
    async.Branch(OP_BF, "not_connected");
    ReadKey(async, w, "succeeded", "s");
    async.PushVar(Var::Local("s"));
    ShowTop(async);
    PushReal(async, 1);
    async.PushVar(Var::Global("buf"));
    async.PushVar(Var::Global("client"));
    async.Call("network_send_packet", 3);
    ShowTop(async);
    async.Label("not_connected");
    async.PushVar(Var::Local("t"));
    PushReal(async, 3);
    async.Set(CMP_EQ, T_V, T_V);
    async.Branch(OP_BF, "end");
    PushReal(async, 1);
    ReadKey(async, w, "buffer", "b");
    async.PushVar(Var::Local("b"));
    async.Call("buffer_read", 2);
    ShowTop(async);
    async.Call("game_end", 0);
    async.Popz(T_V);
    async.Label("end");
    w.AddCode(async.Entry("gml_Object_obj_net_Other_68"));
    w.AddObject({.name = "obj_net",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_net_Create_0"}, {EV_OTHER, 68, "gml_Object_obj_net_Other_68"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
}

}  // namespace nettest
