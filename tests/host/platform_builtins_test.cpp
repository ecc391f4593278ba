/*
 * Runs the clipboard and window-handle script functions through the runtime's function table, and
 * the environment and message-box routines directly. Functions are looked up by name, so they have
 * to be registered before the first call. Both tests choose SDL's offscreen driver before starting
 * the platform, so they need no display.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/platform_builtins.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

double Real(const RValue& v) { return RValue_ToReal(&v); }

RValue Call(const char* name, int argc = 0, RValue* args = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result;
    // If no entry is found, the caller gets a default-built result next to the recorded failure.
    if (const BuiltinFunctionEntry* entry = Function_EntryAt(id)) entry->function(result, nullptr, nullptr, argc, args);
    return result;
}

TEST(PlatformBuiltins, ClipboardRoundTripAndEmptyText) {
    // The last argument, 0, keeps a driver that is already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    int32_t id;
    // Registers only when the name is missing, so a table that is already filled is not filled
    // twice.
    if (!Function_Find("clipboard_set_text", &id)) Platform_Register();

    RValue text;
    RValue_InitString(&text, "Grüße, 世界");
    Call("clipboard_set_text", 1, &text);
    EXPECT_EQ(Real(Call("clipboard_has_text")), 1.0);
    EXPECT_STREQ(Call("clipboard_get_text").AsCStringOrEmpty(), "Grüße, 世界");

    RValue number(12.5);  // taken as its text
    Call("clipboard_set_text", 1, &number);
    EXPECT_STREQ(Call("clipboard_get_text").AsCStringOrEmpty(), "12.50");

    RValue empty;
    RValue_InitString(&empty, "");
    Call("clipboard_set_text", 1, &empty);
    // Empty text counts as no text, yet reading it still gives a string.
    EXPECT_EQ(Real(Call("clipboard_has_text")), 0.0);
    const RValue got = Call("clipboard_get_text");
    EXPECT_EQ(got.kind, KIND_STRING);
    EXPECT_STREQ(got.AsCStringOrEmpty(), "");

    // Without a window or device the handles are null pointers.
    const RValue handle = Call("window_handle");
    EXPECT_EQ(handle.kind, KIND_PTR);
    EXPECT_EQ(handle.ptr, nullptr);
    EXPECT_FALSE(Window_HasFocus());
}

TEST(PlatformRoutines, EnvironmentAndMessageBoxService) {
    setenv("ZANTHER_TEST_EMPTY", "", 1);
    setenv("ZANTHER_TEST_VALUE", "caf\xC3\xA9", 1);
    unsetenv("ZANTHER_TEST_UNSET");
    EXPECT_EQ(GetEnvUTF8("ZANTHER_TEST_UNSET"), nullptr);
    char* empty = GetEnvUTF8("ZANTHER_TEST_EMPTY");
    // Null means unset and an empty string means set to nothing. A non-null result belongs to the
    // caller, who releases it with MemFree.
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    MemFree(empty);
    char* value = GetEnvUTF8("ZANTHER_TEST_VALUE");
    EXPECT_STREQ(value, "caf\xC3\xA9");
    MemFree(value);

    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Platform_SetDisplayName("Test Game");
    Platform_InitServices();
    // Capturing starts after the services are up, so their own output cannot disturb the exact
    // comparison.
    testing::internal::CaptureStderr();
    Runtime_MessageBox("Unable to find game!!: x.win");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Test Game: Unable to find game!!: x.win\n");
}

}  // namespace
