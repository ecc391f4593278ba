// The texture-group built-ins through their registration: group members, readiness of groups
// and pages, prefetches and the status they leave, the load modes, unknown groups, and the debug
// lines when textures are uploaded or released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/builtins_texture_group.h"
#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "render/display.h"
#include "render/texture.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

double Num(const RValue& v) { return static_cast<double>(v); }
std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(static_cast<double>(*v.arr->At(i)));
    return out;
}

class TextureGroupBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        TextureGroupBuiltins_Register();
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &console;
        g_ReleaseConsole = &console;
        TextureGroup empty;
        empty.name = "empty";
        TextureGroups().push_back(empty);
        TextureGroup level;
        level.name = "level";
        level.sprites = {4, 9};
        TextureGroups().push_back(level);
        // Page a: resident and uploaded; page b: borrowing another texture (not resident).
        a = Page(true);
        b = Page(true);
        GR_Texture_Lookup(b)->borrowed = true;
        TextureGroups()[1].pages = {a, b};
        loose = Page(false);
    }
    void TearDown() override {
        GR_Texture_Lookup(b)->borrowed = false;
        GR_Texture_FreeAll();
        TextureGroups().clear();
        Sprite_Free();
        g_TextureAutoLoad = true;
        g_TextureDebugMessages = 0;
        g_DebugFlags = 0;
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
        Function_Clear();
    }
    static int32_t Page(bool uploaded) {
        auto* t = new Graphics::Texture();
        t->width = 32;
        t->height = 16;
        if (uploaded) t->flags |= TEXTURE_UPLOADED;
        return GR_Texture_AddExisting(t, 32, 16);
    }
    // A hidden 16x16 window with the device (offscreen unless a video driver is chosen).
    static bool OpenWindow(testsupport::GpuWindow& window, std::string* error) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return window.Open(error, 16, 16);
    }
    // A group for each case's name, each holding a page of its own (4x4 white); the
    // pages in the cases' order.
    template <typename Cases>
    static std::vector<int32_t> AddOnePageGroups(const Cases& cases) {
        std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
        std::vector<int32_t> pages;
        for (const auto& c : cases) {
            TextureGroup group;
            group.name = c.group;
            pages.push_back(GR_Texture_AddFromData(4, 4, pixels.data(), static_cast<int32_t>(pixels.size())));
            group.pages = {pages.back()};
            TextureGroups().push_back(group);
        }
        TextureGroups_AssignPages();
        return pages;
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(name, std::move(args)); }

    testsupport::CaptureConsole console;
    testsupport::VariableTablesScope tables;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    int32_t a = -1, b = -1, loose = -1;
};

}  // namespace

TEST_F(TextureGroupBuiltins, ReadinessOfGroupsAndPages) {
    const struct {
        RValue what;
        double ready;
    } cases[] = {
        {Str("empty"), 1},  // no pages: ready
        {Str("level"), 0},  // one page borrows
        {RValue(a), 1},
        {RValue(b), 0},      // a texture object exists, but it is not the page's own
        {RValue(loose), 0},  // not uploaded
        {RValue(999), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Num(Call("texture_is_ready", {c.what})), c.ready);
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(Num(Call("texture_is_ready", {Str("nope")})), 0.0);
    EXPECT_EQ(console.Take(), "texture_is_ready(): Texture group nope not found\n");
}

// On the device: a prefetch, of a page or of a whole group, makes the textures and the group's
// status says so at once (3: fetched) where it said not loaded (0) before.
TEST_F(TextureGroupBuiltins, PrefetchingAPageOrAGroupMarksTheGroupFetched) {
    testsupport::GpuWindow window;
    std::string error;
    if (!OpenWindow(window, &error)) GTEST_SKIP() << error;
    ASSERT_TRUE(GR_D3D_InitGraphics());
    const struct {
        const char* group;
        bool byName;
    } cases[] = {{"hud", false}, {"menu", true}};
    const std::vector<int32_t> pages = AddOnePageGroups(cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].group);
        const RValue name = Str(cases[i].group);
        EXPECT_EQ(Num(Call("texturegroup_get_status", {name})), 0.0);
        Call("texture_prefetch", {cases[i].byName ? name : RValue(pages[i])});
        EXPECT_EQ(Num(Call("texturegroup_get_status", {name})), 3.0);
    }
    EXPECT_EQ(console.Take(), "");
    // texture_flush lets go of the GPU copies of a page, or of every page of a group by name.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].group);
        Graphics::Texture* texture = GR_Texture_Lookup(pages[i])->texture;
        ASSERT_NE(texture->gpu, nullptr);
        EXPECT_EQ(Num(Call("texture_flush", {cases[i].byName ? Str(cases[i].group) : RValue(pages[i])})), -1.0);
        EXPECT_EQ(texture->gpu, nullptr);
    }
    EXPECT_EQ(Num(Call("texture_flush", {RValue(999)})), -1.0);  // no such page: silently nothing
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(Num(Call("texture_flush", {Str("nope")})), -1.0);
    EXPECT_EQ(console.Take(), "texture_flush(): Texture group nope not found\n");
    for (int32_t page : pages) GR_Texture_Free(page);
}

// texturegroup_load uploads the group's pages unless its second argument says not to: uploaded
// (3) with one argument or a true second one, resident only (2) with a false one.
TEST_F(TextureGroupBuiltins, LoadingAGroupPrefetchesUnlessToldNotTo) {
    testsupport::GpuWindow window;
    std::string error;
    if (!OpenWindow(window, &error)) GTEST_SKIP() << error;
    ASSERT_TRUE(GR_D3D_InitGraphics());
    const struct {
        const char* group;
        std::vector<RValue> extra;
        double status;
    } cases[] = {{"one", {}, 3.0}, {"fetch", {RValue(true)}, 3.0}, {"keep", {RValue(false)}, 2.0}};
    const std::vector<int32_t> pages = AddOnePageGroups(cases);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<RValue> args = {Str(c.group)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Num(Call("texturegroup_load", args)), 0.0);
        EXPECT_EQ(Num(Call("texturegroup_get_status", {Str(c.group)})), c.status);
    }
    EXPECT_EQ(console.Take(), "");
    for (int32_t page : pages) GR_Texture_Free(page);
}

TEST_F(TextureGroupBuiltins, GroupMembers) {
    TextureGroups()[1].fonts = {2};
    TextureGroups()[1].tilesets = {7, 3};
    // Each member list of a group by its name; an unknown group has an empty list and says
    // nothing; no name at all is an error.
    for (const char* kind : {"textures", "sprites", "fonts", "tilesets"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("texturegroup_get_") + kind;
        const std::vector<double> members = std::string(kind) == "textures"  ? std::vector<double>{double(a), double(b)}
                                            : std::string(kind) == "sprites" ? std::vector<double>{4, 9}
                                            : std::string(kind) == "fonts"   ? std::vector<double>{2}
                                                                              : std::vector<double>{7, 3};
        EXPECT_EQ(Reals(Call(name.c_str(), {Str("level")})), members);
        EXPECT_TRUE(Reals(Call(name.c_str(), {Str("empty")})).empty());
        const RValue unknown = Call(name.c_str(), {Str("nope")});
        EXPECT_EQ(unknown.Kind(), KIND_ARRAY);
        EXPECT_TRUE(Reals(unknown).empty());
        EXPECT_EQ(console.Take(), "");
        EXPECT_EQ(ErrorOf([&] { Call(name.c_str(), {}); }), name + "() - needs the name of the texture group");
    }
    EXPECT_EQ(Num(Call("texturegroup_get_status", {RValue(1)})), -1.0);
    EXPECT_EQ(console.Take(), "");
    Call("texturegroup_load", {Str("nope")});
    EXPECT_EQ(console.Take(), "texturegroup_load(): Texture group nope not found\n");
}

TEST_F(TextureGroupBuiltins, ModesAndFallbackSprite) {
    const int32_t sprite = Sprite_Add(new CSprite(), "spr_fallback");
    Call("texturegroup_set_mode", {RValue(true), RValue(true), RValue(sprite)});
    EXPECT_FALSE(g_TextureAutoLoad);
    EXPECT_EQ(g_DebugFlags, 128u);
    EXPECT_EQ(TextureGroup_FallbackSprite(), sprite);
    g_DebugFlags = 0xFFFF;
    Call("texturegroup_set_mode", {RValue(false), RValue(false)});
    EXPECT_TRUE(g_TextureAutoLoad);
    EXPECT_EQ(g_DebugFlags, 0u);  // the whole word
    EXPECT_EQ(TextureGroup_FallbackSprite(), sprite);
    Call("texturegroup_set_mode", {RValue(false), RValue(false), RValue(77)});
    EXPECT_EQ(console.Take(), "texturegroup_mode: Specified sprite 77 does not exist, switching back to default\n");
    EXPECT_EQ(TextureGroup_FallbackSprite(), -1);
}

// A page that cannot load borrows the page of the fallback sprite's first frame, read through the
// renderer's sprite frames (a sprite without an entry table shows its first texture).
TEST_F(TextureGroupBuiltins, AnUnloadablePageBorrowsTheFallbackSpritesPage) {
    Render_SetSpriteFrameResolver(Sprite_ResolveFrame);
    auto* s = new CSprite();
    s->textureIds = {a};
    const int32_t sprite = Sprite_Add(s, "spr_fallback");
    const int32_t external = GR_Texture_AddFromTXTR(nullptr, 0, false);
    Call("texturegroup_set_mode", {RValue(false), RValue(false), RValue(sprite)});
    TexturePage* page = GR_Texture_Get(external);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->borrowed);
    EXPECT_EQ(page->texture, GR_Texture_Lookup(a)->texture);
    GR_Texture_SetFallbackSprite(-1);
    Render_SetSpriteFrameResolver(nullptr);
}

TEST_F(TextureGroupBuiltins, DebugLinesByLevel) {
    Graphics::Texture* grouped = GR_Texture_Lookup(a)->texture;
    Graphics::Texture* groupless = GR_Texture_Lookup(loose)->texture;
    Call("texture_debug_messages", {RValue(1)});
    GR_Texture_ReportFlushed(groupless);
    EXPECT_EQ(console.Take(), "");
    GR_Texture_ReportUnpacked(grouped);
    EXPECT_EQ(console.Take(), "Texture unpacked - Group: \"level\", Texture ID: " + std::to_string(a) +
                                  ", Width: 32, Height 16\n");
    Call("texture_debug_messages", {RValue(2)});
    GR_Texture_ReportFlushed(groupless);
    EXPECT_EQ(console.Take(), "Texture flushed - Group: None, Texture ID: " + std::to_string(loose) +
                                  ", Width: 32, Height 16\n");
}
