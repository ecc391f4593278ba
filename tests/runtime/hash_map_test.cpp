/*
 * Tests the id, pointer and string hash maps for correct contents and for the exact slot layout
 * behind them. A shared random mix drives a map and a standard unordered_map with the same
 * operations, compares results step by step and checks the Robin Hood layout at intervals. The
 * remaining tests pick keys by their home slot or by colliding hashes to pin down growth, backward
 * shifting on removal, iteration order, key ownership, deleter calls, rehashing and moves. Many
 * expected slots and capacities follow from the hash function and the 60 percent growth limit, so
 * a change to either means working them out again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/hash_map.h"
#include "runtime/str_hash_map.h"
#include "runtime/support.h"

namespace {

// These sizes assume 8-byte pointers: 16 bytes are just a pointer value plus a 32-bit key and a
// 32-bit hash.
static_assert(sizeof(CIdHashMap<void*>::Entry) == 16);
static_assert(sizeof(CPtrHashMap<void*>::Entry) == 24);
static_assert(sizeof(CStrHashMap<int>::Entry) == 24);

// Makes a recognisable pointer value out of a number; the maps only store and compare it, so it
// must not be dereferenced.
void* AsPtr(uintptr_t n) { return reinterpret_cast<void*>(n); }

// Every occupied slot is at most one step further from home than the slot before it, and
// an entry right after an empty slot sits at home: the layout a Robin Hood table keeps and
// the early stop of its lookups relies on.
template <typename Map>
void ExpectRobinHoodLayout(const Map& map) {
    const int32_t n = map.SlotCount();
    // Works as a modulo only because the slot count is a power of two.
    const int32_t mask = n - 1;
    // Steps from the home slot, wrapping at the end: in a 16-slot table an entry with home 15
    // found in slot 1 gives (1 - 15) & 15 = 2.
    auto distance = [&](int32_t i) { return (i - map.Slots()[i].hash) & mask; };
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A hash of 0 marks an empty slot, so a stored entry must carry a nonzero one.
        if (map.Slots()[i].hash == 0) continue;
        ++used;
        int32_t prev = (i + n - 1) & mask;
        if (map.Slots()[prev].hash == 0) {
            EXPECT_EQ(distance(i), 0) << "slot " << i;
        } else {
            EXPECT_LE(distance(i), distance(prev) + 1) << "slot " << i;
        }
    }
    // Catches a removal or rehash that leaves a stale slot behind or loses an entry while the
    // counter says otherwise.
    EXPECT_EQ(used, map.Count());
}

template <typename Key>
const Key& KeyArg(const Key& key) { return key; }
// The string reference map is keyed by std::string while the map under test takes C strings; this
// overload wins over the template for such keys.
const char* KeyArg(const std::string& key) { return key.c_str(); }

// Random insert / replace / remove / find against a reference map.
template <typename Map, typename Key, typename Ref>
void RunRandomMix(Map& map, const std::vector<Key>& pool, Ref& ref, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> op(0, 99);
    for (int step = 0; step < 20000; ++step) {
        const Key& key = pool[pick(rng)];
        int o = op(rng);
        // Out of 100 draws, 0-44 insert, 45-69 remove and 70-99 look up. Inserts outnumber
        // removals, and since the pool is small many of them replace an existing key.
        if (o < 45) {
            // Kept to 31 bits so the value is not negative and survives the round trip through a
            // pointer in the adapter below.
            int32_t value = static_cast<int32_t>(rng() & 0x7FFFFFFF);
            map.Insert(key, value);
            ref[key] = value;
        } else if (o < 70) {
            bool removed = map.Remove(key);
            EXPECT_EQ(removed, ref.erase(key) == 1);
        } else {
            auto* found = map.Find(key);
            auto it = ref.find(key);
            ASSERT_EQ(found != nullptr, it != ref.end()) << "step " << step;
            if (found) {
                EXPECT_EQ(*found, it->second);
            }
        }
        ASSERT_EQ(map.Count(), static_cast<int32_t>(ref.size()));
        // The layout check walks the whole table, so it runs on every 500th step and once more
        // after the loop.
        if (step % 500 == 0) ExpectRobinHoodLayout(map);
    }
    ExpectRobinHoodLayout(map);
    for (const auto& [key, value] : ref) {
        auto* found = map.Find(KeyArg(key));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
    Ref seen;
    // The emplace fails if a key comes up twice, and the comparison after the loop finds keys that
    // were skipped, left over or paired with the wrong value.
    for (auto& e : map) EXPECT_TRUE(seen.emplace(e.key, e.value).second) << "key visited twice";
    EXPECT_EQ(seen, ref);
}

// Ids whose raw hash is 0 (1903481007) and ids that share their 31-bit hash (k and
// k ^ INT32_MIN) are in the pool with ordinary small and extreme ids.
std::vector<int32_t> IdKeyPool() {
    std::vector<int32_t> pool;
    for (int32_t k = -60; k <= 60; ++k) pool.push_back(k);
    for (int32_t k : {5, 17, 100000, 1903481007, INT32_MAX}) {
        pool.push_back(k);
        // Flipping the top bit turns 5 into INT32_MIN + 5 and INT32_MAX into -1. Since -1, 5 and
        // 17 are already in the small range they are in the pool twice, which only makes them
        // likelier picks.
        pool.push_back(static_cast<int32_t>(static_cast<uint32_t>(k) ^ 0x80000000u));
    }
    return pool;
}

TEST(CIdHashMap, RandomMixMatchesReference) {
    CIdHashMap<int32_t> map;
    std::unordered_map<int32_t, int32_t> ref;
    RunRandomMix(map, IdKeyPool(), ref, 1);
}

TEST(CIdHashMap, PointerValuesRandomMixMatchesReference) {
    // Presents a map of pointers as a map of int32_t so that RunRandomMix can drive it unchanged.
    // Slots and SlotCount pass straight through, so the layout check still sees the real table.
    struct Adapter {
        CIdHashMap<void*> map{8};
        // Backs the pointer returned by Find, which therefore holds its value only until the next
        // successful Find.
        int32_t stored = 0;
        void Insert(int32_t k, int32_t v) { map.Insert(k, AsPtr(static_cast<uintptr_t>(v))); }
        bool Remove(int32_t k) { return map.Remove(k); }
        const int32_t* Find(int32_t k) {
            void** p = map.Find(k);
            if (!p) return nullptr;
            stored = static_cast<int32_t>(reinterpret_cast<uintptr_t>(*p));
            return &stored;
        }
        int32_t Count() const { return map.Count(); }
        int32_t SlotCount() const { return map.SlotCount(); }
        const CIdHashMap<void*>::Entry* Slots() const { return map.Slots(); }
        struct It {
            CIdHashMap<void*>::Iterator it;
            struct E {
                int32_t key, value;
            } e;
            // Rebuilds e from the current entry on each dereference. It returns a reference to
            // that member because the loop in RunRandomMix binds a non-const reference; the
            // reference changes meaning after the iterator moves on.
            E& operator*() {
                e = {it->key, static_cast<int32_t>(reinterpret_cast<uintptr_t>(it->value))};
                return e;
            }
            It& operator++() {
                ++it;
                return *this;
            }
            bool operator!=(const It& o) const { return it != o.it; }
        };
        It begin() { return {map.begin(), {}}; }
        It end() { return {map.end(), {}}; }
    } adapter;
    std::unordered_map<int32_t, int32_t> ref;
    RunRandomMix(adapter, IdKeyPool(), ref, 2);
}

TEST(CPtrHashMap, RandomMixMatchesReference) {
    // Addresses 8 bytes apart share their hash within each 64-byte block, so the key itself
    // must decide; one address hashes to 0 before the stand-in.
    std::vector<const void*> pool;
    for (uintptr_t a = 0x10000; a < 0x10000 + 8 * 150; a += 8) pool.push_back(AsPtr(a));
    // The multiplication by 7 gives 0xFFFFFFFF in 32 bits and adding 1 wraps to 0. The address
    // needs 37 bits, so this relies on a 64-bit uintptr_t.
    const uintptr_t zeroHash = uintptr_t{0x49249249} << 6;
    ASSERT_EQ((static_cast<uint32_t>(zeroHash >> 6) * 7u + 1u) & 0x7FFFFFFFu, 0u);
    pool.push_back(AsPtr(zeroHash));
    pool.push_back(AsPtr(zeroHash + 8));
    // Null is an ordinary key for this map and has to be stored, found and removed like the rest.
    pool.push_back(nullptr);
    CPtrHashMap<int32_t> map;
    std::unordered_map<const void*, int32_t> ref;
    RunRandomMix(map, pool, ref, 3);
}

TEST(CStrHashMap, RandomMixMatchesReference) {
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("name_" + std::to_string(i * 7919));
    texts.push_back("name_24149");
    texts.push_back("name_60718");
    texts.push_back("");
    std::vector<const char*> pool;
    // Taken only after texts is complete: growing that vector could move the strings and leave
    // these pointers dangling, and the borrowing map keeps them as its keys.
    for (const std::string& t : texts) pool.push_back(t.c_str());

    for (auto storage : {CStrHashMap<int32_t>::BORROW_KEYS, CStrHashMap<int32_t>::COPY_KEYS}) {
        CStrHashMap<int32_t> map(128, storage);
        std::unordered_map<std::string, int32_t> ref;
        // The same seed gives both storage modes the same sequence of operations.
        RunRandomMix(map, pool, ref, 4);
    }
}

TEST(CIdHashMap, ReplacingKeepsCountAndCallsDeleterWithOldEntry) {
    struct Seen {
        int32_t key;
        void* value;
    };
    // Static so that the lambda can reach it without a capture. It outlives the test body, hence
    // the clear before use.
    static std::vector<Seen> seen;
    seen.clear();
    {
        CIdHashMap<void*> map;
        map.SetDeleter([](int32_t* key, CIdHashMap<void*>::Entry* e) { seen.push_back({*key, e->value}); });
        map.Insert(1, AsPtr(10));
        map.Insert(2, AsPtr(20));
        map.Insert(3, AsPtr(30));
        map.Insert(2, AsPtr(21));
        EXPECT_EQ(map.Count(), 3);
        EXPECT_EQ(*map.Find(2), AsPtr(21));
        // Only the replacement of 2 has released anything so far, and what the deleter saw was the
        // old value 20, not 21.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].key, 2);
        EXPECT_EQ(seen[0].value, AsPtr(20));

        EXPECT_TRUE(map.Remove(1));
        EXPECT_FALSE(map.Remove(1));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].value, AsPtr(10));

        map.Clear();
        EXPECT_EQ(map.Count(), 0);
        // Clear released the entries for 2 and 3. Only the count is checked, because their order
        // depends on their slots; the failed second Remove(1) added nothing.
        EXPECT_EQ(seen.size(), 4u);
        EXPECT_EQ(map.Find(3), nullptr);
        map.Insert(7, AsPtr(70));
        // Giving the table back releases what it held too, and the map works on as a new one.
        const int32_t capacity = map.Capacity();
        map.Release();
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[4].key, 7);
        EXPECT_EQ(map.Count(), 0);
        EXPECT_EQ(map.Capacity(), capacity);
        EXPECT_EQ(map.Find(7), nullptr);
        // The deleter set at the top is still in force after Release, as the final check on key 8
        // shows.
        map.Insert(8, AsPtr(80));
        EXPECT_EQ(*map.Find(8), AsPtr(80));
    }
    // Destroying the map releases what it still held.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[5].key, 8);
}

TEST(CIdHashMap, GrowsWhenAnInsertFindsMoreThanSixtyPercentUsed) {
    CIdHashMap<int32_t> map;  // capacity 8, threshold 4
    // Inserts one to five find 0 to 4 entries, which is not above the threshold of 4. The sixth
    // finds 5 and doubles the table before storing.
    const int32_t expected[] = {8, 8, 8, 8, 8, 16};
    for (int32_t k = 0; k < 6; ++k) {
        map.Insert(k * 11, k);
        EXPECT_EQ(map.Capacity(), expected[k]) << "after insert " << k + 1;
    }
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(*map.Find(k * 11), k);

    // The check precedes the insert, so a replacement that finds 5 in use grows too.
    CIdHashMap<int32_t> replaced;
    for (int32_t k = 0; k < 5; ++k) replaced.Insert(k, k);
    EXPECT_EQ(replaced.Capacity(), 8);
    replaced.Insert(0, 100);
    EXPECT_EQ(replaced.Capacity(), 16);
    EXPECT_EQ(replaced.Count(), 5);
    EXPECT_EQ(*replaced.Find(0), 100);
}

TEST(CStrHashMap, Capacity128DoublesOnThe78thKey) {
    CStrHashMap<int> map(128, CStrHashMap<int>::COPY_KEYS);
    char name[32];
    for (int i = 1; i <= 78; ++i) {
        std::snprintf(name, sizeof name, "var%d", i);
        map.Insert(name, i);
        // 60 percent of 128 is 76.8, so the threshold is 76. The 77th key finds 76 in use and
        // still fits; the 78th finds 77 and doubles the table.
        EXPECT_EQ(map.Capacity(), i < 78 ? 128 : 256) << "after key " << i;
    }
    for (int i = 1; i <= 78; ++i) {
        std::snprintf(name, sizeof name, "var%d", i);
        ASSERT_NE(map.Find(name), nullptr);
        EXPECT_EQ(*map.Find(name), i);
    }
}

// Finds count ids whose home slot in a 16-slot table is home.
std::vector<int32_t> IdsWithHome(int32_t home, int count, int32_t from = 0) {
    std::vector<int32_t> ids;
    for (int32_t k = from; static_cast<int>(ids.size()) < count; ++k) {
        if ((CIdHashMap_Hash(k) & 15) == home) ids.push_back(k);
    }
    return ids;
}

template <typename Map>
int32_t SlotOf(const Map& map, int32_t key) {
    for (int32_t i = 0; i < map.SlotCount(); ++i) {
        // The hash is tested before the key because an empty slot may hold key 0, which would
        // otherwise pass for the id 0.
        if (map.Slots()[i].hash != 0 && map.Slots()[i].key == key) return i;
    }
    return -1;
}

TEST(CIdHashMap, RemoveShiftsTheDisplacedRunBack) {
    // Three ids at home 3, one at home 4 and one at home 7: slots 3, 4, 5, 6 (two from
    // home) and 7 (at home).
    std::vector<int32_t> a = IdsWithHome(3, 3);
    int32_t b = IdsWithHome(4, 1)[0];
    int32_t c = IdsWithHome(7, 1)[0];
    CIdHashMap<int32_t> map(16);
    for (int32_t k : {a[0], a[1], a[2], b, c}) map.Insert(k, k);
    ASSERT_EQ(map.Capacity(), 16);
    EXPECT_EQ(SlotOf(map, a[0]), 3);
    EXPECT_EQ(SlotOf(map, b), 6);
    EXPECT_EQ(SlotOf(map, c), 7);

    // Freeing slot 3 moves the entries in 4, 5 and 6 back by one, each a step nearer its home. No
    // marker is left for the removed key.
    EXPECT_TRUE(map.Remove(a[0]));
    EXPECT_EQ(SlotOf(map, a[1]), 3);
    EXPECT_EQ(SlotOf(map, a[2]), 4);
    EXPECT_EQ(SlotOf(map, b), 5);
    EXPECT_EQ(SlotOf(map, c), 7);  // at home: the shift stops before it
    // The slot vacated at the end of the shift must read as empty, or b would appear in the table
    // twice.
    EXPECT_EQ(map.Slots()[6].hash, 0);
    for (int32_t k : {a[1], a[2], b, c}) EXPECT_EQ(*map.Find(k), k);
    EXPECT_EQ(map.Find(a[0]), nullptr);

    // Removing from the middle of the run.
    EXPECT_TRUE(map.Remove(a[2]));
    // The removal emptied slot 4, which is b's home, so b comes to rest there at distance 0.
    EXPECT_EQ(SlotOf(map, b), 4);
    ExpectRobinHoodLayout(map);
}

TEST(CIdHashMap, RemoveShiftsBackAcrossTheEndOfTheTable) {
    std::vector<int32_t> d = IdsWithHome(15, 3);
    CIdHashMap<int32_t> map(16);
    for (int32_t k : d) map.Insert(k, k);
    // All three ids have home 15, so the second and third wrap around to slots 0 and 1.
    EXPECT_EQ(SlotOf(map, d[0]), 15);
    EXPECT_EQ(SlotOf(map, d[1]), 0);
    EXPECT_EQ(SlotOf(map, d[2]), 1);
    EXPECT_TRUE(map.Remove(d[0]));
    // The shift has to go on from slot 0 back into slot 15; stopping at the table end would leave
    // d[1] unreachable, since its lookup would begin at an empty slot.
    EXPECT_EQ(SlotOf(map, d[1]), 15);
    EXPECT_EQ(SlotOf(map, d[2]), 0);
    EXPECT_EQ(map.Slots()[1].hash, 0);
    EXPECT_EQ(*map.Find(d[2]), d[2]);
}

TEST(CIdHashMap, IterationFollowsSlotOrderAndIsRepeatable) {
    std::vector<int32_t> keys;
    std::mt19937 rng(9);
    for (int i = 0; i < 60; ++i) keys.push_back(static_cast<int32_t>(rng()));
    CIdHashMap<int32_t> first, second;
    for (int32_t k : keys) {
        first.Insert(k, k ^ 1);
        second.Insert(k, k ^ 1);
    }
    std::vector<int32_t> bySlot;
    for (int32_t i = 0; i < first.SlotCount(); ++i) {
        if (first.Slots()[i].hash != 0) bySlot.push_back(first.Slots()[i].key);
    }
    std::vector<int32_t> iterated, again, other, forEach;
    for (auto& e : first) iterated.push_back(e.key);
    // Lookups between the two passes must not reorder anything. The second map, given the same
    // inserts in the same order, has to iterate alike as well.
    for (int32_t k : keys) ASSERT_NE(first.Find(k), nullptr);
    for (auto& e : first) again.push_back(e.key);
    for (auto& e : second) other.push_back(e.key);
    first.ForEach([&](int32_t key, int32_t& value) {
        EXPECT_EQ(value, key ^ 1);
        forEach.push_back(key);
    });
    // Also relies on the 60 numbers drawn with this seed being distinct, as a repeated key would
    // be stored once.
    EXPECT_EQ(iterated.size(), keys.size());
    EXPECT_EQ(iterated, bySlot);
    EXPECT_EQ(again, iterated);
    EXPECT_EQ(other, iterated);
    EXPECT_EQ(forEach, iterated);
}

TEST(CIdHashMap, IdWithZeroHashIsStoredAndFound) {
    constexpr int32_t id = 1903481007;
    ASSERT_EQ((1u - static_cast<uint32_t>(id) * 1640531535u) & 0x7FFFFFFFu, 0u);
    EXPECT_NE(CIdHashMap_Hash(id), 0);
    CIdHashMap<void*> map;
    EXPECT_EQ(map.Find(id), nullptr);
    map.Insert(id, AsPtr(1));
    map.Insert(0, AsPtr(2));
    ASSERT_NE(map.Find(id), nullptr);
    EXPECT_EQ(*map.Find(id), AsPtr(1));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_TRUE(map.Remove(id));
    EXPECT_EQ(map.Find(id), nullptr);
    EXPECT_EQ(*map.Find(0), AsPtr(2));
}

TEST(CIdHashMap, IdsSharingTheirHashStayTwoKeys) {
    // k and k + 2^31 differ only in the hash bit that is dropped.
    const int32_t k = 5;
    const int32_t twin = static_cast<int32_t>(static_cast<uint32_t>(k) ^ 0x80000000u);
    // An odd multiplier turns a difference of 2^31 into 2^31 again modulo 2^32, and the 31-bit
    // mask removes just that bit.
    ASSERT_EQ(CIdHashMap_Hash(k), CIdHashMap_Hash(twin));
    CIdHashMap<int32_t> map;
    map.Insert(k, 1);
    // Both the home slot and the full hash match k here, so only the key comparison can give the
    // right answer.
    EXPECT_EQ(map.Find(twin), nullptr);
    map.Insert(twin, 2);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(*map.Find(k), 1);
    EXPECT_EQ(*map.Find(twin), 2);
    EXPECT_TRUE(map.Remove(k));
    EXPECT_EQ(map.Find(k), nullptr);
    EXPECT_EQ(*map.Find(twin), 2);
}

TEST(CIdHashMap, FindsEveryIdAlongALongRunAndNoOther) {
    // Seven ids with home 4 and three with home 5 fill slots 4-13 of a 16-slot table, so
    // lookups go up to nine slots past home.
    std::vector<int32_t> run = IdsWithHome(4, 7);
    for (int32_t k : IdsWithHome(5, 3)) run.push_back(k);
    CIdHashMap<void*> map(16);
    for (int32_t k : run) map.Insert(k, AsPtr(static_cast<uint32_t>(k)));
    // The tenth insert finds 9 in use, exactly the threshold for 16 slots (60 percent is 9.6), so
    // the table has not grown and the long run stays intact.
    ASSERT_EQ(map.Capacity(), 16);
    // Looks up through a const reference so that the const form of Find is tested as well.
    const CIdHashMap<void*>& view = map;
    for (int32_t k : run) {
        ASSERT_NE(view.Find(k), nullptr) << k;
        EXPECT_EQ(*view.Find(k), AsPtr(static_cast<uint32_t>(k)));
        EXPECT_EQ(map.FindEntry(k)->key, k);
    }
    // Absent: one more id of each home (stopped by an entry nearer its own home, and by the
    // empty slot after the run), an id whose home is empty, 0 and INT32_MIN (home 1, empty:
    // an empty entry's key is 0), and the id stored under the stand-in hash (home 11).
    for (int32_t k : {IdsWithHome(4, 8).back(), IdsWithHome(5, 4).back(), IdsWithHome(15, 1)[0], 0,
                      INT32_MIN, 1903481007}) {
        EXPECT_EQ(view.Find(k), nullptr) << k;
        EXPECT_FALSE(map.Contains(k)) << k;
    }
    // Finds 10 entries in use, above the threshold of 9, so the table grows to 32 first and the
    // last checks also cover a run spread out again by a rehash.
    map.Insert(0, AsPtr(1));
    map.Insert(INT32_MIN, AsPtr(2));
    EXPECT_EQ(*map.Find(0), AsPtr(1));
    EXPECT_EQ(*map.Find(INT32_MIN), AsPtr(2));
    for (int32_t k : run) EXPECT_EQ(*map.Find(k), AsPtr(static_cast<uint32_t>(k)));
}

TEST(CStrHashMap, NamesSharingTheirHashStayTwoKeys) {
    const char* a = "name_24149";
    const char* b = "name_60718";
    ASSERT_EQ(CStrHashMap_Hash(a), CStrHashMap_Hash(b));
    CStrHashMap<int> map;
    map.Insert(a, 1);
    EXPECT_EQ(map.Find(b), nullptr);
    map.Insert(b, 2);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(*map.Find(a), 1);
    EXPECT_EQ(*map.Find(b), 2);
    // Removing one name must compare the text too; going by the hash alone could take out the
    // other entry.
    EXPECT_TRUE(map.Remove(a));
    EXPECT_EQ(*map.Find(b), 2);
}

TEST(CStrHashMap, CopiedKeysOutliveTheCallersText) {
    CStrHashMap<int> copied(128, CStrHashMap<int>::COPY_KEYS);
    CStrHashMap<int> borrowed(128, CStrHashMap<int>::BORROW_KEYS);
    char buffer[16];
    std::strcpy(buffer, "alpha");
    copied.Insert(buffer, 1);
    borrowed.Insert(buffer, 1);
    EXPECT_NE(copied.begin()->key, buffer);
    EXPECT_EQ(borrowed.begin()->key, buffer);
    // The borrowing map's key now reads beta although it was filed under the hash of alpha, so
    // that map is not searched again before its release. Borrowed text has to stay unchanged while
    // the map uses it.
    std::strcpy(buffer, "beta");
    EXPECT_EQ(*copied.Find("alpha"), 1);
    EXPECT_EQ(copied.Find("beta"), nullptr);
    // A replacement keeps the map's own copy.
    std::string again = "alpha";
    copied.Insert(again.c_str(), 2);
    EXPECT_NE(copied.begin()->key, again.c_str());
    EXPECT_EQ(*copied.Find("alpha"), 2);
    EXPECT_EQ(copied.Count(), 1);
    // A null name is ignored without an error: it is not stored and the count stays at 1.
    copied.Insert(nullptr, 3);
    EXPECT_EQ(copied.Find(nullptr), nullptr);
    EXPECT_EQ(copied.Count(), 1);
    // Giving the table back frees the copies (the leak checker of the sanitizer build sees any
    // left) and leaves borrowed text alone.
    copied.Release();
    borrowed.Release();
    EXPECT_EQ(copied.Find("alpha"), nullptr);
    EXPECT_EQ(borrowed.Count(), 0);
    copied.Insert("gamma", 4);
    EXPECT_EQ(*copied.Find("gamma"), 4);
}

TEST(CIdHashMap, RehashToAnotherCapacityKeepsEveryEntry) {
    CIdHashMap<int32_t> map;
    for (int32_t k = 0; k < 40; ++k) map.Insert(k * 3, k);
    // The capacity doubles on the 6th, 11th, 21st and 40th insert, from 8 up to 128.
    EXPECT_EQ(map.Capacity(), 128);
    // Leaves the ids 0, 3, 6, 9 and 12.
    for (int32_t k = 5; k < 40; ++k) map.Remove(k * 3);

    struct Case {
        int32_t requested, expected;
    };
    // 5 entries need a threshold of at least 5: 16 is the smallest such table.
    for (Case c : {Case{8, 16}, Case{2, 16}, Case{30, 32}, Case{1000, 1024}, Case{16, 16}}) {
        map.Rehash(c.requested);
        EXPECT_EQ(map.Capacity(), c.expected) << "requested " << c.requested;
        EXPECT_EQ(map.Count(), 5);
        for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(*map.Find(k * 3), k);
        ExpectRobinHoodLayout(map);
    }

    CIdHashMap<int32_t> empty;
    empty.Rehash(3);
    // With no entries to hold, only the rounding applies, so a table may be smaller than the
    // default of 8.
    EXPECT_EQ(empty.Capacity(), 4);
    empty.Insert(1, 1);
    EXPECT_EQ(empty.SlotCount(), 4);
}

TEST(CPtrHashMap, MoveTakesTheEntries) {
    int objects[3];
    CPtrHashMap<int32_t, int*> map;
    for (int i = 0; i < 3; ++i) map.Insert(&objects[i], i);
    CPtrHashMap<int32_t, int*> moved(std::move(map));
    EXPECT_EQ(moved.Count(), 3);
    EXPECT_EQ(*moved.Find(&objects[2]), 2);
    EXPECT_EQ(map.Count(), 0);  // NOLINT(bugprone-use-after-move): moved-from maps are empty
    EXPECT_EQ(map.Find(&objects[2]), nullptr);
    // A moved-from map is not just empty but usable, and can take new entries and be moved from
    // again.
    map.Insert(&objects[0], 9);
    EXPECT_EQ(*map.Find(&objects[0]), 9);
    moved = std::move(map);
    EXPECT_EQ(moved.Count(), 1);
    // Move assignment drops the three entries that the target held before and does not merge them
    // with the new one.
    EXPECT_EQ(moved.Find(&objects[2]), nullptr);
}

}  // namespace
