/*
 * Gives sequence objects their change stamps, script prototypes and owned text. Construction
 * stamps an object from a shared counter, which HasChangedSince later compares against. Installing
 * a class stores its property records, so it must come before Apply, which sets up objects through
 * the class's cached prototype. A shared-objects reset drops the noted prototypes, and the next
 * Apply starts again from null.
 */
#include "anim/sequence_object.h"

#include <cstdlib>
#include <cstring>

#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/services.h"

int32_t g_SequenceChangeCounter = 1;

namespace {

// Every class that has made its prototype: the prototypes hold members under variable ids, so
// they are made again when the variable tables are.
constexpr int32_t kMaxClasses = 64;
SequenceNativeClass* s_classes[kMaxClasses];
int32_t s_classCount = 0;

// Classes stay listed after their prototype is dropped; NoteClass's duplicate scan keeps a later
// Apply from listing them twice.
void ForgetPrototypes() {
    for (int32_t i = 0; i < s_classCount; ++i) {
        if (s_classes[i]->prototype) GCRoots_Remove(s_classes[i]->prototype);
        s_classes[i]->prototype = nullptr;
    }
}

void NoteClass(SequenceNativeClass* cls) {
    static const bool s_registered = (Runtime_AddSharedObjectsResetHandler(ForgetPrototypes), true);
    (void)s_registered;
    for (int32_t i = 0; i < s_classCount; ++i)
        if (s_classes[i] == cls) return;
    if (s_classCount < kMaxClasses) s_classes[s_classCount++] = cls;
}

}  // namespace

CSequenceBaseClass::CSequenceBaseClass() : VXObjectBase(0, KIND_UNSET) {
    objectKind = OBJECT_KIND_STRUCT;
    Register();
    // With the counter at 5, the object gets stamp 5 and the counter becomes 6: HasChangedSince(4)
    // is then true, HasChangedSince(5) false.
    changeStamp = g_SequenceChangeCounter;
    refreshStamp = g_SequenceChangeCounter;
    ++g_SequenceChangeCounter;
}

bool CSequenceBaseClass::HasChangedSince(int32_t stamp) {
    // Skips the refresh while the counter has not moved since this object's last one.
    if (refreshStamp < g_SequenceChangeCounter) {
        RefreshChangeStamp();
        refreshStamp = g_SequenceChangeCounter;
    }
    return stamp < changeStamp;
}

void SequenceNativeClass_Install(SequenceNativeClass& cls, const NativePropertyRecord* records, int32_t count) {
    if (cls.prototype) GCRoots_Remove(cls.prototype);
    cls.prototype = nullptr;
    cls.records = records;
    cls.recordCount = count;
}

void SequenceNativeClass_Apply(VXObjectBase* object, SequenceNativeClass& cls) {
    if (!object) return;
    if (!cls.prototype) NoteClass(&cls);
    object->SetupNativeClass(&cls.prototype, cls.className, cls.prototypeName, cls.records, cls.recordCount);
}

void SequenceObject_Destroy(VXObjectBase* object) {
    if (object) VXObjectBase::Free(object, false);
}

bool SequenceObject_IsKind(const RValue& value, int32_t objectKind) {
    return value.Kind() == KIND_OBJECT && value.obj && value.obj->objectKind == objectKind;
}

void SeqText::Set(const char* text) {
    char* copy = nullptr;
    if (text) {
        const size_t n = std::strlen(text);
        copy = static_cast<char*>(std::malloc(n + 1));
        if (copy) std::memcpy(copy, text, n + 1);
    }
    // Freed only after copying, so text may point into the current buffer; null text leaves m_text
    // null.
    std::free(m_text);
    m_text = copy;
}
