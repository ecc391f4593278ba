// Vertex formats: the built-in layouts (a code below 0x1000000 is its own stride: 16, 24, 36)
// and the layouts scripts build with vertex_format_begin / add / end, kept by id.
#pragma once

#include <cstdint>

#include "platform/gl/gpu_device.h"

constexpr uint32_t VERTEX_FORMAT_USER = 0x1000000u;
constexpr uint32_t VERTEX_POS_COLOUR = 16;        // x y z, colour
constexpr uint32_t VERTEX_TEX_COLOUR_POS = 24;    // u v, colour, x y z
constexpr uint32_t VERTEX_POS_NORM_COLOUR_TEX = 36;  // x y z, nx ny nz, colour, u v
constexpr int32_t VERTEX_FORMAT_MAX_ELEMENTS = 32;

enum VertexUsage : int32_t {
    VU_POSITION = 1, VU_COLOR = 2, VU_NORMAL = 3, VU_TEXCOORD = 4, VU_BLENDWEIGHT = 5, VU_BLENDINDICES = 6,
    VU_PSIZE = 7, VU_TANGENT = 8, VU_BINORMAL = 9, VU_TESSFACTOR = 10, VU_POSITIONT = 11, VU_FOG = 12,
    VU_DEPTH = 13, VU_SAMPLE = 14,
};

struct VertexElement {
    int32_t offset;
    int32_t type;   // 1-4 floats, 5 colour, 6 four bytes
    int32_t usage;  // 1-14
    uint32_t bit;
    int32_t semanticIndex;  // earlier elements of the same usage
};

struct VertexFormat {
    uint32_t id = 0;
    int32_t count = 0;
    VertexElement elements[VERTEX_FORMAT_MAX_ELEMENTS];
    uint32_t elementMask = 0;
    int32_t stride = 0;
    uint32_t usageMask = 0;
};

int32_t VertexFormat_TypeSize(int32_t type);
const char* VertexFormat_UsageName(int32_t usage);  // "INVALID" outside 1-14

// The format of an id, or null (the one-entry cache first).
VertexFormat* VertexFormat_Get(uint32_t id);
// Bytes per vertex of a format code: a built-in code is its own stride; an unknown user id
// writes "Invalid vertex format: 0x%x\n" and gives 0 (nothing is drawn with it).
int32_t VertexFormat_Stride(uint32_t code);
// The device layout of a format code for a program's inputs; false for an unknown code.
bool VertexFormat_Layout(uint32_t code, GpuVertexLayout* out);
void VertexFormat_FreeAll();
// Reverses the bytes of every 4-byte component of count vertices from a byte offset (float
// elements per float, colour and byte elements as one word). size is the data's byte size
// (negative: unlimited); without wrap the count is cut to fit, with wrap positions run modulo
// size. Only platforms whose vertex data must be byte-swapped call it.
void VertexFormat_ByteSwap(const VertexFormat* format, uint8_t* data, int32_t count, int32_t offset, int32_t size,
                           bool wrap);

// Construction (the built-ins go through these).
bool VertexFormat_Begin();  // false when one is under way
VertexFormat* VertexFormat_UnderConstruction();
uint32_t VertexFormat_NextBit();
void VertexFormat_AddElement(int32_t type, int32_t usage);
uint32_t VertexFormat_End();  // 0 when none is under way
void VertexFormat_Delete(uint32_t id);

// vertex_format_* in the order the runner registers them.
void VertexFormat_Register();
