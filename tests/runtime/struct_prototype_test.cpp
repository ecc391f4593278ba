// The shared prototype of plain structs: its "toString" is inherited, and a store by name makes
// an own member over it.
#include <gtest/gtest.h>

#include "runtime/call.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"

namespace {

RValue NewPlainStruct() {
    RValue v;
    Struct_New(&v);
    Struct_InitObject(&v);
    return v;
}

}  // namespace

TEST(StructPrototype, ToStringIsInheritedAndAStoreMakesAnOwnOne) {
    RValue plain = NewPlainStruct();
    RValue other = NewPlainStruct();
    ASSERT_NE(plain.AsObject(), nullptr);
    RValue inherited;
    JS_GetProperty(plain.obj, &inherited, "toString");
    EXPECT_TRUE(RValue_GetCallable(&inherited));
    EXPECT_EQ(inherited.flags & 7u, 6u) << "configurable and writable, not enumerable";
    RValue own;
    JS_GetOwnProperty(plain.obj, &own, "toString");
    EXPECT_EQ(own.Kind(), static_cast<uint32_t>(KIND_UNSET));

    // The inherited member is writable: the store defines the struct's own member.
    const RValue five(5.0);
    JS_Put(plain.obj, &five, "toString", false);
    JS_GetOwnProperty(plain.obj, &own, "toString");
    ASSERT_EQ(own.Kind(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(own.real, 5.0);
    EXPECT_EQ(own.flags & 7u, 7u);
    RValue untouched;
    JS_GetProperty(other.obj, &untouched, "toString");
    EXPECT_TRUE(RValue_GetCallable(&untouched)) << "the prototype keeps its function";
}
