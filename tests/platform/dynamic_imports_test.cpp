// Libraries opened on first use: a complete table or none, and a failure that names the library and
// says why, in the loader's words. The runtime file of libavutil (ZANTHER_LIBAVUTIL_PATH, from the
// build) stands for a library that is there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dynamic_imports.h"

namespace {

using Gcd = int64_t (*)(int64_t, int64_t);

TEST(DynamicImports, FillsEveryFunctionOrReportsTheLibraryAndTheLoadersReason) {
    const std::string avutil = ZANTHER_LIBAVUTIL_PATH;
    const struct {
        const char* label;
        std::string path;
        const char* second;  // the function asked for after av_gcd
        std::string failure;  // "" when the table loads
    } cases[] = {
        {"loads", avutil, "av_rescale", ""},
        {"missing library", "/nonexistent/libavutil.so.57", "av_rescale",
         "/nonexistent/libavutil.so.57: cannot open shared object file: No such file or directory"},
        {"relative path", "libavutil.so.57", "av_rescale", "libavutil.so.57: not an absolute path"},
        {"missing function", avutil, "av_no_such_function", avutil + ": undefined symbol: av_no_such_function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Gcd gcd = nullptr;
        void* second = nullptr;
        CDynamicImports imports({{c.path.c_str(), {{"av_gcd", &gcd}, {c.second, &second}}}});
        std::string failure = "untouched";
        const bool loaded = imports.Load(&failure);
        EXPECT_EQ(loaded, c.failure.empty());
        EXPECT_EQ(imports.Loaded(), loaded);
        if (loaded) {
            EXPECT_EQ(failure, "untouched");
            ASSERT_NE(gcd, nullptr);
            EXPECT_EQ(gcd(12, 18), 6);
            EXPECT_NE(second, nullptr);
            continue;
        }
        EXPECT_EQ(failure, c.failure);
        // No half-filled table: a function found before the failure is not handed out.
        EXPECT_EQ(gcd, nullptr);
        EXPECT_EQ(second, nullptr);
        // The answer stands; the library is not looked for again.
        failure.clear();
        EXPECT_FALSE(imports.Load(&failure));
        EXPECT_EQ(failure, c.failure);
    }
}

TEST(DynamicImports, TheTestSeamsPathIsTriedAnewAndTheOwnPathComesBack) {
    Gcd gcd = nullptr;
    CDynamicImports imports({{ZANTHER_LIBAVUTIL_PATH, {{"av_gcd", &gcd}}}});
    imports.SetPathForTest(0, "/nonexistent/libavutil.so.57");
    std::string failure;
    EXPECT_FALSE(imports.Load(&failure));
    EXPECT_EQ(failure, "/nonexistent/libavutil.so.57: cannot open shared object file: No such file or directory");
    imports.SetPathForTest(0, nullptr);
    EXPECT_TRUE(imports.Load(nullptr));
    ASSERT_NE(gcd, nullptr);
    EXPECT_EQ(gcd(21, 14), 7);
    // A set that has loaded is tried anew too.
    imports.SetPathForTest(0, "/nonexistent/libavutil.so.57");
    EXPECT_FALSE(imports.Loaded());
    EXPECT_FALSE(imports.Load(nullptr));
}

}  // namespace
