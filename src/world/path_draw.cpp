// Drawing a path as a line strip of the current draw colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/targets.h"
#include "render/vertex_format.h"
#include "world/path.h"

namespace {
// Vertices per strip reservation (each further strip repeats the joint vertex) and the most a
// path of absurd length may ask for.
constexpr int32_t kStripChunk = 16384;
constexpr double kMaxVertices = 1 << 20;
}  // namespace

void CPath::Draw(float x, float y, bool absolute) const {
    float ox = x, oy = y;
    if (!absolute) {
        const PathPoint first = GetPosition(0.0f);
        ox = x - first.x;
        oy = y - first.y;
    }
    const double wanted = std::nearbyint(static_cast<double>(m_length) * 0.25);  // ties to even
    if (!(wanted >= 1.0)) return;
    int32_t n = static_cast<int32_t>(std::min(wanted, kMaxVertices));
    if (m_closed) ++n;
    const float step = 1.0f / static_cast<float>(static_cast<int32_t>(std::min(wanted, kMaxVertices)));
    const uint32_t colour = GR_Draw_GetColour();
    const float z = GR_Draw_GetDepth();
    float t = 0.0f;
    PathPoint previous{};
    bool havePrevious = false;
    for (int32_t done = 0; done < n;) {
        const int32_t fresh = std::min(n - done, kStripChunk - (havePrevious ? 1 : 0));
        const int32_t count = fresh + (havePrevious ? 1 : 0);
        auto* v = static_cast<uint8_t*>(
            Graphics::AllocVerts(PR_LINESTRIP, Graphics::WhiteTexture(), VERTEX_POS_COLOUR, count));
        int32_t i = 0;
        auto put = [&](const PathPoint& p) {
            const float xyz[3] = {p.x + ox, p.y + oy, z};
            std::memcpy(v + static_cast<size_t>(i) * 16, xyz, 12);
            std::memcpy(v + static_cast<size_t>(i) * 16 + 12, &colour, 4);
            ++i;
        };
        if (havePrevious) put(previous);
        for (int32_t k = 0; k < fresh; ++k, ++done) {
            previous = GetPosition(t);
            put(previous);
            t += step;
        }
        havePrevious = true;
    }
}
