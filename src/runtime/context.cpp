/*
 * Holds the current self and a stack of object pointers. Pushes count only while the collector is
 * enabled; popping returns the depth that is left.
 */
#include "runtime/context.h"

#include <cstddef>
#include <vector>

#include "runtime/gc.h"

VXObjectBase* g_CurrentSelf = nullptr;

namespace {
std::vector<VXObjectBase*>& Stack() {
    static std::vector<VXObjectBase*> stack;
    return stack;
}
}  // namespace

void ContextStack_Push(VXObjectBase* object) {
    if (!GC_IsEnabled()) return;
    Stack().push_back(object);
}

int32_t ContextStack_Pop(int32_t n) {
    auto& s = Stack();
    int32_t count = static_cast<int32_t>(s.size()) - n;
    // Popping 3 from a depth of 2 gives -1, raised to 0, so the stack just ends empty.
    if (count < 0) count = 0;
    s.resize(static_cast<size_t>(count));
    return count;
}

VXObjectBase* ContextStack_Top() {
    auto& s = Stack();
    return s.empty() ? nullptr : s.back();
}
