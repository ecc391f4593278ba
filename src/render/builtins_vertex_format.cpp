// vertex_format_*: scripts describe their own vertex layouts.
#include <iterator>

#include "render/vertex_format.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"

namespace {

// Argument n, or an undefined value (reported as argument n + 1) when fewer were passed.
int32_t ArgInt32(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetInt32(args, n) : Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0);
}
// Unsigned counterpart of ArgInt32, used for format ids.
uint32_t ArgUInt32(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetUInt32(args, n) : Arg_GetUInt32(Arg_OrUndefined(args, argc, n), 0);
}

// The result is -1 on every path, success included; the number of the format comes from
// vertex_format_end. Elements are added between the two calls, and a second begin before the end
// is refused with an error.
void F_VertexFormatBegin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = -1.0;
    if (argc != 0) {
        Runtime_ReportError("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (!VertexFormat_Begin())
        Runtime_ReportError("vertex_format_begin(): Can't start a new format, still creating another one.");
}

// The named adds: a message when no format is under way, another when 32 elements are there.
void AddNamed(const char* name, int32_t type, int32_t usage) {
    if (!VertexFormat_UnderConstruction()) {
        Runtime_ReportError("%s(): haven't started a new format.", name);
        return;
    }
    if (VertexFormat_NextBit() == 0) {
        Runtime_ReportError("%s(): Too many elements", name);
        return;
    }
    VertexFormat_AddElement(type, usage);
}

void F_VertexFormatAddPosition(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    AddNamed("vertex_format_add_position", 2, VU_POSITION);
}
// Differs from the plain position only in the type code, 3 where that one passes 2; the usage is
// the same.
void F_VertexFormatAddPosition3d(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    AddNamed("vertex_format_add_position_3d", 3, VU_POSITION);
}
void F_VertexFormatAddColour(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    AddNamed("vertex_format_add_colour", 5, VU_COLOR);
}
void F_VertexFormatAddNormal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    AddNamed("vertex_format_add_normal", 3, VU_NORMAL);
}
void F_VertexFormatAddTextcoord(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    AddNamed("vertex_format_add_textcoord", 2, VU_TEXCOORD);
}

// Blend weights and indices are carried as texture coordinates. With no format under way, or
// 32 elements already there, nothing is touched.
void F_VertexFormatAddCustom(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t type = ArgInt32(args, argc, 0);
    const int32_t usage = ArgInt32(args, argc, 1);
    // Type and usage are checked before the state of the format, so a bad value is reported even
    // when no format has been started. Types 1 and 6 pass, 0 and 7 are refused.
    if (type < 1 || type > 6) {
        Runtime_ReportError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        Runtime_ReportError("vertex_format_add_custom(): illegal usage");
        return;
    }
    if (!VertexFormat_UnderConstruction() || VertexFormat_NextBit() == 0) return;
    // Only the usage is replaced; the type is kept. Type 4 with VU_BLENDWEIGHT is added as type 4
    // with VU_TEXCOORD.
    VertexFormat_AddElement(type, (usage == VU_BLENDWEIGHT || usage == VU_BLENDINDICES) ? VU_TEXCOORD : usage);
}

// Closes the format and hands its number to the script. Without a matching begin it reports an
// error and leaves the result untouched.
void F_VertexFormatEnd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    if (!VertexFormat_UnderConstruction()) {
        Runtime_ReportError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    result = static_cast<double>(VertexFormat_End());
}

void F_VertexFormatDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    VertexFormat_Delete(ArgUInt32(args, argc, 0));
}

// Alternate spellings share a handler, so their errors carry the handler's name:
// vertex_format_add_color outside a format reports vertex_format_add_colour.
const BuiltinDef kVertexFormatBuiltins[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_color", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAddTextcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};

}  // namespace

// The row count is taken from the array itself, so it follows the table when rows are added.
void VertexFormat_Register() {
    Function_AddGroup(kVertexFormatBuiltins, static_cast<int32_t>(std::size(kVertexFormatBuiltins)));
}
