// MD5, SHA-1 and base64 against RFC vectors and the coreutils tools, and the digest built-ins
// with their save-area and program-folder lookups.
#include "data/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/temp_folders.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "stdlib/builtins_digest.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::Str;

// Returns the digest as lower-case hex, the form md5sum prints. The length is passed separately,
// so zero bytes in the input are hashed like others.
std::string Md5Hex(const std::string& bytes) {
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    MD5Final(&c);
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // lands in hex[32], the final element of the array.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", c.digest[i]);
    return hex;
}

// The result is five 32-bit words, printed as numbers with leading zeros, so byte order in memory
// plays no part. SHA1Result has to run first because it finishes the hash; the word returned on
// failure can't match a real digest.
std::string Sha1Hex(const std::string& bytes) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!SHA1Result(&c)) return "corrupted";
    char hex[41];
    for (int i = 0; i < 5; ++i) std::snprintf(hex + i * 8, 9, "%08x", c.intermediate[i]);
    return hex;
}

std::string Base64(const std::string& bytes) {
    // Encoding rounds up to groups of four and adds a terminator, which the extra 8 covers: one
    // byte gets 9 characters of room and needs 5.
    std::vector<char> out(bytes.size() * 4 / 3 + 8);
    EXPECT_TRUE(Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(), out.size()));
    return out.data();
}

// The first word of a command's output.
std::string RunCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[4096] = {};
    std::string out;
    while (std::fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
    // md5sum and sha1sum print the file name after the digest, so the cut is at the first space.
    // With -w0, base64 prints no line break, and the whole output is kept.
    const size_t end = out.find_first_of(" \n");
    return end == std::string::npos ? out : out.substr(0, end);
}

TEST(Digest, RfcVectors) {
    struct Case {
        std::string input, md5, sha1;
    };
    // The lengths matter as well: 56 bytes leave no room in a 64-byte block for the padding's
    // length field, which forces a second block, and 80 bytes cross a block edge by themselves.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5Hex(c.input), c.md5) << c.input;
        EXPECT_EQ(Sha1Hex(c.input), c.sha1) << c.input;
    }
    // Fed in pieces: the same digest.
    SHA1Context c;
    SHA1Reset(&c);
    const std::string a(1000000, 'a');
    // 777 is not a multiple of 64, so pieces start in the middle of a block and the context must
    // carry the remainder. 1287 full pieces cover 999999 bytes, leaving a last piece of one byte,
    // which std::min keeps inside the string.
    for (size_t i = 0; i < a.size(); i += 777) {
        SHA1Input(&c, reinterpret_cast<const uint8_t*>(a.data() + i), std::min<size_t>(777, a.size() - i));
    }
    ASSERT_TRUE(SHA1Result(&c));
    EXPECT_EQ(c.intermediate[0], 0x34aa973cu);
    EXPECT_EQ(c.intermediate[4], 0x6534016fu) << "FIPS 180 million-a vector";
}

// RFC 3174's states: a computed context gives its result again; input after it corrupts it.
TEST(Digest, Sha1States) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, reinterpret_cast<const uint8_t*>("abc"), 3);
    ASSERT_TRUE(SHA1Result(&c));
    // Asking again must not pad and hash a second time; the words checked next are still those of
    // "abc".
    EXPECT_TRUE(SHA1Result(&c));
    EXPECT_EQ(c.intermediate[0], 0xa9993e36u);
    SHA1Input(&c, reinterpret_cast<const uint8_t*>(""), 0);
    EXPECT_FALSE(c.corrupted) << "empty input changes nothing";
    SHA1Input(&c, reinterpret_cast<const uint8_t*>("d"), 1);
    EXPECT_TRUE(c.corrupted);
    // Corruption persists: once input has followed the result, SHA1Result keeps refusing until
    // SHA1Reset.
    EXPECT_FALSE(SHA1Result(&c));

    SHA1Reset(&c);
    // The two halves together hold the message length in bits, set here to 2^64 - 8. One more byte
    // adds 8 bits and overflows the count, which reaches this case without hashing that much data.
    c.lengthLow = 0xFFFFFFF8u;
    c.lengthHigh = 0xFFFFFFFFu;
    SHA1Input(&c, reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_TRUE(c.corrupted) << "a length past 2^64 bits";
    EXPECT_FALSE(SHA1Result(&c));
}

// Generated inputs around the block edges and a 1 MiB input, against md5sum, sha1sum, base64.
TEST(Digest, MatchesCoreutils) {
    // RunCommand gives an empty string when the shell finds no such command, so the test is
    // skipped instead of comparing digests with nothing.
    if (RunCommand("command -v md5sum").empty() || RunCommand("command -v base64").empty())
        GTEST_SKIP() << "no coreutils";
    TempFolders folders;
    // A fixed seed makes the bytes the same on each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    std::vector<size_t> sizes;
    // These lengths take in the padding edges at 55 and 56 bytes, their repeats in later blocks,
    // and each remainder by three that base64 treats differently.
    for (size_t n = 0; n <= 200; ++n) sizes.push_back(n);
    sizes.push_back(1 << 20);
    for (size_t n : sizes) {
        std::string bytes(n, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        const std::string path = folders.Root() + "input.bin";
        TempFolders::Write(path, bytes);
        EXPECT_EQ(Md5Hex(bytes), RunCommand("md5sum " + path)) << n;
        EXPECT_EQ(Sha1Hex(bytes), RunCommand("sha1sum " + path)) << n;
        EXPECT_EQ(Base64(bytes), RunCommand("base64 -w0 " + path)) << n;
    }
}

TEST(Digest, Base64EdgeCases) {
    EXPECT_EQ(Base64("abc"), "YWJj");
    EXPECT_EQ(Base64("ab"), "YWI=");
    EXPECT_EQ(Base64("a"), "YQ==");
    EXPECT_EQ(Base64(""), "");

    struct Case {
        const char* text;
        std::string decoded;
        int32_t size;
    };
    // Decoding stops at the first character outside the alphabet and keeps the whole bytes
    // gathered so far. "YW*j" leaves 12 bits, which make one byte, and "Y" leaves 6, which make
    // none. Padding is optional, so "YQ" and "YQ==" agree.
    const Case cases[] = {
        {"YWJj", "abc", 3}, {"YQ", "a", 1}, {"YW*j", "a", 1}, {"YWI=", "ab", 2},     {"YQ==", "a", 1},
        {"====", "", 0},    {"Y", "", 0},   {"", "", 0},      {"YWJjZA", "abcd", 4}, {"YWJj\nZA", "abc", 3},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        // The filler is not zero, so the zero expected at out[n] must have been written by the
        // decoder.
        std::memset(out, 0xEE, sizeof out);
        const int32_t n = Base64Decode(c.text, sizeof out, out, true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.decoded) << c.text;
        EXPECT_EQ(out[n], 0) << "terminated: " << c.text;
        EXPECT_EQ(Base64DecodedSize(c.text), c.size) << c.text;
    }
    // Three bytes of room with terminate: the two bytes that fit and no NUL.
    uint8_t small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Base64Decode("YWJj", 3, small, true), 2);
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 'b');
    // The third byte is inside the stated room, yet stays untouched: with terminate set, one place
    // is held back from the data.
    EXPECT_EQ(small[2], 0xEE);
    EXPECT_EQ(Base64Decode("YWJj", 2, small, false), 2);

    testsupport::VariableTablesScope tables;
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(testsupport::ErrorOf([&] { Base64Encode(reinterpret_cast<const uint8_t*>("abcd"), 4, out, sizeof out); }),
              "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 8, buffer size 4\n");
    // Four bytes need 8 characters and the buffer has 4; the size is checked before the first
    // write, so the buffer keeps its contents.
    EXPECT_EQ(out[0], 'x') << "nothing written";
}

// Points the global console at a capturing one for the length of each test, so log lines can be
// checked next to results. Registration is skipped when md5_file is already in the function table.
class DigestBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("md5_file", &id)) DigestBuiltins_Register();
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_console;
    }
    // Runs before the members are destroyed, so the global pointer never refers to a dead
    // m_console.
    void TearDown() override { g_DebugConsole = m_savedConsole; }
    // Also checks the kind of the result: a failed lookup must still return a string, an empty
    // one, and not undefined.
    static std::string Text(const char* name, RValue arg) {
        const RValue v = testsupport::CallBuiltin(name, {arg});
        EXPECT_EQ(v.Kind(), KIND_STRING) << name;
        return v.AsCStringOrEmpty();
    }

    testsupport::CaptureConsole m_console;
    testsupport::VariableTablesScope m_tables;

private:
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(DigestBuiltins, Strings) {
    EXPECT_EQ(Text("md5_string_utf8", Str("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("sha1_string_utf8", Str("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A number is hashed as its text, and 5.0 becomes "5" without a decimal part.
    EXPECT_EQ(Text("md5_string_utf8", RValue(5.0)), Md5Hex("5"));
    // The unicode variants hash two bytes per character, low byte first. The length 6 is given
    // explicitly because the string constructor would otherwise stop at the first zero.
    EXPECT_EQ(Text("md5_string_unicode", Str("abc")), Md5Hex(std::string("a\0b\0c\0", 6)));
    // The argument is UTF-8: C3 A9 is decoded to U+00E9 before hashing, giving the bytes E9 00.
    EXPECT_EQ(Text("sha1_string_unicode", Str("\xC3\xA9")), Sha1Hex(std::string("\xE9\0", 2)));
    // U+1F600: its low 16 bits, then the bits above; not a surrogate pair.
    EXPECT_EQ(Text("md5_string_unicode", Str("\xF0\x9F\x98\x80")), Md5Hex(std::string("\x00\xF6\x01\x00", 4)));
    EXPECT_EQ(Text("base64_encode", Str("abc")), "YWJj");
    EXPECT_EQ(Text("base64_encode", Str("")), "");
    EXPECT_EQ(Text("base64_decode", Str("YWI=")), "ab");
    // Decoded bytes end at the first zero byte: "a", 0, "b".
    EXPECT_EQ(Text("base64_decode", Str("YQBi")), "a");
    EXPECT_EQ(Text("base64_decode", Str("!!")), "");
}

TEST_F(DigestBuiltins, FilesFromTheSaveAreaThenTheProgramFolder) {
    TempFolders folders;
    folders.WriteProgram("Data/Both.txt", "program");
    folders.WriteSave("Data/Both.txt", "save");
    folders.WriteProgram("Data/Only.txt", "bundle");
    // With the name present in both places the save area wins; the different contents show which
    // file was read.
    EXPECT_EQ(Text("md5_file", Str("Data/Both.txt")), Md5Hex("save"));
    EXPECT_EQ(Text("sha1_file", Str("Data/Both.txt")), Sha1Hex("save"));
    EXPECT_EQ(Text("md5_file", Str("Data/Only.txt")), Md5Hex("bundle"));
    // The program folder matches names in any letter case.
    EXPECT_EQ(Text("sha1_file", Str("data/only.TXT")), Sha1Hex("bundle"));
    EXPECT_EQ(Text("md5_file", Str("missing.txt")), "");
    // A missing file is an ordinary outcome: it yields an empty string and logs nothing, unlike
    // the refused names below.
    EXPECT_EQ(m_console.Take(), "");

    // Names leaving both folders, and folders: "" and a log line.
    EXPECT_EQ(Text("md5_file", Str("../outside.txt")), "");
    EXPECT_NE(m_console.Take().find("outside"), std::string::npos);
    EXPECT_EQ(Text("sha1_file", Str("Data")), "");
    EXPECT_NE(m_console.Take().find("not a readable file"), std::string::npos);

    // A name longer than any fixed path buffer hashes its own file.
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') + "/" +
                             std::string(200, 'g') + "/" + std::string(200, 'h') + "/" + std::string(200, 'i') + "/" +
                             std::string(200, 'j') + "/" + std::string(200, 'k') + "/" + std::string(200, 'l') + "/" +
                             std::string(200, 'm') + "/" + std::string(200, 'n') + "/f.txt";
    std::error_code error;
    // Eleven folders of 200 characters and the file name make 2216 characters, while each single
    // component stays below the usual limit of 255.
    TempFolders::Write(folders.Save() + deep, "deep");
    EXPECT_EQ(Text("md5_file", Str(deep.c_str())), Md5Hex("deep"));
}

}  // namespace
