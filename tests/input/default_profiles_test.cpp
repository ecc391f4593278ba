// The default-profile set-up over verb configurations of the test's own: the configuration's
// function is replaced by a stand-in, and the set-up run again on a started library.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace {

using inputtest::InputHarness;
using inputtest::LibraryError;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Carries the current case's configuration to ConfigStandIn, a plain function that can capture
// nothing. It must be set before the set-up runs, because calling an empty std::function throws.
std::function<RValue()> s_config;

void ConfigStandIn(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { result = s_config(); }

TEST(InputDefaultProfiles, ConfigurationsAreCheckedAndInstalled) {
    struct Case {
        const char* name;
        std::function<RValue(InputHarness&)> config;
        const char* error;  // nullptr: none
        std::function<void(InputHarness&)> check;
    };
    const auto key = [](InputHarness& h) { return h.CallScript("input_binding_key", {RValue(90)}); };
    const auto button = [](InputHarness& h) { return h.CallScript("input_binding_gamepad_button", {RValue(32769)}); };
    // Wraps a value as { name: { verb: value } }, the shape the set-up reads: profile names
    // outside, verbs inside.
    const auto profile = [](InputHarness& h, const char* name, const char* verb, const RValue& value) {
        const RValue definition = zsc::NewStruct(), config = zsc::NewStruct();
        Set(h, definition, verb, value);
        Set(h, config, name, definition);
        return config;
    };
    // Walks from the default player through its profiles and the verb "dash" to one alternate, so
    // a check can compare what the set-up stored with what the configuration gave.
    const auto slot = [](InputHarness& h, const char* profileName, int alternate) {
        return h.CallBuiltin("array_get",
                             {h.Member(h.Member(h.Member(h.Field("__default_player"), "__profiles_dict"), profileName),
                                       "dash"),
                              RValue(alternate)});
    };
    // The first six cases end in an error and go from the configuration itself down to a profile,
    // a verb's list and a single binding. Alternates count from 0, so the text "Z" in second place
    // is reported as alternate 1.
    const std::vector<Case> cases = {
        {"not a struct", [](InputHarness&) { return RValue(5); },
         "__input_config_verbs() must contain a struct (was number)\nDocumentation on __input_config_verbs() can be "
         "found offline in __input_config_verbs_and_bindings()\nOnline documentation can be found at "
         "https://zanther.example/docs/input",
         nullptr},
        {"no profile", [](InputHarness&) { return zsc::NewStruct(); },
         "__input_config_verbs() must contain at least one profile", nullptr},
        {"profile not a struct",
         [](InputHarness& h) {
             const RValue config = zsc::NewStruct();
             Set(h, config, "custom", RValue(1));
             return config;
         },
         "Profile \"custom\" definition must be a struct (was number)", nullptr},
        {"three alternates",
         [&](InputHarness& h) { return profile(h, "custom", "dash", zsc::NewArray({key(h), key(h), key(h)})); },
         "Verb \"dash\" for default profile \"custom\" has too many alternate bindings (3 versus max 2)\nPlease "
         "increase INPUT_MAX_ALTERNATE_BINDINGS if you'd like to use more alternate bindings",
         nullptr},
        {"an alternate that is no binding",
         [&](InputHarness& h) { return profile(h, "custom", "dash", zsc::NewArray({key(h), str("Z")})); },
         "Binding for profile \"custom\", verb \"dash\", alternate 1 is not a binding\nPlease use one of the "
         "input_binding_*() functions to create bindings",
         nullptr},
        {"gamepad binding for the keyboard profile",
         [&](InputHarness& h) { return profile(h, "keyboard_and_mouse", "dash", button(h)); },
         "Gamepad binding \"gamepad face south\" not supported for profile \"keyboard_and_mouse\"", nullptr},
        {"one binding",
         [&](InputHarness& h) {
             const RValue config = profile(h, "keyboard_and_mouse", "dash", key(h));
             // The configuration is built inside the set-up's own call, so the binding is put in
             // the library's state, where the check can still find it once that call is over.
             Set(h, h.State(), "__test_binding", h.Member(h.Member(config, "keyboard_and_mouse"), "dash"));
             return config;
         },
         nullptr,
         [&](InputHarness& h) {
             EXPECT_TRUE(slot(h, "keyboard_and_mouse", 0) == h.Field("__test_binding"));
             // A single binding fills alternate 0. Alternate 1 exists all the same, as a binding
             // whose type reads "undefined".
             EXPECT_EQ(inputtest::Text(h, h.Member(slot(h, "keyboard_and_mouse", 1), "type")), "undefined");
             EXPECT_EQ(inputtest::Text(h, h.Field("__any_keyboard_binding_defined")), "1");
         }},
        {"undefined, then a gamepad binding",
         [&](InputHarness& h) { return profile(h, "gamepad", "dash", zsc::NewArray({undefined(), button(h)})); },
         nullptr,
         [&](InputHarness& h) {
             // The undefined entry keeps its place as an empty binding, so the gamepad binding
             // stays at alternate 1 and does not move up to 0.
             EXPECT_EQ(inputtest::Text(h, h.Member(slot(h, "gamepad", 0), "__label")), "empty binding");
             EXPECT_EQ(inputtest::Text(h, h.Member(slot(h, "gamepad", 1), "__label")), "gamepad face south");
             // One digit per flag, in the order keyboard, mouse, touch, gamepad. "0001" therefore
             // also shows that the empty binding raised no flag.
             std::string flags;
             for (const char* f : {"__any_keyboard_binding_defined", "__any_mouse_binding_defined",
                                   "__any_touch_binding_defined", "__any_gamepad_binding_defined"})
                 flags += inputtest::Text(h, h.Field(f));
             EXPECT_EQ(flags, "0001");
             // Every player holds the new verb, with the default's copy.
             const RValue p3 = h.CallBuiltin("array_get", {h.Field("__players"), RValue(3)});
             const RValue mine = h.CallBuiltin(
                 "array_get", {h.Member(h.Member(h.Member(p3, "__profiles_dict"), "gamepad"), "dash"), RValue(1)});
             EXPECT_EQ(inputtest::Text(h, h.Member(mine, "__label")), "gamepad face south");
             // The labels match but the values differ: player 3 has a binding of its own, whereas
             // the default player's slot in the case before equals the very binding the
             // configuration gave.
             EXPECT_FALSE(mine == slot(h, "gamepad", 1));
             EXPECT_EQ(inputtest::Text(h, h.Field("__strict_binding_check")), "0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own library, because the set-up changes profiles, verbs and flags
        // that the next case would otherwise inherit.
        InputHarness h;
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        // Cleared after the start, so that a flag reading 1 later was raised by this run of the
        // set-up.
        for (const char* f : {"__any_keyboard_binding_defined", "__any_mouse_binding_defined",
                              "__any_touch_binding_defined", "__any_gamepad_binding_defined"})
            Set(h, h.State(), f, RValue(false));
        // Holds c and h by reference, so it may be called only within this pass of the loop.
        s_config = [&] { return c.config(h); };
        h.CallBuiltin("variable_global_set", {str("__input_config_verbs"), inputtest::MethodOf(ConfigStandIn)});
        std::string error;
        h.CallScript("__input_finalize_default_profiles", {}, &error);
        // The string stays empty when nothing is raised, so a case without an error also fails on
        // an unexpected one.
        EXPECT_EQ(error, c.error ? LibraryError(c.error) : "");
        if (c.check) c.check(h);
        // Dropped before h goes out of scope, so no reference to a destroyed harness is left
        // behind in the global.
        s_config = nullptr;
    }
}

}  // namespace
