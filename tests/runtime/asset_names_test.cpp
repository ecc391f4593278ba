// The name table of one asset kind: the lowest slot of a shared name is found, and renaming or
// emptying a slot hands the name on to the next slot that carries it.
#include <gtest/gtest.h>

#include "runtime/asset_names.h"

namespace {

TEST(AssetNameTable, SharedNamesRenamesAndEmptiedSlots) {
    AssetNameTable names;
    names.Set(4, "spr");
    names.Set(1, "spr");
    names.Set(2, nullptr);  // an asset without a name
    EXPECT_EQ(names.Find("spr"), 1);
    EXPECT_TRUE(names.Has(2));
    EXPECT_EQ(names.Name(2), nullptr);
    EXPECT_FALSE(names.Has(3));
    EXPECT_EQ(names.Find(""), -1);

    names.Set(1, "other");  // renamed: the next slot of the old name answers
    EXPECT_EQ(names.Find("spr"), 4);
    EXPECT_EQ(names.Find("other"), 1);
    names.Erase(4);
    EXPECT_EQ(names.Find("spr"), -1);
    EXPECT_EQ(names.Name(4), nullptr);
    names.Set(0, "other");
    EXPECT_EQ(names.Find("other"), 0);
    EXPECT_STREQ(names.Name(1), "other");

    names.Clear();
    EXPECT_EQ(names.Find("other"), -1);
    EXPECT_FALSE(names.Has(0));
    EXPECT_EQ(names.Find(nullptr), -1);
}

// The index keeps the text of the lowest slot of a name: when that slot goes, the next one's text
// takes over, and a slot set again to its own name reads its own text.
TEST(AssetNameTable, TheLowestSlotOfANameHandsItOn) {
    AssetNameTable names;
    for (int32_t slot : {7, 3, 5}) names.Set(slot, "enemy");
    names.Set(3, names.Name(3));
    EXPECT_EQ(names.Find("enemy"), 3);
    EXPECT_STREQ(names.Name(3), "enemy");
    names.Erase(3);
    EXPECT_EQ(names.Find("enemy"), 5);
    names.Set(5, "boss");
    EXPECT_EQ(names.Find("enemy"), 7);
    names.Set(2, "enemy");
    EXPECT_EQ(names.Find("enemy"), 2);
    names.Erase(2);
    names.Erase(7);
    EXPECT_EQ(names.Find("enemy"), -1);
    EXPECT_EQ(names.Find("boss"), 5);
}

}  // namespace
