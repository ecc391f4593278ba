// Small shared routines: hashes, powers of two, paths, the sleep shorthand, an owning
// pointer array and a growable text buffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;

// MurmurHash3, x86 32-bit form; blocks are read little-endian whatever the host order.
uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed);

// Upper 32 bits of key x 0x9E3779B97F4A7C55 (wrapping), plus 1.
uint32_t Hash_Int64(int64_t key);

// Smallest power of two >= n for 1 <= n <= 2^31; 0 for n = 0 and for n above 2^31
// (no 32-bit power of two holds it).
uint32_t NextPowerOfTwo(uint32_t n);

// Search comparator for records whose first field is an unsigned 32-bit word:
// the wrapped difference a - b of those words.
int CompareFirstWord(const void* a, const void* b);

// The part of path before its last "/" or "\", with that separator when keepSeparator is
// set; the empty text when there is no separator or the part is empty. Always a new block
// from the memory manager (release with MemoryManager::Free); a null path gives "".
char* Path_GetDirectory(const char* path, bool keepSeparator);

// Makes value a string holding path with a "/" appended unless it already ends in "/" or
// "\"; an empty or null path gives "/".
void RValue_SetPathWithSeparator(RValue* value, const char* path);

// Sleeps for the given number of microseconds (precise: spin the last part for accuracy).
void Timer_Sleep(int64_t micros, bool precise);

// Item blocks of cOwningArrayDelete (memory manager): resize (null block: a new zeroed one;
// null result: out of memory, the old block stays) and free.
void* OwningArray_ResizeItems(void* items, size_t bytes);
void OwningArray_FreeItems(void* items);

// An array of pointers that owns its elements: shrinking deletes the elements that fall off
// through DeleteElement, growing fills the new slots with null.
template <typename T>
class cOwningArrayDelete {
public:
    cOwningArrayDelete() = default;
    cOwningArrayDelete(const cOwningArrayDelete&) = delete;
    cOwningArrayDelete& operator=(const cOwningArrayDelete&) = delete;
    // A derived class with its own DeleteElement calls SetLength(0) in its destructor:
    // by the time this one runs, only the plain delete is left.
    virtual ~cOwningArrayDelete() {
        for (int32_t i = 0; i < m_length; ++i) delete m_items[i];
        OwningArray_FreeItems(m_items);
    }

    int32_t Length() const { return m_length; }
    T*& operator[](int32_t i) { return m_items[i]; }
    T* operator[](int32_t i) const { return m_items[i]; }
    T** Items() { return m_items; }

    void SetLength(int32_t n) {
        if (n < 0) n = 0;
        if (n == m_length) return;
        for (int32_t i = n; i < m_length; ++i) {
            T* element = m_items[i];
            m_items[i] = nullptr;
            if (element) DeleteElement(element);
        }
        if (n > 0) {
            void* block = OwningArray_ResizeItems(m_items, static_cast<size_t>(n) * sizeof(T*));
            if (!block) return;  // out of memory: the array keeps its old length
            m_items = static_cast<T**>(block);
            for (int32_t i = m_length; i < n; ++i) m_items[i] = nullptr;
        } else {
            OwningArray_FreeItems(m_items);
            m_items = nullptr;
        }
        m_length = n;
    }

protected:
    // The element-delete operation.
    virtual void DeleteElement(T* element) { delete element; }

private:
    int32_t m_length = 0;
    T** m_items = nullptr;
};

// A growable NUL-terminated text in a C heap block.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();

    // Room for at least extra more bytes: capacity x 1.5 (extra x 1.5 when empty), or
    // (length + extra) x 1.5 when that is larger.
    void Grow(int32_t extra);
    // printf-style append of at most MAX_APPEND characters of formatted text.
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Clear();

    const char* Text() const { return m_data ? m_data : ""; }
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }

    static constexpr int32_t MAX_APPEND = 4096;

private:
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    char* m_data = nullptr;
};
