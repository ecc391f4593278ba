// Compares two script values as trees: kinds, reals bit for bit (any NaN equals any NaN), string
// texts, 64-bit integers, arrays element by element and structs member by member in their order.
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/array.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variables.h"

namespace testsupport {

// "" when the trees are the same, else where and how they first differ ("$" is the top).
inline std::string TreeDifference(const RValue& a, const RValue& b, const std::string& at = "$") {
    // Kinds are settled first, so every case below can read the same field from both values. A
    // real 1 and a bool true therefore differ here, whatever they hold.
    if (a.Kind() != b.Kind())
        return at + ": kind " + std::to_string(a.Kind()) + " against " + std::to_string(b.Kind());
    switch (a.Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            // Tested before the bytes, since two NaNs can carry different bits and would then be
            // reported.
            if (std::isnan(a.real) && std::isnan(b.real)) return "";
            // Comparing bytes tells 0.0 from -0.0, which == would call equal. The message has six
            // decimals, so 0.1 + 0.2 against 0.3 reads "0.300000 against 0.300000".
            if (std::memcmp(&a.real, &b.real, sizeof a.real) != 0)
                return at + ": " + std::to_string(a.real) + " against " + std::to_string(b.real);
            return "";
        case KIND_INT64:
            return a.i64 == b.i64 ? "" : at + ": " + std::to_string(a.i64) + " against " + std::to_string(b.i64);
        case KIND_STRING: {
            const std::string sa = a.AsCStringOrEmpty(), sb = b.AsCStringOrEmpty();
            return sa == sb ? "" : at + ": \"" + sa + "\" against \"" + sb + "\"";
        }
        case KIND_PTR:
            return a.ptr == b.ptr ? "" : at + ": pointers differ";
        case KIND_ARRAY: {
            const int32_t n = a.arr->Length();
            // Equal lengths keep At(i) in range for both arrays in the loop.
            if (n != b.arr->Length())
                return at + ": " + std::to_string(n) + " elements against " + std::to_string(b.arr->Length());
            for (int32_t i = 0; i < n; ++i) {
                // The path grows with the recursion: element 2 of member "a" is reported at
                // "$.a[2]". The recursion ends only at leaves, so a value must not contain itself.
                std::string d = TreeDifference(*a.arr->At(i), *b.arr->At(i), at + "[" + std::to_string(i) + "]");
                if (!d.empty()) return d;
            }
            return "";
        }
        case KIND_OBJECT: {
            // Two null structs are equal; past this line both pointers can be followed.
            if (!a.obj || !b.obj) return a.obj == b.obj ? "" : at + ": one struct is null";
            const char* ca = a.obj->className ? a.obj->className : "";
            const char* cb = b.obj->className ? b.obj->className : "";
            if (std::strcmp(ca, cb) != 0) return at + ": class " + ca + " against " + cb;
            // Names are joined in iteration order, so members x, y against y, x differ as "x,y,"
            // against "y,x,". A null member table counts the same as an empty one.
            std::string keysA, keysB;
            if (a.obj->members)
                for (const auto& entry : *a.obj->members) keysA += std::string(Variable_GetName(entry.key)) + ",";
            if (b.obj->members)
                for (const auto& entry : *b.obj->members) keysB += std::string(Variable_GetName(entry.key)) + ",";
            if (keysA != keysB) return at + ": members " + keysA + " against " + keysB;
            if (!a.obj->members) return "";
            for (const auto& entry : *a.obj->members) {
                const char* name = Variable_GetName(entry.key);
                // The name lists matched, so a member found in a is looked up in b by the same
                // key.
                std::string d = TreeDifference(*a.obj->FindMember(entry.key), *b.obj->FindMember(entry.key),
                                               at + "." + name);
                if (!d.empty()) return d;
            }
            return "";
        }
        // For the remaining kinds, such as undefined, having the same kind is enough.
        default:
            return "";
    }
}

}  // namespace testsupport
