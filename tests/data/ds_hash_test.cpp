// CHash's item form: nodes the table makes for (hash, item), found, removed and cleared with
// each clearing mode's treatment of the items.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "data/ds_hash.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"

namespace {

std::vector<intptr_t> Walk(const CHash& table) {
    std::vector<intptr_t> items;
    for (CHashNode* n = table.First(); n; n = table.After(n)) items.push_back(reinterpret_cast<intptr_t>(CHash::Item(n)));
    return items;
}

void* Tag(intptr_t v) { return reinterpret_cast<void*>(v); }

// Buckets ascending, each in insertion order; the first node of a hash is the one found and
// removed; the bucket count never changes, with or without the lookup index behind the chains.
TEST(CHashItems, InsertFindRemoveKeepBucketAndInsertionOrder) {
    for (const int32_t count : {4, 200}) {
        SCOPED_TRACE(count);
        CHash table(4);
        std::vector<intptr_t> expected[4];
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t hash = static_cast<uint32_t>(i * 7 % 13);
            ASSERT_NE(table.Insert(hash, Tag(i + 1)), nullptr);
            expected[hash & 3].push_back(i + 1);
        }
        std::vector<intptr_t> order;
        for (const auto& bucket : expected) order.insert(order.end(), bucket.begin(), bucket.end());
        EXPECT_EQ(Walk(table), order);
        EXPECT_EQ(table.Count(), count);
        EXPECT_EQ(table.BucketCount(), 4);
        // Hash 7 is taken first by i = 1; a second node with it (i = 14) stays after its removal.
        EXPECT_EQ(table.FindItem(7), Tag(2));
        EXPECT_EQ(table.RemoveItem(7), Tag(2));
        EXPECT_EQ(table.FindItem(7), count > 14 ? Tag(15) : nullptr);
        EXPECT_EQ(table.Count(), count - 1);
        EXPECT_EQ(table.FindItem(99), nullptr);
        EXPECT_EQ(table.RemoveItem(99), nullptr);
        table.Clear(CHASH_KEEP_ITEM);
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(table.First(), nullptr);
        EXPECT_EQ(table.FindItem(0), nullptr);
        ASSERT_NE(table.Insert(5, Tag(9)), nullptr) << "a cleared table takes items again";
        EXPECT_EQ(table.FindItem(5), Tag(9));
    }
}

// Mode 1 releases each entry's key and value and deletes the entry; mode 3 releases them and
// frees MemoryManager memory; mode 2 frees the item's memory only; mode 0 leaves items alone.
TEST(CHashItems, ClearModesReleaseEntriesAndFreeItems) {
    SharedString* text = SharedString::Create("held");
    const auto entryWithText = [text] {
        text->AddRef();
        text->AddRef();
        auto* e = new CHashEntry();
        e->key.kind = KIND_STRING;
        e->key.str = text;
        e->value.kind = KIND_STRING;
        e->value.str = text;
        return e;
    };
    {
        CHash table(8);
        for (uint32_t h = 0; h < 5; ++h) table.Insert(h, entryWithText());
        EXPECT_EQ(text->refCount, 11);
        table.Clear(CHASH_DELETE_ENTRY);
        EXPECT_EQ(text->refCount, 1);
        EXPECT_EQ(table.Count(), 0);
    }
    {
        CHash table(8);
        for (uint32_t h = 0; h < 3; ++h) {
            void* memory = MemoryManager::Alloc(sizeof(CHashEntry), __FILE__, __LINE__, true);
            auto* e = new (memory) CHashEntry();
            text->AddRef();
            e->value.kind = KIND_STRING;
            e->value.str = text;
            table.Insert(h * 8, e);  // one bucket
        }
        EXPECT_EQ(text->refCount, 4);
        table.Clear(CHASH_FREE_ENTRY);
        EXPECT_EQ(text->refCount, 1);
    }
    {
        CHash table(2);
        for (uint32_t h = 0; h < 3; ++h) table.Insert(h, MemoryManager::Alloc(64, __FILE__, __LINE__, true));
        table.Clear(CHASH_FREE_ITEM);  // the sanitizer build finds a leak or a double free here
        EXPECT_EQ(table.Count(), 0);
    }
    {
        CHashEntry kept;
        CHash table(2);
        table.Insert(1, &kept);
        table.Clear(CHASH_KEEP_ITEM);
        EXPECT_EQ(kept.key.kind, KIND_UNSET) << "left alone";
    }
    text->Release();
}

// A table whose nodes are its user's takes no items, and clearing it only forgets its nodes.
TEST(CHashItems, UserNodeTablesRefuseItems) {
    struct Node {
        CHashNode node;
        CHashLinks links;
    } a;
    CHash table(4);
    table.Insert(&a.node, 3);
    EXPECT_EQ(table.Insert(3, Tag(1)), nullptr);
    EXPECT_EQ(table.FindItem(3), nullptr);
    EXPECT_EQ(table.RemoveItem(3), nullptr);
    table.Clear(CHASH_FREE_ITEM);
    EXPECT_EQ(table.Count(), 0);
    CHash offset(4, sizeof(CHashNode) + 8);
    EXPECT_EQ(offset.Insert(1, Tag(1)), nullptr) << "nodes with their links elsewhere are the user's";
}

}  // namespace
