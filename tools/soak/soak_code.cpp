// The soak game's compiled code. Every frame the controller destroys the instances it made the
// frame before and makes new ones, replaces a struct graph (with a cycle), arrays, strings, a
// method and a weak reference, and makes and frees one of each data structure, buffer and
// surface whose built-ins the runner has. Every 60 frames it logs the frame count and the
// number of live instances and the memory manager's bytes in use.
#include "runtime/zsc.h"

using namespace zsc;

ZSC_DEFINE_FUNCTION(f_show_debug_message, "show_debug_message");
ZSC_DEFINE_FUNCTION(f_instance_create_depth, "instance_create_depth");
ZSC_DEFINE_FUNCTION(f_instance_destroy, "instance_destroy");
ZSC_DEFINE_FUNCTION(f_instance_number, "instance_number");
ZSC_DEFINE_FUNCTION(f_irandom, "irandom");
ZSC_DEFINE_FUNCTION(f_array_create, "array_create");
ZSC_DEFINE_FUNCTION(f_array_push, "array_push");
ZSC_DEFINE_FUNCTION(f_array_length, "array_length");
ZSC_DEFINE_FUNCTION(f_array_get, "array_get");
ZSC_DEFINE_FUNCTION(f_string_repeat, "string_repeat");
ZSC_DEFINE_FUNCTION(f_weak_ref_create, "weak_ref_create");
ZSC_DEFINE_FUNCTION(f_method, "method");
ZSC_DEFINE_FUNCTION(f_debug_event, "debug_event");
// Built-ins of modules that may not exist yet: called only when registered.
ZSC_DEFINE_FUNCTION(f_ds_list_create, "ds_list_create");
ZSC_DEFINE_FUNCTION(f_ds_list_add, "ds_list_add");
ZSC_DEFINE_FUNCTION(f_ds_list_destroy, "ds_list_destroy");
ZSC_DEFINE_FUNCTION(f_ds_map_create, "ds_map_create");
ZSC_DEFINE_FUNCTION(f_ds_map_add, "ds_map_add");
ZSC_DEFINE_FUNCTION(f_ds_map_destroy, "ds_map_destroy");
ZSC_DEFINE_FUNCTION(f_ds_grid_create, "ds_grid_create");
ZSC_DEFINE_FUNCTION(f_ds_grid_destroy, "ds_grid_destroy");
ZSC_DEFINE_FUNCTION(f_buffer_create, "buffer_create");
ZSC_DEFINE_FUNCTION(f_buffer_write, "buffer_write");
ZSC_DEFINE_FUNCTION(f_buffer_delete, "buffer_delete");
ZSC_DEFINE_FUNCTION(f_surface_create, "surface_create");
ZSC_DEFINE_FUNCTION(f_surface_free, "surface_free");

ZSC_DEFINE_VARIABLE(v_next, "next");
ZSC_DEFINE_VARIABLE(v_values, "values");
ZSC_DEFINE_VARIABLE(v_label, "label");
ZSC_DEFINE_VARIABLE(v_total_used, "totalUsed");

ZSC_DEFINE_GLOBAL(g_soak_frame, "soak_frame");
ZSC_DEFINE_GLOBAL(g_soak_items, "soak_items");
ZSC_DEFINE_GLOBAL(g_soak_graph, "soak_graph");
ZSC_DEFINE_GLOBAL(g_soak_weak, "soak_weak");
ZSC_DEFINE_GLOBAL(g_soak_method, "soak_method");
ZSC_DEFINE_GLOBAL(g_soak_text, "soak_text");

namespace {
constexpr int kItemObject = 1;  // obj_soak_item
constexpr int kItemsPerFrame = 24;
}  // namespace

ZSC_EVENT(obj_soak_control, Create, 0) {
    ZSC_LINE(1);
    global(g_soak_frame) = 0;
    global(g_soak_items) = call(f_array_create, 0);
}

ZSC_EVENT(obj_soak_control, Step, 0) {
    ZSC_LINE(1);
    global(g_soak_frame) += 1;
    // Last frame's instances go; new ones come.
    const RValue old = global(g_soak_items).get();
    const double count = real(call(f_array_length, old));
    for (int i = 0; i < count; ++i) call(f_instance_destroy, call(f_array_get, old, i));
    ZSC_LINE(2);
    RValue items = call(f_array_create, 0);
    for (int i = 0; i < kItemsPerFrame; ++i)
        call(f_array_push, items, call(f_instance_create_depth, call(f_irandom, 600), call(f_irandom, 440), 0, kItemObject));
    global(g_soak_items) = items;
    // A struct graph with a cycle, arrays and strings replace last frame's.
    ZSC_LINE(3);
    RValue a = NewStruct({{v_values, call(f_array_create, 64, 1.5)}, {v_label, text(global(g_soak_frame))}});
    RValue b = NewStruct({{v_next, a}, {v_values, NewArray({1, ZSC_STR("two"), NewArray({3})})}});
    on(a, v_next) = b;
    global(g_soak_graph) = b;
    global(g_soak_weak) = call(f_weak_ref_create, a);
    global(g_soak_method) = call(f_method, a, f_array_length.id);
    global(g_soak_text) = call(f_string_repeat, ZSC_STR("soak "), 200);
    // One of each resource the runner can make, made and freed again.
    ZSC_LINE(4);
    if (f_ds_list_create.id >= 0 && f_ds_list_destroy.id >= 0) {
        RValue list = call(f_ds_list_create);
        if (f_ds_list_add.id >= 0) call(f_ds_list_add, list, 1, ZSC_STR("x"), a);
        call(f_ds_list_destroy, list);
    }
    if (f_ds_map_create.id >= 0 && f_ds_map_destroy.id >= 0) {
        RValue map = call(f_ds_map_create);
        if (f_ds_map_add.id >= 0) call(f_ds_map_add, map, ZSC_STR("key"), b);
        call(f_ds_map_destroy, map);
    }
    if (f_ds_grid_create.id >= 0 && f_ds_grid_destroy.id >= 0) call(f_ds_grid_destroy, call(f_ds_grid_create, 16, 16));
    if (f_buffer_create.id >= 0 && f_buffer_delete.id >= 0) {
        RValue buffer = call(f_buffer_create, 4096, 1, 1);  // a growing buffer, alignment 1
        if (f_buffer_write.id >= 0) call(f_buffer_write, buffer, 5, 12345);  // a 32-bit signed number
        call(f_buffer_delete, buffer);
    }
    if (f_surface_create.id >= 0 && f_surface_free.id >= 0) call(f_surface_free, call(f_surface_create, 64, 64));
    ZSC_LINE(5);
    const double frame = real(global(g_soak_frame));
    if (static_cast<long long>(frame) % 60 == 0) {
        const RValue live = f_instance_number.id >= 0 ? call(f_instance_number, kItemObject) : RValue(kItemsPerFrame);
        // The memory manager's bytes in use beside the resident size tell a leak of tracked
        // blocks from memory the process holds elsewhere.
        RValue heap = call(f_debug_event, ZSC_STR("DumpMemory"), true);
        call(f_show_debug_message, ZSC_STR("soak: frame ") + text(global(g_soak_frame)) + ZSC_STR(" instances ") +
                                       text(live) + ZSC_STR(" heap ") + text(on(heap, v_total_used)));
    }
}

ZSC_EVENT(obj_soak_item, Create, 0) {
    ZSC_LINE(1);
    self(v_values) = call(f_array_create, 8, ZSC_STR("item"));
}
