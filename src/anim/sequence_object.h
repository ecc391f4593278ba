// The common base of every sequence and animation-curve object: a script object with a change
// stamp and a refresh stamp, stamped from one process-wide change counter, so that caches built
// from keyframes and curve points can tell when their inputs changed.
//
// Also here: the per-class native-class descriptors (script class name, prototype name and
// property table, the shared prototype made on first use), an owned-text field, and the
// immediate destruction used while the collector is switched off.
#pragma once

#include <cstdint>

#include "runtime/object.h"

// Advanced by one by every MarkChanged and every new sequence object; starts at 1.
extern int32_t g_SequenceChangeCounter;

class CSequenceBaseClass : public VXObjectBase {
public:
    int32_t changeStamp = 0;   // counter value when the object last changed
    int32_t refreshStamp = 0;  // counter value when it last refreshed its stamp from its children

    // Registers the object (and enters the collector's current generation), both stamps = the
    // counter, counter + 1.
    CSequenceBaseClass();
    ~CSequenceBaseClass() override = default;

    // Raises the change stamp from the objects below this one (nothing in the base).
    virtual void RefreshChangeStamp() {}
    // Refreshes at most once per counter value, then: stamp < change stamp.
    bool HasChangedSince(int32_t stamp);
    // Change stamp = counter, counter + 1.
    void MarkChanged() { changeStamp = g_SequenceChangeCounter++; }
};

// Script class of a family of engine objects: names, property table and the shared prototype
// (made by the first object set up with it, pinned as a collector root). Installing a table
// drops a prototype made before, so the next object builds it with the new table.
struct SequenceNativeClass {
    const char* className;
    const char* prototypeName;
    const NativePropertyRecord* records = nullptr;
    int32_t recordCount = 0;
    VXObjectBase* prototype = nullptr;
};
void SequenceNativeClass_Install(SequenceNativeClass& cls, const NativePropertyRecord* records, int32_t count);
// Gives the object the class's name and prototype (VXObjectBase::SetupNativeClass).
void SequenceNativeClass_Apply(VXObjectBase* object, SequenceNativeClass& cls);

// Destroys a sequence object now (its Release: leaves the registries, clears its members,
// deletes it). Used where the collector is switched off; null does nothing.
void SequenceObject_Destroy(VXObjectBase* object);

// True when the value holds an object of that kind.
bool SequenceObject_IsKind(const RValue& value, int32_t objectKind);

// An owned, optional text ("none" is distinct from the empty text).
class SeqText {
public:
    SeqText() = default;
    ~SeqText() { Set(nullptr); }
    SeqText(const SeqText&) = delete;
    SeqText& operator=(const SeqText&) = delete;
    void Set(const char* text);  // a copy; null: none
    const char* Get() const { return m_text; }           // null when none
    const char* OrEmpty() const { return m_text ? m_text : ""; }
    bool IsNone() const { return m_text == nullptr; }

private:
    char* m_text = nullptr;
};
