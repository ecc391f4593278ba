// With-loops: run a body once per instance or struct that a target names, with self set to
// each target in turn and other set to the object that started the loop.
//
// Compiled code drives a WithIterator that lives in its own frame: when Begin returns more
// than 0 it runs the body, then runs it again while Next returns true; End always follows.
// The With() wrapper below does exactly that and restores everything on every exit.
#pragma once

#include <cstdint>
#include <type_traits>

#include "runtime/frame.h"
#include "runtime/value.h"

struct VXObjectBase;

// Target codes that are not object indices or instance ids.
constexpr int32_t WITH_SELF = -1;
constexpr int32_t WITH_OTHER = -2;
constexpr int32_t WITH_ALL = -3;
constexpr int32_t WITH_NOONE = -4;
constexpr int32_t WITH_GLOBAL = -5;
constexpr int32_t WITH_INSTANCE_ID_BASE = 100000;

struct WithIterator {
    VXObjectBase* savedSelf = nullptr;
    VXObjectBase* savedOther = nullptr;
    // The targets still to visit, behind a null first slot; null when the loop has no list.
    VXObjectBase** targets = nullptr;
    // One past the next target to visit.
    VXObjectBase** cursor = nullptr;
    // The list of single-target loops (self, other, one instance, one struct): no allocation.
    VXObjectBase* single = nullptr;

    WithIterator() = default;
    // Frees the target list when an exception leaves the loop before End.
    ~WithIterator() { FreeTargets(); }
    WithIterator(const WithIterator&) = delete;
    WithIterator& operator=(const WithIterator&) = delete;

    // Saves self and other, takes a snapshot of the targets, sets self and other for the
    // first pass. Returns how many targets there are, 0 for none, -1 for the codes that name
    // nothing (noone, global, undefined, ...).
    int Begin(VXObjectBase** self, VXObjectBase** other, const RValue* target) {
        savedSelf = *self;
        savedOther = *other;
        if (target->Kind() == KIND_OBJECT && target->obj && !targets) {
            // A struct, instance or method value: the common case of compiled code.
            single = nullptr;
            targets = &single;
            cursor = targets + 1;
            *self = target->obj;
            *other = savedSelf;
            return 1;
        }
        return BeginTargets(self, other, target);
    }
    // Moves self to the next target; false when there is none left.
    bool Next(VXObjectBase** self) {
        if (!targets || cursor <= targets) return false;
        --cursor;
        if (!*cursor) return false;
        *self = *cursor;
        return true;
    }
    // Frees the target list and restores the saved self and other.
    void End(VXObjectBase** self, VXObjectBase** other) {
        FreeTargets();
        *self = savedSelf;
        *other = savedOther;
    }

private:
    int BeginTargets(VXObjectBase** self, VXObjectBase** other, const RValue* target);
    int BeginCode(VXObjectBase** self, VXObjectBase** other, int32_t code);
    int BeginSingle(VXObjectBase** self, VXObjectBase** other, VXObjectBase* object);
    int BeginAll(VXObjectBase** self, VXObjectBase** other);
    int BeginObject(VXObjectBase** self, VXObjectBase** other, int32_t objectIndex);
    int BeginInstance(VXObjectBase** self, VXObjectBase** other, int32_t instanceId);
    void FreeTargets() {
        if (targets && targets != &single) FreeList();
        targets = nullptr;
        cursor = nullptr;
    }
    void FreeList();
};

namespace zsc {

// One `with` statement: saves self, other and the current self, and restores them when it
// goes, whether the loop ends, breaks or an exception passes through.
class WithScope {
public:
    WithScope(VXObjectBase*& self, VXObjectBase*& other)
        : m_self(self), m_other(other), m_currentSelf(g_CurrentSelf) {
        m_iterator.savedSelf = self;
        m_iterator.savedOther = other;
    }
    ~WithScope() {
        m_iterator.End(&m_self, &m_other);
        g_CurrentSelf = m_currentSelf;
    }
    WithScope(const WithScope&) = delete;
    WithScope& operator=(const WithScope&) = delete;

    int Begin(const RValue& target) { return m_iterator.Begin(&m_self, &m_other, &target); }
    bool Next() { return m_iterator.Next(&m_self); }

private:
    WithIterator m_iterator;
    VXObjectBase*& m_self;
    VXObjectBase*& m_other;
    VXObjectBase* m_currentSelf;
};

// with (target) { body }: runs body() once per target with self (and the current self) set
// to it and other set to the starting self. A body that returns bool stops the loop by
// returning false (`break`); returning early from the body is `continue`.
template <class Body>
void With(VXObjectBase*& self, VXObjectBase*& other, const RValue& target, Body&& body) {
    WithScope scope(self, other);
    if (scope.Begin(target) <= 0) return;
    do {
        g_CurrentSelf = self;
        if constexpr (std::is_same_v<std::invoke_result_t<Body&>, bool>) {
            if (!body()) break;
        } else {
            body();
        }
    } while (scope.Next());
}

}  // namespace zsc
