// The managed instance the rollback benchmarks measure: ten variables of every kind a state
// carries (seven reals, a string, an array of 8 and a struct of two reals).
#pragma once

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "world/instance.h"

// The reals are realBase + 0 .. realBase + 6, in r0 .. r6.
inline void FillManagedInstance(CInstance* i, double realBase) {
    static const char* const kReals[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6"};
    for (int32_t r = 0; r < 7; ++r) *i->GetMemberRefByName(kReals[r]) = realBase + r;
    RValue_SetString(i->GetMemberRefByName("name"), "managed instance");
    RValue arr;
    Array_Create(&arr, 8);
    *i->GetMemberRefByName("list") = arr;
    RValue st;
    Struct_New(&st);
    Struct_InitObject(&st);
    st.obj->PutReal("hp", 10);
    st.obj->PutReal("mp", 4);
    *i->GetMemberRefByName("stats") = st;
}
