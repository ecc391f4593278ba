#include "runtime/vertex_stream.h"

VertexStream g_VertexStream;
