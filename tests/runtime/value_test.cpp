#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/array.h"
#include "runtime/frame.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace {

TEST(RValue, LayoutAndDefaults) {
    static_assert(sizeof(RValue) == 16);
    RValue v;
    EXPECT_EQ(v.kind, KIND_UNSET);
    EXPECT_EQ(v.bits, 0u);
    RValue b(true), f(false), i(3), d(2.5), l(int64_t{7});
    EXPECT_EQ(b.kind, KIND_BOOL);
    EXPECT_EQ(b.real, 1.0);
    EXPECT_EQ(f.real, 0.0);
    EXPECT_EQ(i.kind, KIND_REAL);
    EXPECT_EQ(i.real, 3.0);
    EXPECT_EQ(d.real, 2.5);
    EXPECT_EQ(l.kind, KIND_INT64);
    EXPECT_EQ(l.i64, 7);
}

TEST(RValue, TypedAssignmentsKeepFlagsAndSetKind) {
    RValue v;
    v.flags = 0x40;
    v = true;
    EXPECT_EQ(v.kind, KIND_BOOL);
    EXPECT_EQ(v.real, 1.0);
    v = false;
    EXPECT_EQ(v.real, 0.0);
    v = 5;
    EXPECT_EQ(v.kind, KIND_REAL);
    v = int64_t{-9};
    EXPECT_EQ(v.kind, KIND_INT64);
    EXPECT_EQ(v.flags, 0x40u);
}

TEST(RValue, KindNames) {
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {{KIND_REAL, "number"},  {KIND_STRING, "string"},   {KIND_ARRAY, "array"},  {KIND_PTR, "ptr"},
                 {KIND_VEC3, "vec3"},    {KIND_UNDEFINED, "undefined"}, {KIND_INT32, "int32"}, {KIND_VEC4, "vec4"},
                 {KIND_VEC44, "vec44"},  {KIND_INT64, "int64"},     {KIND_ACCESSOR, "accessor"}, {KIND_NULL, "null"},
                 {KIND_BOOL, "bool"},    {KIND_ITERATOR, "iterator"}, {KIND_REF, "ref"},     {16, "unknown"},
                 {KIND_UNSET, "unknown"}};
    for (const auto& c : cases) {
        RValue v;
        v.kind = c.kind;
        EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
        v.kind = KIND_UNSET;
    }
    VXObjectBase s;
    VXObjectBase m;
    m.objectKind = OBJECT_KIND_METHOD;
    VXObjectBase inst;
    inst.objectKind = OBJECT_KIND_INSTANCE;
    RValue o;
    o.kind = KIND_OBJECT;
    o.obj = &s;
    EXPECT_STREQ(RValue_KindName(&o), "struct");
    o.obj = &m;
    EXPECT_STREQ(RValue_KindName(&o), "method");
    o.obj = &inst;
    EXPECT_STREQ(RValue_KindName(&o), "struct");
    o.kind = KIND_UNSET;
}

TEST(RValue, StringSharingFreesOnce) {
    RValue a;
    RValue_InitString(&a, "hello");
    SharedString* rec = a.str;
    {
        RValue b(a);
        RValue c;
        c = b;
        EXPECT_EQ(rec->refCount, 3);
        EXPECT_STREQ(c.AsCString(), "hello");
    }
    EXPECT_EQ(rec->refCount, 1);
    a = a;  // self-assignment keeps the count
    EXPECT_EQ(rec->refCount, 1);
    EXPECT_EQ(rec->Length(), 5);
    EXPECT_FALSE(rec->IsLiteral());
}

// Texts short enough to share their record's block and longer ones with blocks of their own:
// each reads back whole with its NUL, and goes with its string (a long text's block counts as
// in use until then).
TEST(SharedStrings, TextsOfEveryLengthReadBackAndGoWithTheirString) {
    const auto makeAndDrop = [](int32_t length) {
        std::string text(static_cast<size_t>(length), ' ');
        for (int32_t i = 0; i < length; ++i) text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
        RValue made;
        RValue_SetString(&made, text.data(), length);
        EXPECT_EQ(made.str->Length(), length);
        EXPECT_EQ(std::string(made.str->text), text);
        RValue filled;
        char* fill = RValue_SetStringToFill(&filled, length);
        EXPECT_EQ(fill[length], '\0');
        std::memcpy(fill, text.data(), static_cast<size_t>(length));
        EXPECT_EQ(std::string(filled.str->text), text);
        RValue copy = made;
        made = 0.0;
        EXPECT_EQ(std::string(copy.str->text), text);
        copy = filled;
        filled = 0.0;
        EXPECT_EQ(std::string(copy.str->text), text);
    };
    const auto makeAndDropAll = [&] {
        for (int32_t length : {0, 1, 15, 486, 487, 488, 489, 600, 20000, 100000}) {
            SCOPED_TRACE(length);
            makeAndDrop(length);
        }
    };
    makeAndDropAll();  // once first for the first blocks the memory manager and the test keep
    const int64_t before = MemoryManager::GetBytesInUse();
    makeAndDropAll();
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before);
}

// The script thread counts its references to its strings plainly; another thread counts its own
// atomically, hands back the script thread's through a queue, and counts alone once the
// script thread has let go of all of its.
TEST(SharedStrings, OtherThreadsCountApartFromTheScriptThread) {
    RValue text;
    RValue_InitString(&text, "shared");
    SharedString* s = text.str;
    auto onOtherThread = [](auto&& f) { std::thread(f).join(); };

    // Its own reference, taken and dropped there.
    onOtherThread([&] {
        RValue copy = text;
        EXPECT_EQ(s->sharedCount, 1);
    });
    EXPECT_EQ(s->sharedCount, 0);
    EXPECT_EQ(s->refCount, 1);

    // A reference the script thread counted, dropped there: it waits for the script thread.
    auto* handed = new RValue(text);
    EXPECT_EQ(s->refCount, 2);
    onOtherThread([&] {
        delete handed;
        SharedString_ReleaseQueued();  // only the script thread releases what waits
    });
    EXPECT_EQ(s->refCount, 2);
    SharedString_ReleaseQueued();
    EXPECT_EQ(s->refCount, 1);
    EXPECT_EQ(s->sharedCount, 0);

    // The script thread's last reference goes while the other thread holds one: the record is
    // merged and the other thread's release is the last.
    RValue* held = nullptr;
    onOtherThread([&] { held = new RValue(text); });
    text = 0.0;
    EXPECT_EQ(s->refCount, 0);
    EXPECT_EQ(s->sharedCount, SharedString::kMerged + 1);
    onOtherThread([&] { delete held; });

    // A string made on another thread starts merged; the script thread counts it atomically.
    RValue made;
    onOtherThread([&] { RValue_InitString(&made, "theirs"); });
    EXPECT_EQ(made.str->refCount, 0);
    EXPECT_EQ(made.str->sharedCount, SharedString::kMerged + 1);
    {
        RValue copy = made;
        EXPECT_EQ(made.str->sharedCount, SharedString::kMerged + 2);
    }
    EXPECT_EQ(made.str->sharedCount, SharedString::kMerged + 1);
    EXPECT_STREQ(made.AsCString(), "theirs");
}

// Threads taking and dropping references to one string while the script thread does the same
// leave exactly the script thread's reference.
TEST(SharedStrings, ConcurrentCountsBalance) {
    RValue text;
    RValue_InitString(&text, "busy");
    SharedString* s = text.str;
    std::vector<std::thread> threads;
    std::vector<RValue*> handed;
    for (int i = 0; i < 4000; ++i) handed.push_back(new RValue(text));
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                RValue copy = text;
                delete handed[static_cast<size_t>(t * 1000 + i)];  // one the script thread counted
            }
        });
    for (int i = 0; i < 20000; ++i) {
        RValue copy = text;
        if (i % 64 == 0) SharedString_ReleaseQueued();
    }
    for (std::thread& t : threads) t.join();
    SharedString_ReleaseQueued();
    EXPECT_EQ(s->refCount, 1);
    EXPECT_EQ(s->sharedCount, 0);
}

TEST(RValue, StringOverStringAssignmentMovesOneReference) {
    RValue a, b, target;
    RValue_InitString(&a, "first");
    RValue_InitString(&b, "second");
    target = a;
    EXPECT_EQ(a.str->refCount, 2);
    target.flags = 0x40;
    target = a;  // the same record: no count moves, the flags follow the source
    EXPECT_EQ(a.str->refCount, 2);
    EXPECT_EQ(target.flags, 0u);
    target = b;
    EXPECT_EQ(a.str->refCount, 1);
    EXPECT_EQ(b.str->refCount, 2);
    EXPECT_STREQ(target.AsCString(), "second");
    RValue empty;
    RValue_InitString(&empty, nullptr);  // a string value without text
    target = empty;
    EXPECT_EQ(b.str->refCount, 1);
    EXPECT_EQ(target.str, empty.str);
    EXPECT_EQ(target.AsCString(), nullptr);
}

// Copies taken and dropped on several threads at once leave the count where it was.
TEST(RValue, StringRecordSharedBetweenThreadsKeepsItsCount) {
    RValue shared;
    RValue_InitString(&shared, "shared between threads");
    constexpr int kThreads = 4, kRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&shared] {
            RValue local;
            for (int i = 0; i < kRounds; ++i) {
                RValue copy(shared);
                local = copy;
                RValue_SetUndefined(&local);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.str->refCount, 1);
    EXPECT_STREQ(shared.AsCString(), "shared between threads");
}

TEST(RValue, LiteralTextIsNeverFreed) {
    static const char text[] = "literal text";
    RValue a;
    RValue_SetLiteralString(&a, text);
    EXPECT_TRUE(a.str->IsLiteral());
    EXPECT_EQ(a.str->Length(), 12);
    EXPECT_EQ(a.str->text, text);
    RValue b(a);
    RValue_SetUndefined(&a);
    RValue_SetUndefined(&b);  // the record goes; the constant text stays readable
    EXPECT_STREQ(text, "literal text");
}

TEST(RValue, SetStringFromItsOwnText) {
    RValue a;
    RValue_InitString(&a, "abcdef");
    RValue_SetString(&a, a.AsCString() + 2);
    EXPECT_STREQ(a.AsCString(), "cdef");
}

TEST(RValue, CStringAccessors) {
    RValue n(4.0);
    EXPECT_EQ(n.AsCString(), nullptr);
    EXPECT_STREQ(n.AsCStringOrEmpty(), "");
    RValue s;
    s.kind = KIND_STRING;
    s.str = nullptr;
    EXPECT_EQ(s.AsCString(), nullptr);
    EXPECT_STREQ(s.AsCStringOrEmpty(), "");
    RValue t;
    RValue_InitString(&t, nullptr);
    EXPECT_EQ(t.AsCString(), nullptr);
    EXPECT_EQ(t.str->Length(), 0);
}

struct Counted : OwnedPointer {
    explicit Counted(int* d) : deletions(d) {}
    ~Counted() override { ++*deletions; }
    int* deletions;
};

TEST(RValue, OwnedPointerDeletedOnlyWithFlag) {
    int deletions = 0;
    Counted plain(&deletions);
    RValue p;
    RValue_SetPointer(&p, &plain);
    RValue_Free(&p);
    EXPECT_EQ(deletions, 0);

    RValue o;
    RValue_SetOwnedPointer(&o, new Counted(&deletions));
    EXPECT_EQ(o.flags, RVALUE_FLAG_OWNED);
    RValue_Free(&o);
    EXPECT_EQ(deletions, 1);
}

TEST(RValue, ArrayCountsAndOwner) {
    auto* arr = new RefDynamicArrayOfRValue();
    RValue a;
    a.kind = KIND_ARRAY;
    a.arr = arr;
    arr->refCount = 1;
    {
        RValue b(a);
        EXPECT_EQ(arr->refCount, 2);
        b = a;  // same array: count unchanged
        EXPECT_EQ(arr->refCount, 2);
    }
    EXPECT_EQ(arr->refCount, 1);

    VXObjectBase self;
    VXObjectBase* saved = g_CurrentSelf;
    g_CurrentSelf = &self;
    arr->owner = nullptr;
    RValue_Free(&a);  // releasing an ownerless array makes the current self its owner
    EXPECT_EQ(arr->owner, &self);
    EXPECT_EQ(arr->refCount, 0);
    g_CurrentSelf = saved;
    a.kind = KIND_UNSET;
    delete arr;  // a count of zero does not free the array; the collector does
}

// An object copied over a value of each kind: what the destination held is let go (a string's
// or an array's count drops by one), and the destination ends as the source, flags included.
TEST(RValue, ObjectOverEveryKindReleasesTheOldValue) {
    VXObjectBase object;
    RValue source;
    source.obj = &object;
    source.flags = 0x5;
    source.kind = KIND_OBJECT;
    auto* arr = new RefDynamicArrayOfRValue();
    arr->refCount = 1;
    RValue text;
    RValue_InitString(&text, "held");
    VXObjectBase otherObject;
    for (const uint32_t kind : {KIND_STRING, KIND_ARRAY, KIND_REAL, KIND_OBJECT, KIND_UNDEFINED, KIND_BOOL}) {
        SCOPED_TRACE(kind);
        RValue target;
        switch (kind) {
            case KIND_STRING: target = text; break;
            case KIND_ARRAY:
                target.arr = arr;
                target.kind = KIND_ARRAY;
                ++arr->refCount;
                break;
            case KIND_OBJECT:
                target.obj = &otherObject;
                target.kind = KIND_OBJECT;
                break;
            case KIND_UNDEFINED: RValue_SetUndefined(&target); break;
            case KIND_BOOL: target = true; break;
            default: target = 2.5; break;
        }
        target = source;
        EXPECT_EQ(target.kind, KIND_OBJECT);
        EXPECT_EQ(target.obj, &object);
        EXPECT_EQ(target.flags, 0x5u);
        EXPECT_EQ(text.str->refCount, 1);
        EXPECT_EQ(arr->refCount, 1);
        const RValue& same = target;
        target = same;  // onto itself: unchanged
        EXPECT_EQ(target.obj, &object);
    }
    arr->refCount = 0;
    delete arr;
}

TEST(RValue, MoveLeavesSourceUnset) {
    RValue a;
    RValue_InitString(&a, "moved");
    SharedString* rec = a.str;
    RValue b(std::move(a));
    EXPECT_EQ(a.kind, KIND_UNSET);
    EXPECT_EQ(b.str, rec);
    EXPECT_EQ(rec->refCount, 1);
    RValue c;
    c = std::move(b);
    EXPECT_EQ(c.str, rec);
    EXPECT_EQ(rec->refCount, 1);
}

}  // namespace
