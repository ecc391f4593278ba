// The standard library's places in the registration order that InitZSCFunctions gives: type
// tests open the "Math.." group and the array, method and weak-reference built-ins close it;
// events open "Misc.."; the GIF built-ins exist only for version-2 games.
#include "host/builtin_groups.h"

#include <gtest/gtest.h>

#include "host/header_chunk.h"
#include "runtime/function_table.h"
#include "support/capture_console.h"

namespace {

int32_t IndexOf(const char* name) {
    int32_t id = -1;
    Function_Find(name, &id);
    return id;
}

class StdlibRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        savedStartup = g_StartupConsole;
        g_StartupConsole = &quiet;
        savedMajor = g_GameHeader.majorVersion;
    }
    void TearDown() override {
        Function_Clear();
        g_GameHeader.majorVersion = savedMajor;
        g_StartupConsole = savedStartup;
    }
    static void RegisterAll(uint32_t majorVersion) {
        Function_Clear();
        g_GameHeader.majorVersion = majorVersion;
        InitZSCFunctions();
    }

    testsupport::CaptureConsole quiet;
    tagIConsole* savedStartup = nullptr;
    uint32_t savedMajor = 0;
};

TEST_F(StdlibRegistration, GroupsInTheirOrder) {
    RegisterAll(2);
    // Game's built-ins come before Math.., whose first entries are the type tests.
    EXPECT_LT(IndexOf("is_real"), IndexOf("is_instanceof"));
    EXPECT_LT(IndexOf("is_instanceof"), IndexOf("array_length"));
    EXPECT_LT(IndexOf("array_sort"), IndexOf("array_find_index"));
    EXPECT_LT(IndexOf("array_intersection"), IndexOf("method"));
    EXPECT_LT(IndexOf("method_get_self"), IndexOf("real"));
    EXPECT_LT(IndexOf("ptr"), IndexOf("weak_ref_create"));
    EXPECT_EQ(IndexOf("vxAsm"), IndexOf("weak_ref_any_alive") + 1);
    // Misc.. starts with the events, in their table's order.
    EXPECT_LT(IndexOf("vxAsm"), IndexOf("event_inherited"));
    EXPECT_EQ(IndexOf("event_perform"), IndexOf("event_inherited") + 1);
    EXPECT_EQ(IndexOf("event_perform_object"), IndexOf("event_inherited") + 4);
    EXPECT_LT(IndexOf("event_perform_object"), IndexOf("show_debug_message"));
    EXPECT_LT(IndexOf("show_debug_message"), IndexOf("gif_add_surface"));
    EXPECT_EQ(IndexOf("gif_open"), IndexOf("gif_add_surface") + 3);
    EXPECT_LT(IndexOf("show_debug_message"), IndexOf("variable_global_exists"));
    EXPECT_EQ(IndexOf("static_set"), IndexOf("variable_global_exists") + 28);
}

TEST_F(StdlibRegistration, GifBuiltinsOnlyForVersion2Games) {
    RegisterAll(1);
    EXPECT_EQ(IndexOf("gif_open"), -1);
    EXPECT_GE(IndexOf("variable_clone"), 0);
    RegisterAll(2);
    EXPECT_GE(IndexOf("gif_open"), 0);
}

}  // namespace
