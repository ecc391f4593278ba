// Maps saved for one machine only, through the registered ds_map_secure_* built-ins, with the
// machine identifier read from a file the test controls.
#include "data/ds_secure.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/digest.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/json.h"
#include "ds_fixture.h"
#include "platform/machine_id.h"
#include "temp_folders.h"

namespace {

using dstest::DsTest;
using testsupport::Str;

class SecureMapTest : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        int32_t id;
        if (!Function_Find("json_parse", &id)) JsonBuiltins_Register();
        UseMachine("4c1d6a1e0f8b4d3c9a2e7f6b5d4c3b2a");
    }
    void TearDown() override {
        OS_SetMachineIdFile(nullptr);
        Buffer_FreeAll();
        DsTest::TearDown();
    }
    void UseMachine(const std::string& guid) {
        const std::string path = folders.Root() + "machine-id";
        TempFolders::Write(path, guid + "\n");
        OS_SetMachineIdFile(path.c_str());
    }
    std::string SaveFile(const std::string& name) {
        std::ifstream in(folders.Save() + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A map {"name": "hero", "hp": 12.5, "items": [1, "key"]}.
    int32_t SampleMap() {
        const int32_t map = static_cast<int32_t>(Num(Call("ds_map_create")));
        Call("ds_map_add", {R(map), Str("name"), Str("hero")});
        Call("ds_map_add", {R(map), Str("hp"), R(12.5)});
        const int32_t list = static_cast<int32_t>(Num(Call("ds_list_create")));
        Call("ds_list_add", {R(list), R(1), Str("key")});
        Call("ds_map_add_list", {R(map), Str("items"), R(list)});
        return map;
    }
    void ExpectSample(int32_t map) {
        EXPECT_EQ(Text(Call("ds_map_find_value", {R(map), Str("name")})), "hero");
        EXPECT_EQ(Num(Call("ds_map_find_value", {R(map), Str("hp")})), 12.5);
        const RValue list = Call("ds_map_find_value", {R(map), Str("items")});
        EXPECT_EQ(Num(Call("ds_list_size", {list})), 2.0);
        EXPECT_EQ(Num(Call("ds_list_find_value", {list, R(0)})), 1.0);
        EXPECT_EQ(Text(Call("ds_list_find_value", {list, R(1)})), "key");
    }

    TempFolders folders;
};

TEST_F(SecureMapTest, FileRoundTripOnOneMachineAndRefusalOnAnother) {
    const int32_t map = SampleMap();
    EXPECT_EQ(Num(Call("ds_map_secure_save", {R(map), Str("secure/options.dat")})), 0.0);

    const std::string record = SaveFile("secure/options.dat");
    ASSERT_GT(record.size(), 80u);
    for (size_t i = 0; i < 80; ++i)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(record[i])) || (record[i] >= 'a' && record[i] <= 'f'))
            << i;
    const std::string b64 = record.substr(80);
    std::vector<uint8_t> decoded(static_cast<size_t>(Base64DecodedSize(b64.c_str())));
    ASSERT_EQ(Base64Decode(b64.c_str(), decoded.size(), decoded.data(), false), static_cast<int32_t>(decoded.size()));
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(decoded.back(), 0);
    EXPECT_EQ(std::memchr(decoded.data(), 0, decoded.size() - 1), nullptr) << "one zero byte, at the end";

    const int32_t loaded = static_cast<int32_t>(Num(Call("ds_map_secure_load", {Str("secure/options.dat")})));
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map);
    ExpectSample(loaded);

    UseMachine("0000aaaa1111bbbb2222cccc3333dddd");
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("secure/options.dat")})), -1.0);
    EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("nowhere.dat")})), -1.0);
}

TEST_F(SecureMapTest, MachineIdentifierIsStablePerMachineAndMissingIdFileIsNotSupported) {
    const std::string first = DsSecure_MachineId();
    EXPECT_EQ(first.size(), 80u);
    EXPECT_EQ(DsSecure_MachineId(), first);
    EXPECT_TRUE(DsSecure_CheckMachineId(first.c_str()));
    UseMachine("another");
    EXPECT_NE(DsSecure_MachineId(), first);
    EXPECT_FALSE(DsSecure_CheckMachineId(first.c_str()));
    EXPECT_FALSE(DsSecure_CheckMachineId(nullptr));

    OS_SetMachineIdFile((folders.Root() + "no-such-file").c_str());
    EXPECT_EQ(OS_GetMachineGuid(), "NOT SUPPORTED");
}

TEST_F(SecureMapTest, DestroyedMapSavesEmptyObjectAndShortOrForeignRecordsLoadNothing) {
    const int32_t map = static_cast<int32_t>(Num(Call("ds_map_create")));
    Call("ds_map_destroy", {R(map)});
    EXPECT_EQ(Num(Call("ds_map_secure_save", {R(map), Str("gone.dat")})), 0.0);
    const std::string record = SaveFile("gone.dat");
    ASSERT_GT(record.size(), 80u);
    char text[16] = {};
    Base64Decode(record.c_str() + 80, sizeof text, reinterpret_cast<uint8_t*>(text), true);
    EXPECT_STREQ(text, "{ }");
    const int32_t loaded = static_cast<int32_t>(Num(Call("ds_map_secure_load", {Str("gone.dat")})));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Num(Call("ds_map_size", {R(loaded)})), 0.0);

    // Cut inside the identifier, an identifier only, a body that is not JSON.
    const std::string id = DsSecure_MachineId();
    for (const std::string& bad : {id.substr(0, 40), id, id + "bm90IGpzb24A"}) {
        folders.WriteSave("bad.dat", bad);
        EXPECT_EQ(Num(Call("ds_map_secure_load", {Str("bad.dat")})), -1.0) << bad.size();
    }
}

TEST_F(SecureMapTest, BufferFormsWriteAtThePositionAndReadFromIt) {
    const int32_t map = SampleMap();
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    Buffer_Get(buffer)->Seek(0, 10);
    EXPECT_EQ(Num(Call("ds_map_secure_save_buffer", {R(map), R(buffer)})), 0.0);
    const std::string record = DsSecure_MakeRecord(map);
    IBuffer* b = Buffer_Get(buffer);
    EXPECT_EQ(b->m_position, 10 + static_cast<int32_t>(record.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData) + 10, record.size()), record);

    b->Seek(0, 10);
    const int32_t loaded = static_cast<int32_t>(Num(Call("ds_map_secure_load_buffer", {R(buffer)})));
    ASSERT_GE(loaded, 0);
    ExpectSample(loaded);

    EXPECT_EQ(CallError("ds_map_secure_save_buffer", {R(map), R(999)}), "Illegal Buffer Index 999");
    EXPECT_EQ(Num(Call("ds_map_secure_load_buffer", {R(999)})), -1.0);
    UseMachine("elsewhere");
    b->Seek(0, 10);
    EXPECT_EQ(Num(Call("ds_map_secure_load_buffer", {R(buffer)})), -1.0);
}

TEST_F(SecureMapTest, FailedFileWriteReturnsMinusOneAndLogs) {
    const int32_t map = SampleMap();
    folders.WriteSave("taken/placeholder", "x");
    // A folder stands where the file should go.
    EXPECT_EQ(Num(Call("ds_map_secure_save", {R(map), Str("taken")})), -1.0);
    EXPECT_NE(debug.Text().find("ds_map_secure_save: could not write"), std::string::npos) << debug.Text();
}

}  // namespace
