#include "runtime/shared_string.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"

namespace {
std::atomic<CNamedMutex*> g_StringRefLock{nullptr};

CNamedMutex* StringLock() {
    CNamedMutex* lock = g_StringRefLock.load(std::memory_order_acquire);
    if (!lock) {
        auto* made = new CNamedMutex("MemoryManagerMutex");
        if (g_StringRefLock.compare_exchange_strong(lock, made, std::memory_order_acq_rel)) {
            lock = made;
        } else {
            delete made;  // another thread won; `lock` holds its mutex
        }
    }
    return lock;
}

// References other threads let go of that the script thread's count holds.
std::mutex g_QueuedLock;
std::vector<SharedString*> g_Queued;
std::atomic<bool> g_AnyQueued{false};

// Not zeroed: the counts are set here and every maker sets the text and size next. extra bytes
// follow the record in its block.
SharedString* NewRecord(size_t extra = 0) {
    SharedString_ReleaseQueued();
    auto* s =
        static_cast<SharedString*>(MemoryManager::Alloc(sizeof(SharedString) + extra, __FILE__, __LINE__, false));
    s->InitCounts();
    return s;
}

// A text of up to this many bytes with its NUL shares the record's block (one allocation and
// one free for the string); a longer one has a block of its own. The record and such a text
// stay within the memory manager's small blocks.
constexpr size_t kInlineTextBytes = 512 - sizeof(SharedString);

char* InlineText(SharedString* s) { return reinterpret_cast<char*>(s + 1); }

// A record holding a text block of length bytes and a NUL, the NUL written; the text is the
// caller's to fill.
SharedString* NewRecordWithText(int32_t length) {
    const size_t bytes = static_cast<size_t>(length) + 1;
    SharedString* s;
    char* text;
    if (bytes <= kInlineTextBytes) {
        s = NewRecord(bytes);
        text = InlineText(s);
    } else {
        s = NewRecord();
        text = static_cast<char*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    }
    text[length] = '\0';
    s->text = text;
    s->size = length;
    return s;
}

}  // namespace

constinit thread_local bool t_StringOwnerThread = false;

// The thread that runs the static initialisers is the script thread; marked before any of them
// runs, so that the literal strings they make count on it too.
__attribute__((constructor(101))) static void MarkStringOwnerThread() {
    t_StringOwnerThread = true;
}

void SharedString::Merge() {
    // No other thread holds a reference: none can take one now (it would copy it from a value it
    // holds, which would count), so the record goes without the atomic add and without the lock.
    // The acquire pairs with the release of the last reference another thread let go of.
    if (std::atomic_ref<int32_t>(sharedCount).load(std::memory_order_acquire) == 0) {
        FreeUnshared();
        return;
    }
    if (std::atomic_ref<int32_t>(sharedCount).fetch_add(kMerged, std::memory_order_acq_rel) == 0) FreeRecord();
}

void SharedString::ReleaseShared() {
    std::atomic_ref<int32_t> shared(sharedCount);
    int32_t seen = shared.load(std::memory_order_relaxed);
    for (;;) {
        if (seen >= kMerged) {
            if (shared.fetch_sub(1, std::memory_order_acq_rel) == kMerged + 1) FreeRecord();
            return;
        }
        if (seen == 0) break;
        // One of the other threads' references: never below 0, so the script thread's count
        // alone decides the merge.
        if (shared.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return;
    }
    // The reference is one the script thread counted: it lets go of it there.
    std::lock_guard<std::mutex> hold(g_QueuedLock);
    g_Queued.push_back(this);
    g_AnyQueued.store(true, std::memory_order_release);
}

void SharedString_ReleaseQueued() {
    if (!t_StringOwnerThread || !g_AnyQueued.load(std::memory_order_acquire)) return;
    std::vector<SharedString*> queued;
    {
        std::lock_guard<std::mutex> hold(g_QueuedLock);
        queued.swap(g_Queued);
        g_AnyQueued.store(false, std::memory_order_relaxed);
    }
    for (SharedString* s : queued) s->Release();
}

SharedString* SharedString::Create(const char* text) {
    return Create(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

SharedString* SharedString::Create(const char* text, int32_t length) {
    if (!text) {
        SharedString* s = NewRecord();
        s->text = nullptr;
        s->size = 0;
        return s;
    }
    SharedString* s = NewRecordWithText(length);
    std::memcpy(const_cast<char*>(s->text), text, static_cast<size_t>(length));
    return s;
}

SharedString* SharedString::CreateToFill(int32_t length, char** text) {
    SharedString* s = NewRecordWithText(length < 0 ? 0 : length);
    *text = const_cast<char*>(s->text);
    return s;
}

SharedString* SharedString::CreateLiteral(const char* text) {
    SharedString* s = NewRecord();
    s->text = text;
    s->size = text ? (static_cast<int32_t>(std::strlen(text)) | LITERAL_BIT) : 0;
    return s;
}

void SharedString::FreeUnshared() {
    if (!IsLiteral() && text != InlineText(this)) MemoryManager::Free(const_cast<char*>(text));
    text = nullptr;
    size = 0;
    MemoryManager::Free(this);
}

void SharedString::FreeRecord() {
    CNamedMutexLock hold(StringLock());
    FreeUnshared();
}

void SharedString_InitLock() { StringLock(); }
void SharedString_LockRefs() { StringLock()->Lock(); }
void SharedString_UnlockRefs() { StringLock()->Unlock(); }

void RValue_InitString(RValue* value, const char* text) {
    value->str = SharedString::Create(text);
    value->flags = 0;
    value->kind = KIND_STRING;
}

// The new record is made before the old content is released, so a text that lives inside
// the old string (setting a value to its own text) is copied before it can be freed.
void RValue_SetString(RValue* value, const char* text) {
    SharedString* made = SharedString::Create(text);
    if (RValue_KindNeedsRelease(value->kind)) RValue_Free(value);
    value->str = made;
    value->flags = 0;
    value->kind = KIND_STRING;
}

void RValue_SetString(RValue* value, const char* text, int32_t length) {
    SharedString* made = SharedString::Create(text, length);
    if (RValue_KindNeedsRelease(value->kind)) RValue_Free(value);
    value->str = made;
    value->flags = 0;
    value->kind = KIND_STRING;
}

char* RValue_SetStringToFill(RValue* value, int32_t length) {
    char* text = nullptr;
    SharedString* made = SharedString::CreateToFill(length, &text);
    if (RValue_KindNeedsRelease(value->kind)) RValue_Free(value);
    value->str = made;
    value->flags = 0;
    value->kind = KIND_STRING;
    return text;
}

void RValue_SetLiteralString(RValue* value, const char* text) {
    value->str = SharedString::CreateLiteral(text);
    value->flags = 0;
    value->kind = KIND_STRING;
}
