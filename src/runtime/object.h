// Script objects. The full member model arrives with the object layer; values only need
// the base type and its object kind here.
#pragma once

#include <cstdint>

enum OBJECT_KIND : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
};

struct VXObjectBase {
    virtual ~VXObjectBase() = default;
    int32_t objectKind = OBJECT_KIND_STRUCT;
};
