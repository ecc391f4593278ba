// Bindings in the running library: the makers, the labels, the text form, export and import,
// the tests for a binding and its source, the gamepad a binding is tied to, and the default verb
// configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "input/binding_test_support.h"
#include "input/input_harness.h"
#include "runtime/zsc.h"
#include "tools/assets/asset_table.h"

namespace {

using inputtest::CallMethod;
using inputtest::InputHarness;
using inputtest::Json;
using inputtest::LibraryError;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Fixture with one harness per test. GoogleTest builds a new fixture object for each TEST_F, so
// slots, sources and flags that a test writes through `h` are set up again for the next one. The
// helpers turn values into text, so a whole binding can be compared with one expected string.
class InputBindings : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on with a game
        // that did not start.
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        // Takes away the lines printed during start-up. The tests compare the debug lines exactly
        // or expect none at all, so a line left over from the start would fail them.
        h.TakeDebugLines();
    }
    // Hides the free function of the same name and supplies the harness, which is why
    // `inputtest::Text` is not among the using declarations above.
    std::string Text(const RValue& v) { return inputtest::Text(h, v); }
    std::string Member(const RValue& s, const char* name) { return Text(h.Member(s, name)); }
    // The members of a struct in the order given, and the number it has: "a=1,b=x|2".
    std::string Fields(const RValue& s, std::initializer_list<const char*> names) {
        // The count after the bar covers members that are not in the list. If a struct gains a
        // member, "a=1,b=x|2" becomes "a=1,b=x|3", and the comparison fails although the listed
        // members still match.
        std::string out;
        for (const char* name : names) out += std::string(out.empty() ? "" : ",") + name + "=" + Member(s, name);
        return out + "|" + Text(h.CallBuiltin("variable_struct_names_count", {s}));
    }
    // type, value, axis_negative and label of a binding, as one line.
    std::string Describe(const RValue& b) {
        // The label is read as stored in the binding and not worked out from its type and value. A
        // label set by hand therefore shows up here, as in "key|81|undefined|custom". An unset
        // member reads "undefined", and true reads "1".
        return Member(b, "type") + "|" + Member(b, "value") + "|" + Member(b, "axis_negative") + "|" +
               Member(b, "__label");
    }
    InputHarness h;
};

// Each maker runs twice with the same arguments. Both results must read the same but be separate
// objects, since a shared binding would let a change to one verb's binding reach another.
TEST_F(InputBindings, MakersMakeNewBindingsOfTheirKind) {
    struct Case {
        const char* maker;
        std::vector<RValue> args;
        // A text that ends in '|' leaves the label open, and the loop fills it in from the
        // library's own key name. Such a row needs at least one argument, because the lookup uses
        // the first.
        const char* described;
    };
    // The first three rows describe one key: "w", the code 87 and "west" all give 87 with the
    // label W. A text thus counts by its first character, in upper case. In the axis rows a
    // direction that is left out stays undefined, while true is stored and reads "1".
    const Case cases[] = {
        {"input_binding_key", {str("w")}, "key|87|undefined|W"},
        {"input_binding_key", {RValue(87)}, "key|87|undefined|W"},
        {"input_binding_key", {str("west")}, "key|87|undefined|W"},
        {"input_binding_key", {RValue(188)}, "key|188|undefined|"},  // no adjustment on this platform
        {"input_binding_gamepad_button", {RValue(32891)}, "gamepad button|32891|undefined|gamepad touchpad click"},
        {"input_binding_gamepad_button", {RValue(32777)}, "gamepad button|32777|undefined|gamepad select"},
        {"input_binding_gamepad_axis", {RValue(32785)}, "gamepad axis|32785|undefined|gamepad thumbstick l right"},
        {"input_binding_gamepad_axis", {RValue(32786), RValue(true)}, "gamepad axis|32786|1|gamepad thumbstick l up"},
        {"input_binding_mouse_button", {RValue(1)}, "mouse button|1|undefined|mouse button left"},
        {"input_binding_mouse_wheel_up", {}, "mouse wheel up|undefined|undefined|mouse wheel up"},
        {"input_binding_mouse_wheel_down", {}, "mouse wheel down|undefined|undefined|mouse wheel down"},
        {"input_binding_virtual_button", {}, "virtual button|undefined|undefined|virtual button"},
        {"input_binding_empty", {}, "undefined|undefined|undefined|empty binding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maker) + " " + (c.args.empty() ? "" : Text(c.args[0])));
        RValue a, b;
        // The arguments are passed as a braced list, whose length is fixed when compiling, so each
        // argument count has its own branch. The default branch passes two; a row with three would
        // need a branch of its own.
        switch (c.args.size()) {
            case 0:
                a = h.CallScript(c.maker);
                b = h.CallScript(c.maker);
                break;
            case 1:
                a = h.CallScript(c.maker, {c.args[0]});
                b = h.CallScript(c.maker, {c.args[0]});
                break;
            default:
                a = h.CallScript(c.maker, {c.args[0], c.args[1]});
                b = h.CallScript(c.maker, {c.args[0], c.args[1]});
                break;
        }
        // Stops the test before AsObject() and the member reads below if the maker returned
        // something other than a struct.
        ASSERT_EQ(a.Kind(), KIND_OBJECT);
        std::string described = c.described;
        // For the key code 188 the described text is "key|188|undefined|", and the name the
        // library gives that key is added to it. The row thus checks that the code is unchanged
        // and that label and name lookup agree, without fixing the name itself.
        if (described.back() == '|') described += Text(h.CallScript("__input_key_get_name", {c.args[0]}));
        EXPECT_EQ(Describe(a), described);
        EXPECT_EQ(Describe(b), described);
        EXPECT_NE(a.AsObject(), b.AsObject());
    }
    std::string error;
    h.CallScript("input_binding_mouse_button", {RValue(0)}, &error);
    EXPECT_EQ(error, LibraryError("Cannot use mb_none as a mouse button binding\nInstead please use mb_any and then "
                                  "invert the result"));
    // Covers all calls above: neither the makers nor the refused mouse button may print a line.
    EXPECT_TRUE(h.TakeDebugLines().empty());
}

// A game whose global scripts never start the library: the first maker called starts it.
TEST(InputBindingMakers, EachMakerStartsTheLibraryFirst) {
    // The table is a local copy, so the changes below reach just the game file written by this
    // test.
    assets::AssetTable table = assets::BuildAssetTable();
    for (assets::ScriptRow& s : table.scripts)
        if (s.name == "__input_system" || s.name == "__input_config_icons") s.globalScript = false;
    // Nor does any instance: the game's controls object reads verbs from its Create.
    for (assets::RoomRow& r : table.rooms)
        std::erase_if(r.instances, [](const assets::RoomInstanceRow& i) { return i.object == "obj_controls"; });
    // The random number in the name keeps test runs that share the temporary directory from
    // writing to the same file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("input_makers_start_" + std::to_string(std::random_device{}()) + ".win"))
                                 .string();
    std::string error;
    ASSERT_TRUE(assets::BuildStandInGame(table).WriteFile(path, &error)) << error;
    const char* makers[] = {"input_binding_key",          "input_binding_mouse_button",   "input_binding_mouse_wheel_up",
                            "input_binding_mouse_wheel_down", "input_binding_gamepad_button", "input_binding_gamepad_axis",
                            "input_binding_empty",        "input_binding_virtual_button"};
    // Each maker gets a harness of its own. In a shared one, the first maker would have started
    // the library, and the others would pass without showing that they can start it too.
    for (const char* maker : makers) {
        SCOPED_TRACE(maker);
        InputHarness h(path);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.TakeDebugLines();
        // The same argument goes to all makers, including those whose other calls in this file
        // pass none. The value 1 suits the mouse button maker, which refuses 0.
        const RValue binding = h.CallScript(maker, {RValue(1)});
        const std::vector<std::string> lines = h.TakeDebugLines();
        ASSERT_FALSE(lines.empty());
        // `rfind` with position 0 matches just at the beginning of the line, so this is a prefix
        // test. The welcome must be the first line, which shows that the start came before
        // anything else the maker printed.
        EXPECT_EQ(lines.front().rfind("Rozoz: Welcome to Rozoz", 0), 0u) << lines.front();
        EXPECT_TRUE(static_cast<bool>(h.CallScript("input_value_is_binding", {binding})));
        // Starting again by hand must do nothing. The array length on the next line backs this up:
        // a second start that ran in full could add another background button, and the length
        // would no longer be 1.
        EXPECT_EQ(h.CallScript("__input_initialize").Kind(), KIND_UNDEFINED);
        EXPECT_EQ(static_cast<int>(h.CallBuiltin("array_length", {h.Field("__virtual_array")})), 1);
    }
    // Each harness lives for one pass of the loop, so none still has the file open here.
    std::filesystem::remove(path);
}

// Calls the label function with loose type, value and direction values instead of a binding, so it
// can also be given combinations the makers would not produce.
TEST_F(InputBindings, LabelsNameTheInputWithoutDevice) {
    struct Case {
        RValue type, value, negative;
        const char* label;
    };
    const RValue none = undefined();
    // The direction matters for the thumbstick axes: 32786 reads "up" with true and "down" with
    // false, and the number 1 works like true. Axis 32769 has no direction and takes the name of
    // the button with that code. The wheel rows ignore the value, even 99. Types are matched
    // exactly, so "Key" is unknown while "key" is not, and a value of an unknown type gives a
    // fixed text and no error.
    const Case cases[] = {
        {str("key"), RValue(32), none, "space"},
        {str("key"), RValue(65), none, "A"},
        {str("gamepad axis"), RValue(32785), RValue(true), "gamepad thumbstick l left"},
        {str("gamepad axis"), RValue(32786), RValue(false), "gamepad thumbstick l down"},
        {str("gamepad axis"), RValue(32786), RValue(true), "gamepad thumbstick l up"},
        {str("gamepad axis"), RValue(32788), RValue(1), "gamepad thumbstick r up"},
        {str("gamepad axis"), RValue(32769), none, "gamepad face south"},
        {str("gamepad button"), RValue(32785), none, "gamepad thumbstick l right"},
        {str("gamepad button"), RValue(32775), none, "gamepad trigger l"},
        {str("gamepad button"), RValue(32776), none, "gamepad trigger r"},
        {str("gamepad button"), RValue(32777), none, "gamepad select"},
        {str("gamepad button"), RValue(32891), none, "gamepad touchpad click"},
        {str("gamepad button"), RValue(32895), none, "gamepad paddle 4"},
        {str("gamepad button"), RValue(32790), none, "gamepad input unknown"},
        {str("gamepad button"), RValue(int64_t{32769}), none, "gamepad face south"},
        {str("mouse button"), RValue(1), none, "mouse button left"},
        {str("mouse button"), RValue(5), none, "mouse button forward"},
        {str("mouse button"), RValue(0), none, "mouse button unknown"},
        {str("mouse button"), RValue(6), none, "mouse button unknown"},
        {str("mouse wheel down"), RValue(99), none, "mouse wheel down"},
        {str("mouse wheel up"), none, none, "mouse wheel up"},
        {str("virtual button"), none, none, "virtual button"},
        {str("Key"), RValue(65), none, "binding unknown"},
        {none, RValue(65), none, "binding unknown"},
        {str("touch"), RValue(1), none, "binding unknown"},
        {RValue(1), RValue(1), none, "binding unknown"},
    };
    for (const Case& c : cases) {
        // Built before the call so that a failing row can be told from the others, as the table
        // has no names for its rows.
        const std::string what = Text(c.type) + " " + Text(c.value) + " " + Text(c.negative);
        EXPECT_EQ(Text(h.CallScript("__input_binding_get_label", {c.type, c.value, c.negative})), c.label) << what;
    }
}

TEST_F(InputBindings, TextFormShowsLabelGamepadAndThresholds) {
    struct Case {
        RValue index, description, minimum, maximum;
        const char* text;
    };
    const RValue none = undefined();
    // One bound is enough for the threshold part to appear: with just a maximum of 0.9 it reads
    // "undefined->0.90". Fractions print with two decimals and whole numbers with none, so 0.25
    // and 1 give "0.25->1". The gamepad part likewise appears with an index, a description or
    // both, and just the description is quoted.
    const Case cases[] = {
        {none, none, none, none, "empty binding"},
        {none, none, none, RValue(0.9), "empty binding, threshold=undefined->0.90"},
        {none, none, RValue(0.25), RValue(1), "empty binding, threshold=0.25->1"},
        {RValue(1), none, none, none, "empty binding, gamepad=1"},
        {RValue(1), str("Pad"), RValue(0.2), RValue(0.8), "empty binding, gamepad=1 \"Pad\", threshold=0.20->0.80"},
        {none, str("Pad"), none, none, "empty binding, gamepad=\"Pad\""},
    };
    for (const Case& c : cases) {
        // A new binding for each row, so that no index, description or threshold is carried over
        // from the row before.
        const RValue b = h.CallScript("input_binding_empty");
        Set(h, b, "__gamepad_index", c.index);
        Set(h, b, "__gamepad_description", c.description);
        CallMethod(h, b, "__threshold_set", {c.minimum, c.maximum});
        EXPECT_EQ(Text(b), c.text);
        // The runtime's `string` and a direct call of the method must agree, so both ways of
        // printing a binding give the same text.
        EXPECT_EQ(Text(CallMethod(h, b, "toString")), c.text);
    }
}

TEST_F(InputBindings, EmptyBindingAndDuplicates) {
    const RValue empty = h.CallScript("input_binding_empty");
    EXPECT_EQ(Text(CallMethod(h, empty, "__export")), "{  }");
    // The two source methods differ on a binding without a type. Both return undefined, but
    // `__get_source_type` is silent while `__source_type_get` prints a warning. The lines are
    // therefore taken between the two calls, which shows which of them printed.
    EXPECT_EQ(CallMethod(h, empty, "__get_source_type").Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(h.TakeDebugLines().empty());
    EXPECT_EQ(CallMethod(h, empty, "__source_type_get").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(h.TakeDebugLines(), (std::vector<std::string>{"Rozoz: Warning! Binding type has not been defined"}));

    const RValue key = h.CallScript("input_binding_key", {str("q")});
    // The label and thresholds are changed from what the maker gave, so that a copy made anew from
    // type and value alone would be noticed.
    CallMethod(h, key, "__set_label", {str("custom")});
    CallMethod(h, key, "__threshold_set", {RValue(0.1), RValue(0.7)});
    const RValue copy = CallMethod(h, key, "__duplicate");
    ASSERT_NE(copy.AsObject(), key.AsObject());
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_value_is_binding", {copy})));
    EXPECT_EQ(Text(copy), "custom, threshold=0.10->0.70");
    // The setter replaces type and label and leaves the other members alone. The old value 81
    // therefore stays and is exported too, which gives the four members counted below; the
    // undefined `axis_negative` is left out of the export.
    CallMethod(h, copy, "__set_mouse_wheel_up");
    EXPECT_EQ(Describe(copy), "mouse wheel up|81|undefined|mouse wheel up");  // the key code stays
    // The original keeps its type and label after the copy was changed, so the two share no state
    // here.
    EXPECT_EQ(Describe(key), "key|81|undefined|custom");
    EXPECT_EQ(Fields(CallMethod(h, copy, "__export"), {"type", "value", "threshold_min", "threshold_max"}),
              "type=mouse wheel up,value=81,threshold_min=0.10,threshold_max=0.70|4");
}

TEST_F(InputBindings, ExportThenImportRestoresTheBinding) {
    const RValue axis = h.CallScript("input_binding_gamepad_axis", {RValue(32786), RValue(true)});
    CallMethod(h, axis, "__threshold_set", {RValue(0.2), RValue(0.8)});
    Set(h, axis, "__gamepad_description", str("Pad X"));
    // The count of six in the exported text shows that this label is not part of the record. The
    // import below must therefore make a label from type, value and direction, and not bring this
    // one back.
    CallMethod(h, axis, "__set_label", {str("from a scan")});
    const RValue record = CallMethod(h, axis, "__export");
    const auto exported = [&](const RValue& r) {
        return Fields(r, {"type", "value", "axis_negative", "gamepad_description", "threshold_min", "threshold_max"});
    };
    EXPECT_EQ(exported(record), "type=gamepad axis,value=32786,axis_negative=1,gamepad_description=Pad "
                                "X,threshold_min=0.20,threshold_max=0.80|6");

    // Starts from an empty binding, so each value compared afterwards has to come from the record.
    const RValue back = h.CallScript("input_binding_empty");
    EXPECT_EQ(CallMethod(h, back, "__import", {record}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Describe(back), "gamepad axis|32786|1|gamepad thumbstick l up");  // the label is made again
    EXPECT_EQ(exported(CallMethod(h, back, "__export")), exported(record));
    EXPECT_EQ(h.Member(back, "__gamepad_index").Kind(), KIND_UNDEFINED);  // no gamepad reported "Pad X"
    EXPECT_TRUE(h.TakeDebugLines().empty());
}

// Each row imports into a binding that already holds the key "A". This shows both that good data
// replaces the old content and that refused data leaves it as it was.
TEST_F(InputBindings, ImportChecksItsDataAndUpdatesLegacyConstants) {
    struct Case {
        const char* data;  // JSON, or a number
        // Null means the description is not compared. Rows that expect an error use it, since
        // those compare with the state before the import, and so does the key row, whose value is
        // checked after the loop.
        const char* described;
        const char* trace;  // "" for none
        const char* error;  // "" for none; the binding then stays as it was
    };
    // Legacy gamepad codes move up by 100: 32789 becomes 32889 and 32795 becomes 32895, while
    // 32796 is past the range and stays. What a record must hold depends on its type: a key needs
    // a value and an axis also a direction, but the wheel and the virtual button need neither. An
    // empty struct and a plain number both clear the binding, and just the number brings a
    // warning.
    const Case cases[] = {
        {R"({"type":"gamepad button","value":32790})", "gamepad button|32890|undefined|gamepad misc 1",
         "Rozoz: Warning! Legacy gamepad constant found, updating value (= 32890)", ""},
        {R"({"type":"gamepad axis","value":32795,"axis_negative":false})", "gamepad axis|32895|0|gamepad paddle 4",
         "Rozoz: Warning! Legacy gamepad constant found, updating value (= 32895)", ""},
        {R"({"type":"gamepad button","value":32789})", "gamepad button|32889|undefined|gamepad guide",
         "Rozoz: Warning! Legacy gamepad constant found, updating value (= 32889)", ""},
        {R"({"type":"gamepad button","value":32796})", "gamepad button|32796|undefined|gamepad input unknown", "", ""},
        {R"({"type":"key","value":32790})", nullptr, "", ""},
        {R"({"type":"mouse wheel down"})", "mouse wheel down|undefined|undefined|mouse wheel down", "", ""},
        {R"({"type":"virtual button"})", "virtual button|undefined|undefined|virtual button", "", ""},
        {"{}", "undefined|undefined|undefined|empty binding", "", ""},
        {"5", "undefined|undefined|undefined|empty binding",
         "Rozoz: Warning! Could not import binding, clearing this binding (typeof=number)", ""},
        {R"({"type":"key"})", nullptr, "", "Binding \"value\" not found; binding is corrupted"},
        {R"({"value":65})", nullptr, "", "Binding \"type\" not found; binding is corrupted"},
        {R"({"type":"gamepad axis","value":32785})", nullptr, "",
         "Binding \"axis_negative\" not found; binding is corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const RValue b = h.CallScript("input_binding_key", {str("A")});
        // Joins the export with the description because the export lacks the label. Together they
        // would show a half-done import, such as a new type beside the old value.
        const std::string before = Text(h.CallBuiltin("json_stringify", {CallMethod(h, b, "__export")})) + Describe(b);
        // The first character decides the form: text with a brace is parsed as JSON, and "5"
        // becomes a plain number, which tests data that is not a struct.
        const RValue data = c.data[0] == '{' ? Json(h, c.data) : RValue(std::stod(c.data));
        std::string error;
        CallMethod(h, b, "__import", {data}, &error);
        const std::vector<std::string> lines = h.TakeDebugLines();
        // An empty text in `error` means the import must succeed. Otherwise the message must match
        // and the binding must be unchanged, so the checks on the data have to come before the
        // first write.
        if (*c.error) {
            EXPECT_EQ(error, LibraryError(c.error));
            EXPECT_EQ(Text(h.CallBuiltin("json_stringify", {CallMethod(h, b, "__export")})) + Describe(b), before);
        } else {
            EXPECT_EQ(error, "");
            if (c.described) {
                EXPECT_EQ(Describe(b), c.described);
            }
        }
        // Compares the whole list, so an extra line fails the row just as a missing one does.
        EXPECT_EQ(lines, *c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    }
    // A key code that happens to be a legacy gamepad code stays.
    const RValue key = h.CallScript("input_binding_empty");
    CallMethod(h, key, "__import", {Json(h, R"({"type":"key","value":32790})")});
    EXPECT_EQ(Member(key, "value"), "32790");
}

TEST_F(InputBindings, BindingTestAndSourceOfABinding) {
    // The order matters: `expected` and `kinds` below are read with the same index as this list.
    const std::vector<RValue> bindings = {
        h.CallScript("input_binding_key", {str("a")}),         h.CallScript("input_binding_mouse_button", {RValue(2)}),
        h.CallScript("input_binding_mouse_wheel_up"),          h.CallScript("input_binding_mouse_wheel_down"),
        h.CallScript("input_binding_gamepad_button", {RValue(32769)}),
        h.CallScript("input_binding_gamepad_axis", {RValue(32785), RValue(false)}),
        h.CallScript("input_binding_empty"),                   h.CallScript("input_binding_virtual_button"),
    };
    // Values that come close to a binding without being one: an empty struct, a struct from
    // another constructor, a number, the constructor's name as text, and undefined.
    const std::vector<RValue> others = {zsc::NewStruct(), h.CallScript("input_virtual_create"), RValue(5),
                                        str("__input_class_binding"), undefined()};
    const RValue state = h.State();
    // The flag in the global state selects how the library recognises a binding, and both ways
    // must give the same answers.
    for (bool byConstructor : {true, false}) {
        SCOPED_TRACE(byConstructor ? "is_instanceof" : "instanceof");
        Set(h, state, "__use_is_instanceof", RValue(byConstructor));
        for (const RValue& b : bindings) {
            const RValue is = h.CallScript("input_value_is_binding", {b});
            EXPECT_EQ(is.Kind(), KIND_BOOL);
            EXPECT_TRUE(static_cast<bool>(is)) << Text(b);
        }
        for (const RValue& o : others)
            EXPECT_FALSE(static_cast<bool>(h.CallScript("input_value_is_binding", {o}))) << Text(o);
    }
    // The last pass of the loop left the flag false, so it is turned on again for the rest of the
    // test.
    Set(h, state, "__use_is_instanceof", RValue(true));

    // Sources: the global state's source structs, the gamepad sources as their whole array.
    Set(h, state, "__source_keyboard", zsc::NewStruct());
    // Keyboard and mouse share one struct here, so comparing the source objects cannot tell the
    // two apart. The kind numbers checked in the loop do, with 0 for the key and 1 for the mouse
    // bindings.
    Set(h, state, "__source_mouse", h.Field("__source_keyboard"));
    Set(h, state, "__source_touch", zsc::NewStruct());
    Set(h, state, "__source_gamepad", zsc::NewArray({zsc::NewStruct(), zsc::NewStruct()}));
    // Null stands for the empty binding, which has no source. Its -1 in `kinds` just fills the
    // place and is never compared, because the loop moves on before that check.
    const char* expected[] = {"__source_keyboard", "__source_mouse", "__source_mouse", "__source_mouse",
                              "__source_gamepad", "__source_gamepad", nullptr, "__source_touch"};
    const double kinds[] = {0, 1, 1, 1, 2, 2, -1, 3};
    h.TakeDebugLines();
    for (size_t i = 0; i < bindings.size(); ++i) {
        SCOPED_TRACE(Text(bindings[i]));
        const RValue source = h.CallScript("input_binding_get_source_type", {bindings[i]});
        const RValue kind = CallMethod(h, bindings[i], "__get_source_type");
        if (!expected[i]) {
            EXPECT_EQ(source.Kind(), KIND_UNDEFINED);
            EXPECT_EQ(kind.Kind(), KIND_UNDEFINED);
            continue;
        }
        // Compares identity, not content: the function must return the very struct held in the
        // global state, and for gamepads the whole array instead of one entry.
        EXPECT_EQ(source.AsObject(), h.Field(expected[i]).AsObject());
        EXPECT_EQ(kind.Kind(), KIND_INT64);
        EXPECT_EQ(static_cast<double>(kind), kinds[i]);
    }
    // One warning for the whole loop, caused by the empty binding. The loop calls two functions on
    // it, and `__get_source_type` is silent in that case, as the test of the empty binding shows.
    EXPECT_EQ(h.TakeDebugLines(), (std::vector<std::string>{"Rozoz: Warning! Binding type has not been defined"}));
    // A value that is no binding also gives undefined, but without the warning.
    EXPECT_EQ(h.CallScript("input_binding_get_source_type", {RValue(5)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(h.CallScript("input_binding_get_source_type", {zsc::NewStruct()}).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(h.TakeDebugLines().empty());
}

TEST_F(InputBindings, ATypeOutsideTheKindsIsRefused) {
    for (const RValue& type : {str("Key"), str("touch"), RValue(3)}) {
        const RValue b = h.CallScript("input_binding_key", {str("a")});
        // Written straight into the member, which gets a type past the makers. "Key" differs from
        // a real type by its capital letter alone.
        Set(h, b, "type", type);
        std::string error;
        CallMethod(h, b, "__source_type_get", {}, &error);
        EXPECT_EQ(error, LibraryError("Unhandled binding type \"" + Text(type) + "\""));
        // CallMethod writes the text just when the call raises. Without the clearing, a second
        // call that raised nothing would leave the first message in place and confuse the failure
        // report.
        error.clear();
        CallMethod(h, b, "__get_source_type", {}, &error);
        EXPECT_EQ(error, LibraryError("Binding type \"" + Text(type) + "\" not recognised"));
    }
    // The setters store what they are given.
    const RValue b = h.CallScript("input_binding_empty");
    // Type and range are not checked when storing, so the label falls back to "unknown" for values
    // it has no name for. The mouse setter also leaves `axis_negative` alone, which is why "y" is
    // still there afterwards.
    CallMethod(h, b, "__set_gamepad_axis", {str("x"), str("y")});
    EXPECT_EQ(Describe(b), "gamepad axis|x|y|gamepad input unknown");
    CallMethod(h, b, "__set_mouse_button", {str("left")});
    EXPECT_EQ(Describe(b), "mouse button|left|y|mouse button unknown");
    CallMethod(h, b, "__threshold_set", {str("lo"), RValue(true)});
    EXPECT_EQ(Fields(CallMethod(h, b, "__threshold_get"), {"mini", "maxi"}), "mini=lo,maxi=1|2");
}

// Gamepad slots: a stand-in gamepad struct in the library's array for the slot of an attached
// virtual pad.
TEST_F(InputBindings, GamepadSlotsAndTyingABindingToAGamepad) {
    const int32_t pad = h.AttachPad("Stand-in pad");
    ASSERT_GE(pad, 0);
    h.Step();
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(0)})));
    // The writes through this value have to reach the library's own array. Slot 0 turns from not
    // connected to connected below just because they do.
    const RValue gamepads = h.Field("__gamepads");
    const std::string description = h.CallBuiltin("gamepad_get_description", {RValue(0)}).AsCStringOrEmpty();

    // Without a gamepad struct in the slot the slot counts as empty.
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_gamepad_is_connected", {RValue(0)})));
    h.CallBuiltin("array_set", {gamepads, RValue(0), zsc::NewStruct()});
    // Slot 1 gets a struct but has no device. With slot 0 before and after its struct, this shows
    // that a slot counts as connected when it has both.
    h.CallBuiltin("array_set", {gamepads, RValue(1), zsc::NewStruct()});
    struct Case {
        RValue slot;
        bool connected;
    };
    // A fraction is accepted, and 0.5 counts as slot 0. Slots outside the array, undefined, text
    // and NaN give false and raise no error; the text "0" is not turned into a number.
    const Case cases[] = {{RValue(0), true},         {RValue(0.5), true},      {RValue(1), false},  // no device
                          {RValue(2), false},        {RValue(-1), false},      {RValue(12), false},
                          {undefined(), false},      {str("0"), false},        {RValue(std::nan("")), false}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<bool>(h.CallScript("input_gamepad_is_connected", {c.slot})), c.connected) << Text(c.slot);

    const RValue b = h.CallScript("input_binding_gamepad_button", {RValue(32769)});
    // Slot 1 is not connected, so the call leaves the binding untied and the text has no gamepad
    // part. With slot 0 the binding takes both index and description, and the call returns the
    // binding itself.
    CallMethod(h, b, "__gamepad_set", {RValue(1)});
    EXPECT_EQ(Text(b), "gamepad face south");
    EXPECT_EQ(CallMethod(h, b, "__gamepad_set", {RValue(0)}).AsObject(), b.AsObject());
    EXPECT_EQ(Text(b), "gamepad face south, gamepad=0 \"" + description + "\"");
    EXPECT_EQ(Text(CallMethod(h, b, "__gamepad_get")), "0");
    CallMethod(h, b, "__gamepad_set", {RValue(1)});  // nothing connected there: unchanged
    EXPECT_EQ(Text(CallMethod(h, b, "__gamepad_get")), "0");

    // An import finds the slot whose gamepad reported the description: the first match upward.
    Set(h, h.CallBuiltin("array_get", {gamepads, RValue(1)}), "description", str("Pad two"));
    h.CallBuiltin("array_set", {gamepads, RValue(2), Json(h, R"({"description":"Pad two"})")});
    // Empties the first slot, so the search has to step over an entry that is not a struct. Slots
    // 1 and 2 both hold "Pad two", and the import must settle on 1.
    h.CallBuiltin("array_set", {gamepads, RValue(0), undefined()});
    const RValue imported = h.CallScript("input_binding_empty");
    CallMethod(h, imported, "__import",
               {Json(h, R"({"type":"gamepad button","value":32770,"gamepad_description":"Pad two"})")});
    EXPECT_EQ(Text(imported), "gamepad face east, gamepad=1 \"Pad two\"");
    // An index set by hand shows what an import without a match does: the description becomes "Pad
    // nine", but the index stays 7 and is not cleared.
    Set(h, imported, "__gamepad_index", RValue(7));
    CallMethod(h, imported, "__import",
               {Json(h, R"({"type":"gamepad button","value":32770,"gamepad_description":"Pad nine"})")});
    EXPECT_EQ(Text(imported), "gamepad face east, gamepad=7 \"Pad nine\"");  // no match: kept
}

TEST_F(InputBindings, DefaultVerbConfiguration) {
    // Called twice because the result has to be built anew each time. The loop checks both, and
    // the end of the test checks that they do not share a binding.
    const RValue first = h.CallScript("__input_config_verbs");
    const RValue second = h.CallScript("__input_config_verbs");
    ASSERT_NE(first.AsObject(), second.AsObject());
    EXPECT_EQ(static_cast<int>(h.CallBuiltin("variable_struct_names_count", {first})), 3);

    struct Verb {
        const char* profile;
        const char* verb;
        std::vector<const char*> bindings;  // a single binding is not an array
        bool array;
    };
    // Nine rows for each of the two profiles, which together with the member count of 9 below
    // shows that the profiles hold no further verbs. Directions have two bindings in a fixed
    // order, with the arrow key or thumbstick first.
    const Verb verbs[] = {
        {"keyboard_and_mouse", "up", {"key|38|undefined|arrow up", "key|87|undefined|W"}, true},
        {"keyboard_and_mouse", "down", {"key|40|undefined|arrow down", "key|83|undefined|S"}, true},
        {"keyboard_and_mouse", "left", {"key|37|undefined|arrow left", "key|65|undefined|A"}, true},
        {"keyboard_and_mouse", "right", {"key|39|undefined|arrow right", "key|68|undefined|D"}, true},
        {"keyboard_and_mouse", "jump", {"key|90|undefined|Z"}, false},
        {"keyboard_and_mouse", "attack", {"key|88|undefined|X"}, false},
        {"keyboard_and_mouse", "menu", {"key|67|undefined|C"}, false},
        {"keyboard_and_mouse", "use", {"key|86|undefined|V"}, false},
        {"keyboard_and_mouse", "hint", {"key|32|undefined|space"}, false},
        {"gamepad", "up", {"gamepad axis|32786|1|gamepad thumbstick l up", "gamepad button|32781|undefined|gamepad dpad up"}, true},
        {"gamepad", "down", {"gamepad axis|32786|0|gamepad thumbstick l down", "gamepad button|32782|undefined|gamepad dpad down"}, true},
        {"gamepad", "left", {"gamepad axis|32785|1|gamepad thumbstick l left", "gamepad button|32783|undefined|gamepad dpad left"}, true},
        {"gamepad", "right", {"gamepad axis|32785|0|gamepad thumbstick l right", "gamepad button|32784|undefined|gamepad dpad right"}, true},
        {"gamepad", "jump", {"gamepad button|32769|undefined|gamepad face south"}, false},
        {"gamepad", "attack", {"gamepad button|32771|undefined|gamepad face west"}, false},
        {"gamepad", "menu", {"gamepad button|32772|undefined|gamepad face north"}, false},
        {"gamepad", "use", {"gamepad button|32770|undefined|gamepad face east"}, false},
        {"gamepad", "hint", {"gamepad button|32777|undefined|gamepad select"}, false},
    };
    for (const RValue& config : {first, second}) {
        for (const Verb& v : verbs) {
            SCOPED_TRACE(std::string(v.profile) + "." + v.verb);
            const RValue value = h.Member(h.Member(config, v.profile), v.verb);
            // A verb with one binding holds the binding itself and not an array of one, so code
            // that reads the configuration has to handle both forms.
            if (!v.array) {
                ASSERT_EQ(value.Kind(), KIND_OBJECT);
                EXPECT_EQ(Describe(value), v.bindings[0]);
                continue;
            }
            ASSERT_EQ(value.Kind(), KIND_ARRAY);
            ASSERT_EQ(static_cast<int>(h.CallBuiltin("array_length", {value})), 2);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(Describe(h.CallBuiltin("array_get", {value, RValue(i)})), v.bindings[i]);
        }
        for (const char* profile : {"keyboard_and_mouse", "gamepad", "touch"})
            EXPECT_EQ(static_cast<int>(h.CallBuiltin("variable_struct_names_count", {h.Member(config, profile)})), 9);
        // The touch profile has verb names of its own besides the four directions, and each of its
        // verbs is a plain virtual button.
        for (const char* verb : {"up", "down", "left", "right", "accept", "cancel", "action", "special", "pause"}) {
            const RValue b = h.Member(h.Member(config, "touch"), verb);
            EXPECT_EQ(Describe(b), "virtual button|undefined|undefined|virtual button") << verb;
        }
    }
    // Equal bindings, never shared between the two calls.
    const RValue a = h.Member(h.Member(first, "keyboard_and_mouse"), "jump");
    const RValue b = h.Member(h.Member(second, "keyboard_and_mouse"), "jump");
    EXPECT_NE(a.AsObject(), b.AsObject());
    EXPECT_EQ(Text(h.CallScript("__input_config_verb_groups")), "{  }");
    EXPECT_TRUE(h.TakeDebugLines().empty());
}

TEST_F(InputBindings, VirtualButtonsAfterStartUpAndTheTouchPlayer) {
    const RValue buttons = h.Field("__virtual_array");
    ASSERT_EQ(static_cast<int>(h.CallBuiltin("array_length", {buttons})), 1);
    const RValue background = h.CallBuiltin("array_get", {buttons, RValue(0)});
    // The one button present after the start is the background, held both in the array and in a
    // field of its own. Both must be the same object.
    EXPECT_EQ(background.AsObject(), h.Field("__virtual_background").AsObject());
    EXPECT_EQ(Member(background, "__background"), "1");
    // Compared as a value and not as text, so the check does not depend on how infinity is
    // printed. Minus infinity places the background below a button of any finite priority, such as
    // the 0 of a new one.
    EXPECT_EQ(h.Member(background, "__priority"), RValue(-INFINITY));
    EXPECT_EQ(Member(h.State(), "__virtual_order_dirty"), "0");
    EXPECT_EQ(h.Field("__touch_player").Kind(), KIND_UNDEFINED);

    // A new button: every field at its start value, appended, the order to be settled again.
    const RValue button = h.CallScript("input_virtual_create");
    const char* kUndefined = "undefined";
    // Forty rows, the same as the member count checked after the loop, so a field added to the
    // button has to be added here as well.
    const struct {
        const char* field;
        const char* text;
    } fields[] = {
        {"__destroyed", "0"},       {"__background", "0"},     {"__circular", kUndefined},
        {"__left", kUndefined},     {"__top", kUndefined},     {"__right", kUndefined},
        {"__bottom", kUndefined},   {"__width", kUndefined},   {"__height", kUndefined},
        {"__x", kUndefined},        {"__y", kUndefined},       {"__radius", kUndefined},
        {"__start_x", kUndefined},  {"__start_y", kUndefined}, {"__type", "0"},
        {"__verb_click", kUndefined}, {"__verb_left", kUndefined}, {"__verb_right", kUndefined},
        {"__verb_up", kUndefined},  {"__verb_down", kUndefined}, {"__threshold_min", "50"},
        {"__threshold_max", "100"}, {"__release_behavior", "0"}, {"__active", "1"},
        {"__priority", "0"},        {"__follow", "0"},         {"__record_history", "0"},
        {"__first_touch_only", "0"}, {"__touch_device", kUndefined}, {"__pressed", "0"},
        {"__held", "0"},            {"__released", "0"},       {"__normalized_x", "0"},
        {"__normalized_y", "0"},    {"__touch_x", kUndefined}, {"__touch_y", kUndefined},
        {"__touch_start_x", kUndefined}, {"__touch_start_y", kUndefined}, {"__history_array", kUndefined},
        {"__captured_this_frame", "0"},
    };
    for (const auto& f : fields) {
        // Checked apart from the text, because many fields start as undefined, and a missing
        // member could read the same as one that holds it.
        EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("variable_struct_exists", {button, str(f.field)}))) << f.field;
        EXPECT_EQ(Member(button, f.field), f.text) << f.field;
    }
    EXPECT_EQ(static_cast<int>(h.CallBuiltin("variable_struct_names_count", {button})), 40);
    // The text "0" is the same for a real number and an integer, so the kind is checked
    // separately.
    EXPECT_EQ(h.Member(button, "__type").Kind(), KIND_INT64);
    EXPECT_EQ(h.Member(button, "__release_behavior").Kind(), KIND_INT64);
    EXPECT_EQ(static_cast<int>(h.CallBuiltin("array_length", {buttons})), 2);
    EXPECT_EQ(h.CallBuiltin("array_get", {buttons, RValue(1)}).AsObject(), button.AsObject());
    // The flag was 0 after the start and is 1 now: creating a button just appends it and leaves
    // the sorting for later.
    EXPECT_EQ(Member(h.State(), "__virtual_order_dirty"), "1");
    EXPECT_EQ(CallMethod(h, button, "__set_as_background").AsObject(), button.AsObject());
    EXPECT_EQ(Member(button, "__background"), "1");

    // The touch player: the same one changes nothing, another is stored.
    const RValue player = zsc::NewStruct();
    // Undefined is already the stored value, so this covers setting the same player while there is
    // none.
    h.CallScript("__input_virtual_player_set", {undefined()});
    EXPECT_EQ(h.Field("__touch_player").Kind(), KIND_UNDEFINED);
    h.CallScript("__input_virtual_player_set", {player});
    EXPECT_EQ(h.Field("__touch_player").AsObject(), player.AsObject());
    h.CallScript("__input_virtual_player_set", {player});
    EXPECT_EQ(h.Field("__touch_player").AsObject(), player.AsObject());
    // A call without an argument works like one with undefined and removes the stored player.
    h.CallScript("__input_virtual_player_set");
    EXPECT_EQ(h.Field("__touch_player").Kind(), KIND_UNDEFINED);
}

}  // namespace
