/*
 * Gives scripts access to fonts, scripts, timelines, objects, rooms and tile sets by number. Most
 * functions take an index from the argument list, look the resource up, and then read or change
 * it, with a fixed fallback value or no action when it does not exist. Script calls go through
 * CallByNumber, which tells built-ins from scripts by the range of the number and decides whether
 * the arguments must be copied. Changing an object's parent or events rebuilds the inherited
 * events of its whole subtree before the per-event lists. The tables at the end are entered by
 * three register functions, two of the tables only for games in the new format.
 */
#include "world/builtins_resource.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "assets/asset_lookup.h"
#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "render/background.h"
#include "render/font.h"
#include "render/graphics.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "world/camera.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/timeline.h"

namespace {

// An argument that was not passed reads as 0, so a call with too few arguments acts on index 0 and
// does not read past the list.
int32_t I(RValue* a, int argc, int n) { return n < argc ? Arg_GetInt32(a, n) : 0; }
// Lets callers pass integers, floats or doubles alike: each is converted to double before it is
// stored.
void SetReal(RValue& r, double v) { r = v; }

// ---- Fonts --------------------------------------------------------------------------------------

void F_FontExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetReal(r, Font_Exists(I(a, argc, 0)) ? 1.0 : 0.0);
}
void F_FontGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RValue_SetString(&r, Font_GetName(I(a, argc, 0)));
}
void F_FontGetFontname(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // This reads the name held by the loaded font itself, while font_get_name asks for the name
    // belonging to the index.
    CFontZN* font = Font_Get(I(a, argc, 0));
    RValue_SetString(&r, font ? font->name.c_str() : "");
}
void F_FontGetSize(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CFontZN* font = Font_Get(I(a, argc, 0));
    // A missing font has size 0, whereas the first and last character queries below answer -1.
    SetReal(r, font ? font->size : 0.0);
}
void F_FontGetBold(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CFontZN* font = Font_Get(I(a, argc, 0));
    SetReal(r, font && font->bold ? 1.0 : 0.0);
}
void F_FontGetItalic(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CFontZN* font = Font_Get(I(a, argc, 0));
    SetReal(r, font && font->italic ? 1.0 : 0.0);
}
void F_FontGetFirst(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CFontZN* font = Font_Get(I(a, argc, 0));
    // -1 marks a missing font because 0 could itself be a character code.
    SetReal(r, font ? font->first : -1.0);
}
void F_FontGetLast(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CFontZN* font = Font_Get(I(a, argc, 0));
    SetReal(r, font ? font->last : -1.0);
}

void F_FontAddSprite(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t sprite = I(a, argc, 0);
    // The sprite is checked first, so Font_AddSprite is only called with one that exists. The -1
    // is stored before the error is reported.
    if (!Sprite_Exists(sprite)) {
        SetReal(r, -1.0);
        Runtime_ReportError("Trying to create font from non-existing sprite.");
        return;
    }
    // Argument 1 is a number here and a string in the ext version; the other arguments are the
    // same. They are read directly and not through I, so all four listed in the table must be
    // present.
    SetReal(r, Font_AddSprite(sprite, Arg_GetInt32(a, 1), Arg_GetBool(a, 2), Arg_GetInt32(a, 3)));
}
void F_FontAddSpriteExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t sprite = I(a, argc, 0);
    if (!Sprite_Exists(sprite)) {
        SetReal(r, -1.0);
        Runtime_ReportError("Trying to create font from non-existing sprite.");
        return;
    }
    SetReal(r, Font_AddSpriteExt(sprite, Arg_GetString(a, 1), Arg_GetBool(a, 2), Arg_GetInt32(a, 3)));
}
// The checks both replace built-ins share; false when the call ends.
bool CheckReplace(RValue& r, int32_t font, int32_t sprite) {
    // A missing font is reported but does not decide the result; only a missing sprite returns
    // false. When the call goes on, the value Font_ReplaceSprite or its ext version returns
    // becomes the script's result.
    if (!Font_Exists(font)) Runtime_ReportError("Trying to replace non-existing font.");
    if (!Sprite_Exists(sprite)) {
        SetReal(r, 0.0);
        Runtime_ReportError("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}
void F_FontReplaceSprite(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t font = I(a, argc, 0), sprite = I(a, argc, 1);
    // On false the result has already been set to 0, so the caller just returns.
    if (!CheckReplace(r, font, sprite)) return;
    SetReal(r, Font_ReplaceSprite(font, sprite, Arg_GetInt32(a, 2), Arg_GetBool(a, 3), Arg_GetInt32(a, 4)) ? 1.0 : 0.0);
}
void F_FontReplaceSpriteExt(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t font = I(a, argc, 0), sprite = I(a, argc, 1);
    if (!CheckReplace(r, font, sprite)) return;
    // The string in argument 2 takes the place of the number that font_replace_sprite expects
    // there.
    SetReal(r, Font_ReplaceSpriteExt(font, sprite, Arg_GetString(a, 2), Arg_GetBool(a, 3), Arg_GetInt32(a, 4)) ? 1.0
                                                                                                              : 0.0);
}
void F_FontDelete(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t font = I(a, argc, 0);
    // Tested here so that a bad index gives a clear message and a result of 0.
    if (!Font_Exists(font)) {
        SetReal(r, 0.0);
        Runtime_ReportError("Trying to delete non-existing font.");
        return;
    }
    SetReal(r, Font_Delete(font) ? 1.0 : 0.0);
}

// ---- Scripts ------------------------------------------------------------------------------------

bool IsBuiltinNumber(int32_t number) { return number >= 0 && number < SCRIPT_ID_BASE && number < Function_GetCount(); }

// Copies of the arguments: the callee may consume them, the caller's values stay as they were.
// Short lists stay on the stack.
class ArgumentCopies {
public:
    // A negative count is treated as 0. The source is then never read, so it may be null in that
    // case.
    ArgumentCopies(const RValue* source, int count) : m_count(count > 0 ? count : 0) {
        // Exactly 8 arguments still fit in the inline array; 9 use the vector. The resize must
        // come before Data() is called, because resizing could move the values the pointer refers
        // to.
        if (m_count > kInline) m_heap.resize(static_cast<size_t>(m_count));
        RValue* values = Data();
        // Uses RValue's own assignment, not a raw memory copy, because a value may refer to shared
        // data such as a string or an array.
        for (int i = 0; i < m_count; ++i) values[i] = source[i];
    }
    // Releases what is left in the copies. Slots the callee has already cleared are simply set to
    // undefined again.
    ~ArgumentCopies() {
        RValue* values = Data();
        for (int i = 0; i < m_count; ++i) RValue_SetUndefined(&values[i]);
    }
    // One object holds the arguments of one call and releases them once, so it cannot be copied or
    // assigned.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    // Selects the storage by the same test as the constructor, and the two must stay in step. With
    // no arguments it gives null, so the callee must go by the count.
    RValue* Data() { return m_count == 0 ? nullptr : m_count > kInline ? m_heap.data() : m_inline; }

private:
    // The limit up to which a call needs no heap allocation for its arguments.
    static constexpr int kInline = 8;
    // Never negative, and fixed after construction, which is why Data() can derive the storage
    // from it each time.
    int m_count;
    RValue m_inline[kInline];
    std::vector<RValue> m_heap;
};

// Runs a script with arguments the callee may consume (bytecode clears what it was given).
// The result starts as the real 0 (the old value released) and the script writes it in place.
void PerformScript(RValue& r, VXObjectBase* self, VXObjectBase* other, int32_t id, int count, RValue* args) {
    r = 0.0;
    // The block lives on this stack frame, so the script can use it only until the call returns.
    // It repeats the count and pointer that Script_Perform also needs.
    ScriptArgumentBlock block{count, args};
    Script_Perform(id, self, other, count, &r, &block);
}

// Calls a built-in or a script by number; reports an unknown number. `args` may be the caller's
// own values: built-ins and compiled scripts only read them, bytecode gets copies.
void CallByNumber(RValue& r, VXObjectBase* self, VXObjectBase* other, int32_t number, int count, RValue* args) {
    // Numbers from SCRIPT_ID_BASE up are scripts, and smaller ones are built-ins. The base is
    // subtracted for the lookup, but PerformScript still gets the full number.
    if (number >= SCRIPT_ID_BASE) {
        if (CScript* script = Script_GetByIndex(number - SCRIPT_ID_BASE)) {
            // A script without bytecode is a compiled one. It only reads its arguments, so the
            // caller's values can be passed on without the cost of copying.
            if (!script->code) {
                PerformScript(r, self, other, number, count, args);
            } else {
                // Lives until the end of this block, which is after the script has returned, so
                // the pointer from Data() stays valid throughout the call.
                ArgumentCopies copies(args, count);
                PerformScript(r, self, other, number, count, copies.Data());
            }
            return;
        }
    } else if (IsBuiltinNumber(number)) {
        BuiltinFunction function = nullptr;
        // Only the function pointer is wanted; the nulls skip the other two outputs.
        Function_GetEntry(number, nullptr, &function, nullptr);
        // An entry without a function does nothing, leaves the result alone and is not reported.
        if (function) function(r, self, other, count, args);
        return;
    }
    // Reached for a script number with no script behind it, for a negative number, and for one
    // below the script base but beyond the last built-in.
    Runtime_ReportError("Trying to execute non-existing script.");
}

void F_ScriptExecute(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    // Argument 0 is the number to call and the rest move down by one place. A call with three
    // arguments passes a count of 2 and a pointer to the second argument.
    CallByNumber(r, self, other, I(a, argc, 0), argc > 1 ? argc - 1 : 0, argc > 1 ? a + 1 : nullptr);
}

void F_ScriptExecuteExt(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* a) {
    const RValue* items = nullptr;
    int32_t length = 0;
    // Only remembered here. The error for a missing array is raised further down, after the offset
    // check.
    bool haveArray = argc >= 2 && a[1].Kind() == KIND_ARRAY && a[1].arr;
    if (haveArray) {
        items = a[1].arr->elements;
        // An array without element storage counts as empty, so items and length always agree.
        length = items ? a[1].arr->length : 0;
    }
    if (argc >= 3) {
        int32_t offset = Arg_GetInt32(a, 2);
        // An offset equal to the length is allowed and passes no arguments. Without an array the
        // length is 0, so any other offset is reported here, before the array error.
        if (offset < 0 || offset > length) {
            Runtime_ReportError("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        // Length and pointer move together, so that length stays the number of items from the
        // offset to the end.
        length -= offset;
        if (items) items += offset;
    }
    // The requested count can shorten the list but not extend it. With 5 items and offset 2, three
    // remain: a count of 10 still passes 3, and a count of 2 passes 2.
    if (argc >= 4) length = std::min(length, Arg_GetInt32(a, 3));
    if (!haveArray) {
        Runtime_ReportError("script_execute_ext : argument 2 is not an array");
        return;
    }
    // A negative count passes nothing.
    int count = length > 0 ? length : 0;
    ArgumentCopies copies(items, count);  // the array's items are never handed out themselves
    // The copies last until this function returns. For a bytecode script CallByNumber copies them
    // once more, which is harmless because each set is released by its own object.
    CallByNumber(r, self, other, I(a, argc, 0), count, copies.Data());
}

void F_ScriptExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t number = argc > 0 ? Real_TruncateToInt32(Arg_GetReal(a, 0)) : -1;
    SetReal(r, Script_IsValidIndex(number) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // A function value is handled first, before the argument could be read as a number.
    if (argc > 0 && JS_IsCallable(&a[0])) {
        auto* method = static_cast<CScriptRef*>(a[0].obj);
        // Stays null when neither source below gives a name, and the result is then left as it
        // was.
        const char* name = nullptr;
        if (method && method->script) {
            name = method->script->name;
        } else if (method && method->compiledFunction) {
            // A compiled function held without a script record is traced back to its record by the
            // address of the function.
            if (CScript* record = Script_FindByFunction(reinterpret_cast<const void*>(method->compiledFunction)))
                name = record->name;
        }
        if (name) RValue_SetString(&r, name);
        return;
    }
    int32_t number = I(a, argc, 0);
    // The order of the tests matters: negative numbers are ruled out first and scripts next, so
    // the last comparison only has to separate existing built-ins from the gap up to the script
    // base.
    if (number < 0) {
        RValue_SetString(&r, "<undefined>");
    } else if (number >= SCRIPT_ID_BASE) {
        RValue_SetString(&r, Script_GetName(number));
    } else if (number < Function_GetCount()) {
        RValue_SetString(&r, Function_EntryAt(number)->Name());
    } else {
        RValue_SetString(&r, "<unknown>");
    }
}

// ---- Timelines ----------------------------------------------------------------------------------

void F_TimelineExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetReal(r, TimeLine_Exists(I(a, argc, 0)) ? 1.0 : 0.0);
}
void F_TimelineGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RValue_SetString(&r, TimeLine_GetName(I(a, argc, 0)));
}
void F_TimelineAdd(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { SetReal(r, TimeLine_Add()); }
void F_TimelineDelete(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t index = I(a, argc, 0);
    // The existence test separates the reported error from a deletion that simply fails; both give
    // 0.
    if (!TimeLine_Exists(index)) {
        SetReal(r, 0.0);
        Runtime_ReportError("Trying to delete non-existing timeline.");
        return;
    }
    SetReal(r, TimeLine_Delete(index) ? 1.0 : 0.0);
}
void F_TimelineMomentClear(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // Argument 1 is the step of the moment, as in timeline_moment_add_script, not its position in
    // the list.
    if (CTimeLine* timeline = TimeLine_Get(I(a, argc, 0))) timeline->DeleteMoment(I(a, argc, 1));
}
void F_TimelineClear(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CTimeLine* timeline = TimeLine_Get(I(a, argc, 0))) timeline->Clear();
}
void F_TimelineMomentAdd(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}
// The script index a moment runs: a method's script, or the number given.
int32_t MomentScript(RValue* a, int argc) {
    // Moments store a script index, so a method has to be turned back into one. The script list is
    // searched for the very same record, which takes time proportional to the number of scripts.
    if (argc > 2 && JS_IsCallable(&a[2])) {
        auto* method = static_cast<CScriptRef*>(a[2].obj);
        if (method && method->script)
            for (int32_t i = 0; i < Script_GetCount(); ++i)
                if (Script_GetByIndex(i) == method->script) return i;
        // The method has no script record, or its record is not in the list.
        return -1;
    }
    return I(a, argc, 2);
}
void F_TimelineMomentAddScript(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CTimeLine* timeline = TimeLine_Get(I(a, argc, 0));
    if (!timeline) return;
    int32_t step = I(a, argc, 1);
    // A step that already has a moment keeps it and the new script is ignored. To replace it, a
    // script must clear that moment first. MomentScript, with its search, runs only when a moment
    // is really added.
    if (timeline->FindMoment(step) < 0) timeline->AddMoment(step, MomentScript(a, argc));
}
void F_TimelineSize(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CTimeLine* timeline = TimeLine_Get(I(a, argc, 0));
    // -1 means no such timeline, which keeps it distinct from an existing timeline with 0 moments.
    SetReal(r, timeline ? timeline->GetMomentCount() : -1.0);
}
void F_TimelineMaxMoment(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CTimeLine* timeline = TimeLine_Get(I(a, argc, 0));
    // Takes the time of the last moment, so it relies on the timeline keeping its moments in order
    // of time.
    SetReal(r, timeline ? timeline->GetMomentTime(timeline->GetMomentCount() - 1) : -1.0);
}

// ---- Objects ------------------------------------------------------------------------------------

void F_ObjectExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetReal(r, Object_Exists(I(a, argc, 0)) ? 1.0 : 0.0);
}
void F_ObjectGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RValue_SetString(&r, Object_GetName(I(a, argc, 0)));
}
void F_ObjectGetSprite(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CObject* o = Object_Find(I(a, argc, 0));
    // The sprite, mask and parent queries all answer -1 for a missing object.
    SetReal(r, o ? o->spriteIndex : -1.0);
}
void F_ObjectGetMask(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CObject* o = Object_Find(I(a, argc, 0));
    SetReal(r, o ? o->maskIndex : -1.0);
}
void F_ObjectGetParent(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CObject* o = Object_Find(I(a, argc, 0));
    SetReal(r, o ? o->parentIndex : -1.0);
}
void GetFlag(RValue& r, RValue* a, int argc, uint32_t bit) {
    CObject* o = Object_Find(I(a, argc, 0));
    // A missing object reads the same as a cleared flag, 0. The bits used below are 1 for solid, 2
    // for visible and 4 for persistent, and the setters must use the same ones.
    SetReal(r, o && (o->flags & bit) ? 1.0 : 0.0);
}
void SetFlag(RValue* a, int argc, uint32_t bit) {
    CObject* o = Object_Find(I(a, argc, 0));
    if (!o) return;
    // Touches one bit and keeps the others. Clearing bit 4 in flags 5 leaves 1, and setting bit 2
    // in flags 5 gives 7.
    if (Arg_GetBool(a, 1))
        o->flags |= bit;
    else
        o->flags &= ~bit;
}
void F_ObjectGetSolid(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { GetFlag(r, a, argc, 1u); }
void F_ObjectGetVisible(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { GetFlag(r, a, argc, 2u); }
void F_ObjectGetPersistent(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFlag(r, a, argc, 4u);
}
void F_ObjectGetPhysics(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CObject* o = Object_Find(I(a, argc, 0));
    // Physics is a field of its own and not one of the flag bits, so GetFlag cannot serve it.
    SetReal(r, o && o->usesPhysics ? 1.0 : 0.0);
}
void F_ObjectIsAncestor(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CObject* o = Object_Find(I(a, argc, 0));
    // The first argument is the possible descendant and the second the possible ancestor. Only the
    // first is looked up here; the second is passed on as an index.
    SetReal(r, o && Object_IsAncestor(o, I(a, argc, 1)) ? 1.0 : 0.0);
}
void F_ObjectSetSprite(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The index is stored without checking that the sprite exists, and a negative value is
    // accepted too.
    if (CObject* o = Object_Find(I(a, argc, 0))) o->spriteIndex = I(a, argc, 1);
}
void F_ObjectSetMask(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CObject* o = Object_Find(I(a, argc, 0))) o->maskIndex = I(a, argc, 1);
}
void F_ObjectSetSolid(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { SetFlag(a, argc, 1u); }
void F_ObjectSetVisible(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { SetFlag(a, argc, 2u); }
void F_ObjectSetPersistent(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { SetFlag(a, argc, 4u); }

// The object's descendants, each after its own ancestors.
std::vector<CObject*> DescendantsInOrder(CObject* object) {
    // Each descendant is kept with its depth, the number of objects between it and the starting
    // object.
    std::vector<std::pair<int32_t, CObject*>> found;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* o = Object_Find(i);
        if (!o || o == object || !Object_IsAncestor(o, object->index)) continue;
        // A direct child has depth 0 because its parent is already the starting object, a
        // grandchild has depth 1, and so on.
        int32_t depth = 0;
        // Climbs from parent to parent until it meets the starting object. The limit on depth ends
        // the walk even if the parent indices formed a loop.
        for (CObject* p = Object_Find(o->parentIndex); p && p != object && depth < Object_Count();
             p = Object_Find(p->parentIndex))
            ++depth;
        found.emplace_back(depth, o);
    }
    // Index order is not enough, since a child may have a lower index than its parent. Suppose
    // object 5 is a child of 2 and object 3 a child of 5: the scan finds 3 with depth 1 before 5
    // with depth 0, and the sort puts 5 first. Being stable, it keeps index order among equal
    // depths.
    std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<CObject*> out;
    for (auto& entry : found) out.push_back(entry.second);
    return out;
}

// Inherited events again for the object and everything below it, then the per-event lists.
void Reinherit(CObject* object) {
    std::vector<CObject*> all = DescendantsInOrder(object);
    // The object itself goes first, since its descendants take over what it inherits.
    all.insert(all.begin(), object);
    // Everything inherited is dropped from the whole subtree before anything is inherited again,
    // so no event of a former ancestor can be passed down from a level not yet rebuilt.
    for (CObject* o : all) Object_RemoveInheritedEvents(o);
    // Relies on the order of the list: when an object's turn comes, its parent already has its
    // final set of events.
    for (CObject* o : all) Object_InheritEvents(o);
    // Comes last because the lists have to reflect the events as they stand after both passes.
    CreateObjectLists();
}

void F_ObjectSetParent(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t index = I(a, argc, 0), parentIndex = I(a, argc, 1);
    CObject* object = Object_Find(index);
    // Naming the object as its own parent, or an object that does not exist, ends the call without
    // an error.
    if (index == parentIndex || !object) return;
    // Any negative parent index means that the object is to have no parent.
    CObject* parent = parentIndex >= 0 ? Object_Find(parentIndex) : nullptr;
    // Every check comes first: an error leaves the object as it was.
    if (parentIndex >= 0 && !parent) {
        Runtime_ReportError("Setting a non-existing parent.");
        return;
    }
    // The new parent must not lie below the object. If B is a child of A, making B the parent of A
    // is refused, because the walks up the parent chain would then never reach a top.
    if (parent && (parent == object || Object_IsAncestor(parent, index))) {
        Runtime_ReportError("Creating a cycle in the parent relation.");
        return;
    }
    // Must run before the parent pointer is replaced, since that pointer is the only way here to
    // reach the old parent's child table.
    if (object->parent) object->parent->children.Remove(index);
    // Any negative index is stored as -1. The index and the pointer on the next line describe the
    // same link and must change together.
    object->parentIndex = parent ? parentIndex : -1;
    object->parent = parent;
    if (parent) parent->children.Insert(index, object);
    // Called only when the links are complete, because the search for descendants follows the
    // parent indices.
    Reinherit(object);
}

void F_ObjectAdd(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { SetReal(r, Object_Add()); }
void F_ObjectDelete(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t index = I(a, argc, 0);
    // Tested first because the call to Object_Delete yields no result here; once it has run, the
    // answer is 1.
    if (!Object_Exists(index)) {
        SetReal(r, 0.0);
        Runtime_ReportError("Trying to delete non-existing object.");
        return;
    }
    Object_Delete(index);
    SetReal(r, 1.0);
}
// Removes the object's own event; what its ancestors define for that event is inherited again,
// by it and by its descendants.
void F_ObjectEventClear(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CObject* object = Object_Find(I(a, argc, 0));
    if (!object) return;
    int32_t type = I(a, argc, 1), subtype = I(a, argc, 2);
    // Only an event defined by the object itself can be cleared. If it merely inherits the event,
    // nothing changes and the rebuild is skipped.
    if (!Object_GetOwnEvent(object, type, subtype)) return;
    // Events are stored under one key made from type and subtype, so both must be the values the
    // event was added with.
    object->events.Remove(Event_MakeKey(type, subtype));
    Reinherit(object);
}
void F_ObjectEventAdd(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_DebugConsole->Output("object_event_add :: deprecated function\n");
}

// ---- Rooms --------------------------------------------------------------------------------------

CRoom* RoomArg(RValue* a, int argc) { return Room_Get(I(a, argc, 0)); }
RoomView* ViewArg(RValue* a, int argc) {
    CRoom* room = RoomArg(a, argc);
    // The cast turns a negative view number into a very large one, -1 into 4294967295, so the
    // single comparison below rejects both ends of the range.
    uint32_t view = static_cast<uint32_t>(I(a, argc, 1));
    // Null can also come from a valid slot that holds no view. Callers therefore need one test for
    // a missing room, a bad number and an empty slot.
    return room && view < static_cast<uint32_t>(ROOM_VIEW_SLOTS) ? room->views[view] : nullptr;
}

void F_RoomExists(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetReal(r, Room_Exists(I(a, argc, 0)) ? 1.0 : 0.0);
}
void F_RoomGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RValue_SetString(&r, Room_GetName(I(a, argc, 0)));
}
void F_RoomSetWidth(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // Like the other room setters, this changes the room that argument 0 names and does nothing if
    // there is none.
    if (CRoom* room = RoomArg(a, argc)) room->width = I(a, argc, 1);
}
void F_RoomSetHeight(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CRoom* room = RoomArg(a, argc)) room->height = I(a, argc, 1);
}
void F_RoomSetCaption(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // Builds a string of the room's own, so the caption does not depend on the lifetime of the
    // script's argument.
    if (CRoom* room = RoomArg(a, argc)) room->caption = std::string(Arg_GetString(a, 1));
}
void F_RoomSetPersistent(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CRoom* room = RoomArg(a, argc)) room->persistent = Arg_GetBool(a, 1);
}
void F_RoomSetBackgroundColor(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CRoom* room = RoomArg(a, argc)) {
        room->backgroundColour = static_cast<uint32_t>(I(a, argc, 1));
        // Argument 2 decides whether the colour is shown. The colour itself is stored in either
        // case.
        room->showBackgroundColour = Arg_GetBool(a, 2);
    }
}
void F_RoomSetViewport(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RoomView* view = ViewArg(a, argc);
    if (!view) return;
    // Writes visibility and the port rectangle only; the view's camera is left to room_set_camera.
    view->visible = Arg_GetBool(a, 2);
    view->portX = I(a, argc, 3);
    view->portY = I(a, argc, 4);
    view->portWidth = I(a, argc, 5);
    view->portHeight = I(a, argc, 6);
}
void F_RoomGetViewport(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // May be null. The array is made regardless, so a script always gets five values, all 0 for a
    // missing view.
    RoomView* view = ViewArg(a, argc);
    RefDynamicArrayOfRValue* array = Array_Create(&r, 5);
    // The order is visible, x, y, width, height, the same as arguments 2 to 6 of
    // room_set_viewport.
    const double values[5] = {view && view->visible ? 1.0 : 0.0, view ? double(view->portX) : 0.0,
                              view ? double(view->portY) : 0.0, view ? double(view->portWidth) : 0.0,
                              view ? double(view->portHeight) : 0.0};
    for (int32_t i = 0; i < 5; ++i) *array->At(i) = values[i];
}
void F_RoomSetViewEnabled(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CRoom* room = RoomArg(a, argc)) room->viewsEnabled = Arg_GetBool(a, 1);
}
void F_RoomAdd(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { SetReal(r, Room_Add()); }
void F_RoomDuplicate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    int32_t copy = Room_Duplicate(I(a, argc, 0));
    SetReal(r, copy);
    // The result was stored before this lookup, so a failed duplication still returns whatever
    // Room_Duplicate gave.
    CRoom* room = Room_Get(copy);
    if (!room) return;
    // The copy's cameras outlive room visits.
    for (RoomView* view : room->views)
        if (view && view->cameraId != -1)
            if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->m_madeForRoomVisit = false;
}
void F_RoomAssign(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The two indices are passed on in the order the script gave them, and only a failure is
    // reported.
    if (!Room_Assign(I(a, argc, 0), I(a, argc, 1))) Runtime_ReportError("Error assigning a room.");
}
void F_RoomInstanceAdd(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CRoom* room = RoomArg(a, argc);
    // A missing room yields -1, which is wrapped as a reference below just like a real id.
    int32_t id = room ? room->AddInstanceRecord(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), I(a, argc, 3)) : -1;
    // Releases the old value first. The next two lines write the raw fields directly, which would
    // otherwise lose whatever the result was holding.
    RValue_SetUndefined(&r);
    // The id is widened with its sign and combined with fixed high bits. Id 5 becomes
    // 0x7FF8000000000005, while -1 already has all bits set and stays -1.
    r.i64 = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(id)) | 0x7FF8000000000000ull);
    r.kind = KIND_REF;
}
void F_RoomInstanceClear(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    if (CRoom* room = RoomArg(a, argc)) room->ClearInstanceRecords();
}
void F_RoomGetCamera(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    RoomView* view = ViewArg(a, argc);
    // -1 is the answer for a missing view, and also the value the duplicate function treats as a
    // view without a camera.
    SetReal(r, view ? view->cameraId : -1.0);
}
void F_RoomSetCamera(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // The camera id is stored as given, without checking that such a camera exists.
    if (RoomView* view = ViewArg(a, argc)) view->cameraId = I(a, argc, 2);
}

// ---- Tile sets ----------------------------------------------------------------------------------

void F_TilesetGetName(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    // Tile sets are kept as backgrounds, so their indices and names come from there.
    RValue_SetString(&r, Background_GetName(I(a, argc, 0)));
}

uint32_t FrameEntry(const CBackground& set, int32_t tile, int32_t frame) {
    // The table holds one row per tile, with 4 bytes per frame. With 4 frames per tile, frame 1 of
    // tile 2 starts at byte (2 * 4 + 1) * 4 = 36. The tile is widened before multiplying so that a
    // large table does not overflow 32 bits. The caller must ensure that the table exists and that
    // both indices are in range.
    const uint8_t* at = set.frameTable + (static_cast<size_t>(tile) * set.framesPerTile + frame) * 4;
    // Puts the number together from single bytes, lowest first, so it needs neither an aligned
    // address nor a particular byte order of the machine.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void F_TilesetGetInfo(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CBackground* set = Background_Get(I(a, argc, 0));
    // A missing tile set leaves the result untouched, so no struct is created.
    if (!set) return;
    Struct_New(&r);
    VXObjectBase* info = r.obj;
    info->PutInt("width", set->GetWidth());
    info->PutInt("height", set->GetHeight());
    // A set with a texture entry reports that entry's page; one without it falls back to its own
    // texture id.
    info->PutInt("texture", set->entry ? set->entry->texturePage : set->textureId);
    info->PutInt("tile_width", set->tileWidth);
    info->PutInt("tile_height", set->tileHeight);
    info->PutInt("tile_horizontal_separator", set->borderX);
    info->PutInt("tile_vertical_separator", set->borderY);
    info->PutInt("tile_columns", set->tileColumns);
    info->PutInt("tile_count", set->tileCount);
    info->PutInt("frame_count", set->framesPerTile);
    // The stored length is divided by 1000 to give milliseconds: 40000 is reported as 40.
    info->PutReal("frame_length_ms", static_cast<double>(set->frameLength) / 1000.0);

    RValue frames;
    Struct_New(&frames);
    // Without a frame table the loop does not run at all, and the script still gets a frames
    // struct, an empty one.
    for (int32_t tile = 0; set->frameTable && tile < set->tileCount; ++tile) {
        // A row ends at its first 0; a row that only names the tile itself does not animate.
        std::vector<uint32_t> row;
        for (int32_t f = 0; f < set->framesPerTile; ++f) {
            uint32_t entry = FrameEntry(*set, tile, f);
            // With four frames, a row of 7, 8, 9, 0 gives the list 7, 8, 9. A row that starts with
            // 0 stays empty and is skipped below.
            if (entry == 0) break;
            row.push_back(entry);
        }
        if (row.empty() ||
            std::all_of(row.begin(), row.end(), [tile](uint32_t e) { return e == static_cast<uint32_t>(tile); }))
            continue;
        RValue list;
        // The array has the length of the trimmed row, which may be less than frame_count.
        RefDynamicArrayOfRValue* array = Array_Create(&list, static_cast<int32_t>(row.size()));
        for (size_t i = 0; i < row.size(); ++i) *array->At(static_cast<int32_t>(i)) = static_cast<double>(row[i]);
        // The key is the tile number as text, so a script looks up tile 7 under "7". Tiles that do
        // not animate have no key.
        frames.obj->PutValue(std::to_string(tile).c_str(), list);
    }
    // Added last, once the struct holds all its lists.
    info->PutValue("frames", frames);
}

// A table of its own because tile sets are registered by a separate call.
const BuiltinDef kTilesets[] = {
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_info", F_TilesetGetInfo, 1},
};

const BuiltinDef kFontQueries[] = {
    {"font_exists", F_FontExists, 1},       {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontname, 1}, {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},  {"font_get_last", F_FontGetLast, 1},
};

// The first argument count must cover the arguments the functions read without a check: 4 for
// adding and 5 for replacing.
const BuiltinDef kFontSprites[] = {
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};

// The two execute rows hold -1 where others hold a fixed count, since both functions take a
// varying number of arguments and go by argc.
const BuiltinDef kScripts[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
};

// Both spellings of the background colour setter lead to the same function.
const BuiltinDef kTimelinesAndObjects[] = {
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_background_color", F_RoomSetBackgroundColor, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColor, 3},
};

// Kept apart from the other room functions because these are entered only for games in the new
// format, as are the camera functions below.
const BuiltinDef kRoomViewports[] = {
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
};
const BuiltinDef kRooms[] = {
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
};
const BuiltinDef kRoomCameras[] = {
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
};

// Takes the number of rows from the array type, so the count follows the table. Passing a pointer
// instead of an array would not compile.
template <size_t N>
void Add(const BuiltinDef (&defs)[N]) {
    Function_AddGroup(defs, static_cast<int32_t>(N));
}

}  // namespace

void ResourceFontQuery_Register() { Add(kFontQueries); }

void ResourceTileset_Register() { Add(kTilesets); }

// Enters the groups one after another, with the path functions between scripts and timelines.
// Built-ins can be called by number, so take care before changing the sequence.
void ResourceWorld_Register() {
    Add(kFontSprites);
    Add(kScripts);
    Path_Register();
    Add(kTimelinesAndObjects);
    // The flag must have its final value before this runs. It is read here once for the viewports
    // and again below for the cameras, and a later change would not add or remove these functions.
    if (g_NewFormatGame) Add(kRoomViewports);
    Add(kRooms);
    if (g_NewFormatGame) Add(kRoomCameras);
}
