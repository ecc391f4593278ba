/*
 * Draws the world map from a list of places and adds it to the asset table: one backdrop sprite
 * for the room, and for each place up to four lit node sprites, one per language slot.
 * AddWorldMapArt is the way in; on a map not drawn before it runs MakeArt, which first settles
 * where the names stand, then paints the backdrop, then the lit nodes. The `Placed` labels pass
 * from step to step, so that a lit plate lies over the plate painted on the map. The noise is a
 * pure hash of position and seed, so equal input gives equal pixels. Finished art and the font
 * face are shared by the whole process, each behind a mutex of its own.
 */
#include "tools/assets/map_art.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <queue>
#include <utility>

#include "tools/assets/asset_table.h"

namespace assets {

namespace {

// ---- The areas' names and looks ------------------------------------------------------------------

// What a region shows besides its colour.
enum class Feature : uint8_t { None, Trees, Hills, Marsh, Lake, Pond, Dunes };

// The order of `names` is not the language number: WorldMapName maps languages 2, 3 and 4 to slots
// 1, 2 and 3, and everything else to slot 0. Slot 0 must not be null, as it is the fallback for
// the others.
struct AreaLook {
    const char* area;      // the node's name after "obj_world_"
    const char* names[4];  // English, French, German, Dutch; null: the English one
    uint32_t land;         // 0xRRGGBB
    Feature feature;
};

// The four towns keep their names in every language.
constexpr AreaLook kAreas[] = {
    {"quenvelt", {"Quenvelt", nullptr, nullptr, nullptr}, 0xA4C468, Feature::None},
    {"tuvo_belko", {"Tuvo Belko", nullptr, nullptr, nullptr}, 0x8CC470, Feature::None},
    {"salvenor", {"Salvenor", nullptr, nullptr, nullptr}, 0xB0C474, Feature::None},
    {"ferrowyn", {"Ferrowyn", nullptr, nullptr, nullptr}, 0x9CBC6C, Feature::None},
    {"fairy_pool", {"Fairy Pool", "Bassin des Fées", "Feenteich", "Feeënvijver"}, 0x94D4A4, Feature::Pond},
    {"virstenna_palace", {"Virstenna Palace", "Palais de Virstenna", "Palast Virstenna", "Paleis Virstenna"},
     0xC8B884, Feature::None},
    {"kelsibor_cave", {"Kelsibor Cave", "Grotte de Kelsibor", "Kelsibor-Höhle", "Grot van Kelsibor"}, 0x948C7C,
     Feature::Hills},
    {"lumarec_lake", {"Lumarec Lake", "Lac Lumarec", "Lumarec-See", "Lumarecmeer"}, 0x84B884, Feature::Lake},
    {"tressomar_ship", {"Tressomar Ship", "Navire Tressomar", "Schiff Tressomar", "Schip Tressomar"}, 0xDCCC94,
     Feature::Dunes},
    {"shrine_of_brellin", {"Shrine of Brellin", "Sanctuaire de Brellin", "Schrein von Brellin", "Heiligdom van Brellin"},
     0xD4B474, Feature::Dunes},
    {"maldoviq_palace", {"Maldoviq Palace", "Palais de Maldoviq", "Palast Maldoviq", "Paleis Maldoviq"}, 0xAC9474,
     Feature::None},
    {"cendrollo_swamp", {"Cendrollo Swamp", "Marais de Cendrollo", "Cendrollo-Sumpf", "Moeras van Cendrollo"}, 0x74845C,
     Feature::Marsh},
    {"ostrevane_tower", {"Ostrevane Tower", "Tour d'Ostrevane", "Ostrevane-Turm", "Toren van Ostrevane"}, 0x84849C,
     Feature::Hills},
    {"pirthel_forest", {"Pirthel Forest", "Forêt de Pirthel", "Pirthelwald", "Pirthelwoud"}, 0x4C8A50, Feature::Trees},
    {"ruvelle_forest", {"Ruvelle Forest", "Forêt de Ruvelle", "Ruvellewald", "Ruvellewoud"}, 0x5A9448, Feature::Trees},
};

const AreaLook* LookOfNode(const std::string& node) {
    // The prefix is 10 characters long, hence substr(10); rfind from position 0 matches only at
    // the start. A name without the prefix is looked up whole.
    const std::string area = node.rfind("obj_world_", 0) == 0 ? node.substr(10) : node;
    for (const AreaLook& a : kAreas)
        if (area == a.area) return &a;
    // An unknown node is allowed: Backdrop gives it a default land colour and no feature, and
    // WorldMapName builds a name from the node's own.
    return nullptr;
}

// ---- Text ------------------------------------------------------------------------------------------

constexpr int32_t kTextSize = 10;

// Decodes UTF-8. The lead byte's high bits give the number of bytes that follow, -1 marking a byte
// that cannot lead.
std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        const int32_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // A bad lead byte or a sequence cut off by the end of the string gives one '?' and moves
        // on a single byte, so the loop always advances and never reads past the end.
        if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: five bits for one following byte, four for two,
        // three for three. "é" is C3 A9: C3 & 1F = 3, then 3 << 6 | 29 = E9.
        uint32_t c = extra == 0 ? b : b & (0x3Fu >> extra);
        for (int32_t k = 1; k <= extra; ++k) c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3Fu);
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The names are set bold where the font has a bold face beside it.
std::string MapFontFile() {
    const std::string& regular = StandInFontFile();
    const size_t slash = regular.rfind('/');
    const std::string bold = (slash == std::string::npos ? "" : regular.substr(0, slash + 1)) + "DejaVuSans-Bold.ttf";
    // With an error code `exists` does not throw; a folder that cannot be read counts as one
    // without the bold face.
    std::error_code ec;
    return std::filesystem::exists(bold, ec) ? bold : regular;
}

// ---- Drawing ---------------------------------------------------------------------------------------

uint32_t Rgb(uint32_t rgb) { return 0xFF000000u | rgb; }

// Darkens or lightens the three colour channels and keeps the alpha. A factor above 1 saturates at
// 255 for each channel apart, so a bright colour may shift in hue.
uint32_t Scale(uint32_t argb, double f) {
    uint32_t out = argb & 0xFF000000u;
    for (int32_t shift : {16, 8, 0}) {
        const double c = static_cast<double>((argb >> shift) & 0xFF) * f;
        out |= static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << shift;
    }
    return out;
}

// An image being drawn: 0xAARRGGBB, row by row.
struct Canvas {
    int32_t width, height;
    std::vector<uint32_t> px;
    // The default fill of 0 is fully transparent, which LitNode relies on for the pixels round its
    // marker and plate.
    Canvas(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
    bool In(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Unchecked: the caller must know the pixel lies inside. Put and Blend do the clipping, so
    // shapes may hang over the edge.
    uint32_t& At(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * width + x]; }
    void Put(int32_t x, int32_t y, uint32_t c) {
        if (In(x, y)) At(x, y) = c;
    }
    // `c` over what is there, at `c`'s alpha times `cover` / 255.
    void Blend(int32_t x, int32_t y, uint32_t c, uint32_t cover = 255) {
        if (!In(x, y)) return;
        const double sa = ((c >> 24) & 0xFF) / 255.0 * (cover / 255.0);
        if (sa <= 0) return;
        uint32_t& d = At(x, y);
        // The stored colours are not multiplied by their alpha, so the mix is divided by the
        // resulting alpha `oa`. Half-opaque white over an empty pixel gives sa = oa = 0.5 and
        // stays white instead of turning grey. `oa` is at least `sa`, which is above 0 here, so
        // the division holds.
        const double da = ((d >> 24) & 0xFF) / 255.0, oa = sa + da * (1 - sa);
        uint32_t out = static_cast<uint32_t>(std::lround(oa * 255)) << 24;
        for (int32_t shift : {16, 8, 0}) {
            const double sc = (c >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
            out |= static_cast<uint32_t>(std::clamp(std::lround((sc * sa + dc * da * (1 - sa)) / oa), 0L, 255L)) << shift;
        }
        d = out;
    }
};

// Right and Bottom are one past the last pixel, so boxes that only touch have no overlap: one from
// x 0 to 10 beside one starting at 10 gives a width of 0.
struct Box {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t Right() const { return x + w; }
    int32_t Bottom() const { return y + h; }
    int32_t Overlap(const Box& o) const {
        const int32_t ow = std::min(Right(), o.Right()) - std::max(x, o.x);
        const int32_t oh = std::min(Bottom(), o.Bottom()) - std::max(y, o.y);
        return ow > 0 && oh > 0 ? ow * oh : 0;
    }
    Box Union(const Box& o) const {
        const int32_t l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(Right(), o.Right()) - l, std::max(Bottom(), o.Bottom()) - t};
    }
};

// A plate with rounded corners.
void Plate(Canvas& c, const Box& b, uint32_t fill, uint32_t rim) {
    for (int32_t y = b.y; y < b.Bottom(); ++y)
        for (int32_t x = b.x; x < b.Right(); ++x) {
            // The four corner pixels are left out, which is the whole rounding. Each other pixel
            // is blended once, as rim or as fill, so a half-transparent plate has no darker edge;
            // a rim of 0 means the fill runs to the edge.
            const bool cornerX = x == b.x || x == b.Right() - 1, cornerY = y == b.y || y == b.Bottom() - 1;
            if (cornerX && cornerY) continue;
            const bool edge = cornerX || cornerY;
            c.Blend(x, y, edge && rim ? rim : fill);
        }
}

// Text with a one-pixel outline round every stroke, its box's top-left at (x, y).
void Write(Canvas& c, const MapText& t, int32_t x, int32_t y, uint32_t fill, uint32_t outline) {
    // Reads beyond the text's box give 0, which lets the outline pass walk one pixel outside it on
    // all sides.
    const auto cover = [&](int32_t i, int32_t j) -> uint32_t {
        return i >= 0 && j >= 0 && i < t.width && j < t.height ? t.coverage[static_cast<size_t>(j) * t.width + i] : 0;
    };
    // 0 means no outline, so a black one has to be passed with its alpha, as Rgb(0x000000). The
    // outline is laid for the whole text before any fill; done letter by letter it would darken
    // strokes already filled.
    if (outline)
        for (int32_t j = -1; j <= t.height; ++j)
            for (int32_t i = -1; i <= t.width; ++i) {
                uint32_t most = 0;
                for (int32_t dj = -1; dj <= 1; ++dj)
                    for (int32_t di = -1; di <= 1; ++di) most = std::max(most, cover(i + di, j + dj));
                // The strongest coverage among the nine pixels around, half as strong again, so
                // the soft edges of letters still get a firm outline: 100 becomes 150, and 170 or
                // more becomes 255.
                c.Blend(x + i, y + j, outline, std::min<uint32_t>(255, most * 3 / 2));
            }
    for (int32_t j = 0; j < t.height; ++j)
        for (int32_t i = 0; i < t.width; ++i) c.Blend(x + i, y + j, fill, cover(i, j));
}

// A filled disc with an outline.
void Disc(Canvas& c, double cx, double cy, double r, uint32_t fill, uint32_t rim, double rimWidth) {
    for (int32_t y = static_cast<int32_t>(cy - r - 1); y <= static_cast<int32_t>(cy + r + 1); ++y)
        for (int32_t x = static_cast<int32_t>(cx - r - 1); x <= static_cast<int32_t>(cx + r + 1); ++x) {
            // Measured from pixel centres. With radius 7 and rim width 2 the fill reaches to 5 and
            // the rim covers 5 to 7. A rim width of 0 leaves only fill, and a fill of 0 blends
            // nothing, which draws a bare ring.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > r) continue;
            c.Blend(x, y, d > r - rimWidth ? rim : fill);
        }
}

// ---- Noise -----------------------------------------------------------------------------------------

double Hash(int32_t x, int32_t y, uint32_t seed) {
    // The arithmetic is unsigned so that it wraps by definition; a change to any constant or seed
    // reshapes the coast, waves and trees. The low 24 bits over 2^24 give a value from 0 up to,
    // but not including, 1.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

double ValueNoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const double tx = x - fx, ty = y - fy;
    // Smoothed weights with a slope of 0 at both ends of a cell. Neighbouring cells share their
    // corner values, so the noise runs on without seams or visible creases.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
                 d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Noise of three scales, 0 to 1.
double Fractal(double x, double y, uint32_t seed) {
    // The weights sum to 1, which keeps the result in the range of a single noise. Callers
    // subtract 0.5 to push a limit both ways.
    return 0.6 * ValueNoise(x / 48, y / 48, seed) + 0.3 * ValueNoise(x / 19, y / 19, seed + 1) +
           0.1 * ValueNoise(x / 7, y / 7, seed + 2);
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    // The nearest point of the segment, as a fraction of its length held between the two ends. Two
    // places on the same point make a segment of length 0, which counts as that point rather than
    // dividing by 0.
    const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// Steps (four-neighbour) from every pixel to the nearest one of `from`, up to `cap`.
std::vector<uint8_t> Steps(const std::vector<uint8_t>& from, int32_t w, int32_t h, uint8_t cap) {
    // A breadth-first walk from all the sources at once. Pixels it does not reach keep `cap`, so
    // `cap` reads as "this far or farther"; with no source at all every pixel holds it.
    std::vector<uint8_t> d(from.size(), cap);
    std::queue<int32_t> q;
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i]) {
            d[i] = 0;
            q.push(static_cast<int32_t>(i));
        }
    while (!q.empty()) {
        const int32_t i = q.front();
        q.pop();
        const int32_t x = i % w, y = i / w;
        // Stops before writing `cap` itself: with a cap of 8 the largest distance recorded is 7,
        // and pixels 8 or more steps away keep the 8 they began with.
        if (d[static_cast<size_t>(i)] + 1 >= cap) continue;
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t n = static_cast<size_t>(ny) * w + nx;
            if (d[n] > d[static_cast<size_t>(i)] + 1) {
                d[n] = static_cast<uint8_t>(d[static_cast<size_t>(i)] + 1);
                q.push(static_cast<int32_t>(n));
            }
        }
    }
    return d;
}

// ---- Layout ----------------------------------------------------------------------------------------

constexpr int32_t kMarkerRadius = 7;
// More than the marker's radius of 7, so at least one clear pixel stays between a marker and its
// plate.
constexpr int32_t kLabelGap = 9;  // from the point to the plate
constexpr int32_t kPadX = 3, kPadY = 1;
constexpr int32_t kMapEdge = 18;  // the border pieces and a little more

enum class Side { Right, Left, Below, Above };

// The edge facing the point is fixed and the plate grows away from it, or evenly to both sides
// when it stands below or above. For a 40 by 12 text at (100, 50), Right gives x 109, y 43, width
// 46 and height 14, and Left gives x 45.
Box PlateAt(Side side, int32_t px, int32_t py, int32_t textW, int32_t textH) {
    const int32_t w = textW + 2 * kPadX, h = textH + 2 * kPadY;
    switch (side) {
        case Side::Right: return {px + kLabelGap, py - h / 2, w, h};
        case Side::Left: return {px - kLabelGap - w, py - h / 2, w, h};
        case Side::Below: return {px - w / 2, py + kLabelGap, w, h};
        case Side::Above: return {px - w / 2, py - kLabelGap - h, w, h};
    }
    return {};
}

// `place` points into the caller's vector of places, which must stay alive and unmoved while the
// labels are in use.
struct Placed {
    const WorldMapPlace* place;
    const AreaLook* look;
    std::string name{};  // English
    MapText text{};
    Side side = Side::Right;
    Box plate{};
};

// Each name on the side of its point where it stays on the map and clear of the other names and
// markers (the first side that does, in the order right, left, below, above).
std::vector<Placed> Lay(const std::vector<WorldMapPlace>& places, int32_t width, int32_t height) {
    // All texts are rendered before any is placed. Names then take their sides in list order and
    // are not moved again, so the order of `places` can change the layout.
    std::vector<Placed> out;
    for (const WorldMapPlace& p : places) {
        Placed l{.place = &p, .look = LookOfNode(p.node)};
        l.name = WorldMapName(p.node, 0);
        l.text = RenderMapText(l.name);
        out.push_back(std::move(l));
    }
    const auto markerBox = [](const WorldMapPlace& p) {
        return Box{p.x - kMarkerRadius - 1, p.y - kMarkerRadius - 1, 2 * kMarkerRadius + 2, 2 * kMarkerRadius + 2};
    };
    for (size_t i = 0; i < out.size(); ++i) {
        Placed& l = out[i];
        int64_t best = std::numeric_limits<int64_t>::max();
        for (Side side : {Side::Right, Side::Left, Side::Below, Side::Above}) {
            const Box b = PlateAt(side, l.place->x, l.place->y, l.text.width, l.text.height);
            int64_t cost = 0;
            // How many pixels the plate sticks out beyond the margin, summed over the four sides.
            const int32_t outside = std::max(0, kMapEdge - b.x) + std::max(0, b.Right() - (width - kMapEdge)) +
                                    std::max(0, kMapEdge - b.y) + std::max(0, b.Bottom() - (height - kMapEdge));
            // One pixel outside weighs as much as 100 square pixels of overlap, so a name would
            // sooner cover a little of another than leave the map. When no side is free, the
            // cheapest one is taken.
            cost += 1000 * static_cast<int64_t>(outside);
            for (size_t k = 0; k < out.size(); ++k) {
                // Only earlier names have a plate to avoid, as later ones are not placed yet.
                // Markers are known from the start, so all the others count.
                if (k < i) cost += 10 * out[k].plate.Overlap(b);
                if (k != i) cost += 10 * markerBox(*out[k].place).Overlap(b);
            }
            // Strictly less, so on equal cost the earlier side of the list stays.
            if (cost < best) {
                best = cost;
                l.side = side;
                l.plate = b;
            }
        }
    }
    return out;
}

// Roads: the shortest network that joins every area (each joined to its nearest area not yet
// reached from the first).
std::vector<std::pair<size_t, size_t>> Roads(const std::vector<WorldMapPlace>& places) {
    // Grows from the first place and gives one road fewer than there are places, as index pairs
    // into `places`. Each round tries every pair, which is cheap only while the places are few.
    std::vector<std::pair<size_t, size_t>> roads;
    if (places.empty()) return roads;
    std::vector<bool> in(places.size(), false);
    in[0] = true;
    for (size_t added = 1; added < places.size(); ++added) {
        double best = std::numeric_limits<double>::max();
        std::pair<size_t, size_t> road{0, 0};
        for (size_t a = 0; a < places.size(); ++a)
            for (size_t b = 0; b < places.size(); ++b)
                if (in[a] && !in[b]) {
                    const double d = std::hypot(places[a].x - places[b].x, places[a].y - places[b].y);
                    if (d < best) {
                        best = d;
                        road = {a, b};
                    }
                }
        // Marks the new place as joined, so it is never reached twice and the network has no
        // loops.
        in[road.second] = true;
        roads.push_back(road);
    }
    return roads;
}

// ---- The backdrop ----------------------------------------------------------------------------------

constexpr uint32_t kDeepSea = 0x1E4676, kShallowSea = 0x3A6C9E, kWave = 0x6490C0;
constexpr uint32_t kCoast = 0x2C2818, kBeach = 0xE0D4A0;
constexpr uint32_t kRoad = 0xE4D2A4, kRoadEdge = 0x6A5434;
constexpr uint32_t kInk = 0x101010;
constexpr uint32_t kOpenFill = 0xF4C42C, kOpenHeart = 0xFFFCE8;      // open from the start: gold
constexpr uint32_t kSealedFill = 0xC8D0DC, kSealedHeart = 0x30343C;  // opened on the way: stone
constexpr uint32_t kOpenName = 0xFFE070, kSealedName = 0xFFFFFF;
// Carries its own alpha, about 69 percent, so the map shows through the plates. The 0xRRGGBB
// colours above have none and would blend to nothing without Rgb.
constexpr uint32_t kPlate = 0xB0141018;

// The legend draws its samples with this too, so they keep matching the markers on the map.
void Marker(Canvas& c, const WorldMapPlace& p) {
    const double cx = p.x + 0.5, cy = p.y + 0.5;  // on the point's pixel
    Disc(c, cx, cy, kMarkerRadius, Rgb(p.alwaysOpen ? kOpenFill : kSealedFill), Rgb(kInk), 2);
    Disc(c, cx, cy, 2.5, Rgb(p.alwaysOpen ? kOpenHeart : kSealedHeart), Rgb(p.alwaysOpen ? kOpenHeart : kSealedHeart), 0);
}

// What the two markers mean, along the map's top edge, within the view's width from the map's
// left edge (where the title shows the map: the legend is not cut by the view's edge there, and
// stands right of the title's menu as far as it can): where it covers no name or marker, as far
// right in that span as that allows.
void Legend(Canvas& c, const std::vector<WorldMapPlace>& places, const std::vector<Placed>& labels, int32_t view) {
    const MapText open = RenderMapText("Open from the start"), later = RenderMapText("Opened on the way");
    const int32_t row = std::max(open.height, later.height) + 2;
    // As wide as the marker, a gap of 6 and the longer of the two texts, with room for two rows.
    const int32_t w = 2 * kMarkerRadius + 6 + std::max(open.width, later.width) + 2 * kPadX, h = 2 * row + 2 * kPadY;
    Box best{};
    int64_t bestCost = std::numeric_limits<int64_t>::max();
    const int32_t span = std::min(c.width, view);
    for (int32_t x = kMapEdge; x + w <= span - kMapEdge; x += 4) {
        const Box b{x, kMapEdge + 2, w, h};
        // The base cost is the distance from the right limit, which pulls the legend right. One
        // square pixel of a covered plate or marker costs as much as 1000 pixels of that distance.
        int64_t cost = span - kMapEdge - (x + w);
        for (const Placed& l : labels) cost += 1000 * static_cast<int64_t>(l.plate.Overlap(b));
        for (const WorldMapPlace& p : places)
            cost += 1000 * static_cast<int64_t>(
                               Box{p.x - kMarkerRadius, p.y - kMarkerRadius, 2 * kMarkerRadius, 2 * kMarkerRadius}.Overlap(b));
        if (cost < bestCost) {
            bestCost = cost;
            best = b;
        }
    }
    // No position was tried because the span is narrower than the legend, so the map goes without
    // one.
    if (best.w == 0) return;
    Plate(c, best, kPlate, Rgb(kInk));
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t top = best.y + kPadY + k * row;
        WorldMapPlace sample{.node = {}, .x = best.x + kPadX + kMarkerRadius, .y = top + row / 2, .alwaysOpen = k == 0};
        Marker(c, sample);
        Write(c, k == 0 ? open : later, best.x + kPadX + 2 * kMarkerRadius + 6, top + 1,
              Rgb(k == 0 ? kOpenName : kSealedName), Rgb(0x000000));
    }
}

Canvas Backdrop(const std::vector<WorldMapPlace>& places, const std::vector<Placed>& labels, int32_t w, int32_t h,
                int32_t view) {
    const auto roads = Roads(places);
    const size_t n = static_cast<size_t>(w) * h;
    // Land: round every area and along every road, its coast broken by noise, sea at the edges.
    std::vector<uint8_t> land(n, 0);
    // The index in `places` of the area that owns the pixel, filled in for sea pixels too; -1 when
    // there are no places.
    std::vector<int16_t> region(n, -1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double s = 0, nearest = std::numeric_limits<double>::max();
            int16_t owner = -1;
            // From -14 to 14 pixels, added to the distance for places of odd index and subtracted
            // for even ones, so that borders between the two kinds wind. With a wobble of 10, a
            // pixel 50 from both counts as 60 from the odd one and 40 from the even one, and goes
            // to the even one.
            const double wobble = (Fractal(x, y, 7) - 0.5) * 28;
            for (size_t i = 0; i < places.size(); ++i) {
                const double d = std::hypot(x - places[i].x, y - places[i].y);
                // Falls from 1 at the point to 0 at 72 pixels. Against the limit of 0.28 below,
                // that alone makes land out to about 52 pixels; the strip along a road, fading
                // over 26, reaches about 19.
                s = std::max(s, 1 - d / 72);
                if (d + wobble * (i % 2 ? 1 : -1) < nearest) {
                    nearest = d + wobble * (i % 2 ? 1 : -1);
                    owner = static_cast<int16_t>(i);
                }
            }
            for (const auto& [a, b] : roads)
                s = std::max(s, 1 - SegmentDistance(x, y, places[a].x, places[a].y, places[b].x, places[b].y) / 26);
            // Moves the land value by up to 0.35 either way, which breaks up the circles and
            // strips into bays and headlands.
            s += (Fractal(x, y, 3) - 0.5) * 0.7;
            const double edge = std::min({x, y, w - 1 - x, h - 1 - y});
            // Takes 0.9 off at the very edge, fading to nothing 34 pixels in, so that land near
            // the border tends to sink.
            s -= std::max(0.0, (34 - edge) / 34) * 0.9;
            const size_t i = static_cast<size_t>(y) * w + x;
            land[i] = s > 0.28 ? 1 : 0;
            region[i] = owner;
        }
    // Each area's point stands on land.
    for (const WorldMapPlace& p : places)
        for (int32_t y = p.y - 10; y <= p.y + 10; ++y)
            for (int32_t x = p.x - 10; x <= p.x + 10; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h && std::hypot(x - p.x, y - p.y) <= 10) land[static_cast<size_t>(y) * w + x] = 1;
    // Water inside the land: the lake and the pool.
    std::vector<uint8_t> water(n, 0);
    for (size_t i = 0; i < places.size(); ++i) {
        const AreaLook* look = LookOfNode(places[i].node);
        if (!look || (look->feature != Feature::Lake && look->feature != Feature::Pond)) continue;
        const bool lake = look->feature == Feature::Lake;
        // The water lies to one side of the point, the lake to its lower right and the pond to its
        // lower left, so that marker and water are both seen.
        const double cx = places[i].x + (lake ? 30 : -18), cy = places[i].y + (lake ? 14 : 12);
        const double rx = lake ? 20 : 9, ry = lake ? 12 : 6;
        for (int32_t y = static_cast<int32_t>(cy - ry - 4); y <= cy + ry + 4; ++y)
            for (int32_t x = static_cast<int32_t>(cx - rx - 4); x <= cx + rx + 4; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                // 1 on the rim of the ellipse, with up to 0.25 of noise either way for an uneven
                // shore.
                const double e = std::hypot((x - cx) / rx, (y - cy) / ry) + (Fractal(x, y, 11) - 0.5) * 0.5;
                // Keeps the ground within 10 pixels of the area's own point dry, the same disc
                // that was forced to be land above.
                if (e <= 1 && std::hypot(x - places[i].x, y - places[i].y) > kMarkerRadius + 3)
                    water[static_cast<size_t>(y) * w + x] = 1;
            }
    }
    // Inland water counts as sea from here on, so lakes get a shore line and a beach like the
    // outer coast; `dry` is the exact opposite.
    std::vector<uint8_t> sea(n), dry(n);
    for (size_t i = 0; i < n; ++i) {
        sea[i] = !land[i] || water[i];
        dry[i] = !sea[i];
    }
    // Each map is useful on one side only: `toSea` on land, `toLand` on water. The cap of 8 is
    // enough because no test below asks for more than 6 steps.
    const std::vector<uint8_t> toSea = Steps(sea, w, h, 8), toLand = Steps(dry, w, h, 8);

    Canvas c(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (sea[i]) {
                uint32_t colour = toLand[i] <= 3 ? kShallowSea : kDeepSea;
                if (water[i]) colour = toLand[i] <= 1 ? kShallowSea : 0x4A84B8;
                // Short wave strokes, scattered.
                const int32_t row = y / 9, cell = (x + row * 13) / 17;
                // One stroke 5 pixels long for each cell of 17 by 9, on the cell's fifth line, in
                // about 45 percent of the cells and off the shore. Each row shifts by 13: at y =
                // 13 the row is 1, and a stroke may cover x 4 to 8.
                if (toLand[i] > 4 && y % 9 == 4 && (x + row * 13) % 17 < 5 && Hash(cell, row, 5) < 0.45) colour = kWave;
                c.At(x, y) = Rgb(colour);
                continue;
            }
            const int16_t r = region[i];
            const AreaLook* look = r >= 0 ? LookOfNode(places[static_cast<size_t>(r)].node) : nullptr;
            // Mottles the ground between 90 and 110 percent of the area's colour.
            uint32_t colour = Scale(Rgb(look ? look->land : 0x90B070), 0.9 + Fractal(x, y, 17) * 0.2);
            // The land pixel next to the water is the dark coast line and the second one is beach;
            // only ground farther in can show a region's border.
            if (toSea[i] == 1) colour = Rgb(kCoast);
            else if (toSea[i] == 2 && !water[i]) colour = Rgb(kBeach);
            else {
                // The regions' borders: dotted, darker.
                const bool border = (x + 1 < w && dry[i + 1] && region[i + 1] != r) ||
                                    (y + 1 < h && dry[i + static_cast<size_t>(w)] && region[i + static_cast<size_t>(w)] != r);
                // Only the right and lower neighbours are compared, which makes the line one pixel
                // wide instead of two. Two of every three pixels along it are darkened.
                if (border && (x + y) % 3 != 2) colour = Scale(colour, 0.55);
            }
            c.At(x, y) = colour;
        }

    // The regions' features, kept clear of the points and the coast.
    const auto clear = [&](int32_t x, int32_t y, size_t owner, int32_t coast) {
        // Tests a single pixel, so `coast` must leave room for the whole shape drawn there.
        // Distances stop at 8, so a `coast` above 8 would refuse every spot.
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const size_t i = static_cast<size_t>(y) * w + x;
        if (sea[i] || toSea[i] < coast || region[i] != static_cast<int16_t>(owner)) return false;
        for (const WorldMapPlace& p : places)
            if (std::hypot(x - p.x, y - p.y) < kMarkerRadius + 8) return false;
        return true;
    };
    for (size_t a = 0; a < places.size(); ++a) {
        const AreaLook* look = LookOfNode(places[a].node);
        if (!look) continue;
        // The grid's spacing, the closest for trees. Every area walks the whole map, but `clear`
        // accepts only pixels of its own region, so no spot gets two areas' features.
        const int32_t step = look->feature == Feature::Trees ? 8 : look->feature == Feature::Hills ? 15 : 11;
        for (int32_t gy = 0; gy < h; gy += step)
            for (int32_t gx = 0; gx < w; gx += step) {
                // Shifts the spot by less than step - 3, so columns and rows of spots stay at
                // least 4 pixels apart and the grid does not show.
                const int32_t x = gx + static_cast<int32_t>(Hash(gx, gy, 21) * (step - 3));
                const int32_t y = gy + static_cast<int32_t>(Hash(gx, gy, 22) * (step - 3));
                switch (look->feature) {
                    case Feature::Trees:
                        if (!clear(x, y, a, 4)) break;
                        // One pixel down and right of the crown and drawn before it, so only a
                        // sliver shows.
                        Disc(c, x + 1.5, y + 1.5, 3, Rgb(0x1E3A1C), Rgb(0x1E3A1C), 0);  // shadow
                        Disc(c, x + 0.5, y + 0.5, 3, Rgb(0x2E6A2C), Rgb(0x1C4A1C), 1);
                        c.Put(x - 1, y - 1, Rgb(0x6AAA54));
                        break;
                    case Feature::Hills:
                        // The foot and the tip, 5 pixels higher, are both tested, as the peak
                        // could otherwise reach over a border or coast.
                        if (!clear(x, y, a, 6) || !clear(x, y - 5, a, 6)) break;
                        // Row j is 2j + 1 pixels wide, from a single pixel at the tip to 11 at the
                        // foot: two white rows, then a light left slope and a dark right one.
                        for (int32_t j = 0; j < 6; ++j)
                            for (int32_t k = -j; k <= j; ++k)
                                c.Put(x + k, y - 5 + j, Rgb(j < 2 ? 0xF0F0F0 : k < 0 ? 0xA8A094 : 0x6A6258));
                        break;
                    case Feature::Marsh:
                        // Leaves out about 30 percent of the spots so the reeds look scattered.
                        if (!clear(x, y, a, 4) || Hash(gx, gy, 23) < 0.3) break;
                        for (int32_t k = -2; k <= 2; ++k) c.Put(x + k, y, Rgb(0x3E5A4A));
                        c.Put(x - 1, y - 2, Rgb(0x34421E));
                        c.Put(x - 1, y - 1, Rgb(0x34421E));
                        c.Put(x + 1, y - 3, Rgb(0x34421E));
                        c.Put(x + 1, y - 2, Rgb(0x34421E));
                        break;
                    case Feature::Dunes:
                        if (!clear(x, y, a, 4) || Hash(gx, gy, 24) < 0.4) break;
                        for (int32_t k = -2; k <= 2; ++k) c.Put(x + k, y - (k == 0 ? 1 : 0), Rgb(0xA89058));
                        break;
                    default: break;
                }
            }
    }

    // Roads, between the points.
    for (const auto& [a, b] : roads) {
        // Drawn after the features, so trees and hills do not cover a road. The box is widened by
        // 3 pixels to hold the road's edge.
        const WorldMapPlace &p = places[a], &q = places[b];
        const int32_t l = std::min(p.x, q.x) - 3, r = std::max(p.x, q.x) + 3;
        const int32_t t = std::min(p.y, q.y) - 3, bt = std::max(p.y, q.y) + 3;
        for (int32_t y = t; y <= bt; ++y)
            for (int32_t x = l; x <= r; ++x) {
                const double d = SegmentDistance(x, y, p.x, p.y, q.x, q.y);
                // Road within 1 pixel of the line and a dark edge within 2. The edge is not laid
                // over road pixels already there, or a later road would cut through an earlier one
                // where they meet. `In` has to come before `At`, which is unchecked.
                if (d <= 1.0) c.Put(x, y, Rgb(kRoad));
                else if (d <= 2.0 && c.In(x, y) && c.At(x, y) != Rgb(kRoad)) c.Put(x, y, Rgb(kRoadEdge));
            }
    }
    // Markers, then the names on their plates.
    for (const WorldMapPlace& p : places) Marker(c, p);
    for (const Placed& l : labels) {
        Plate(c, l.plate, kPlate, kPlate);
        Write(c, l.text, l.plate.x + kPadX, l.plate.y + kPadY, Rgb(l.place->alwaysOpen ? kOpenName : kSealedName),
              Rgb(0x000000));
    }
    // Last, so that the legend is on top where it could not avoid something.
    Legend(c, places, labels, view);
    return c;
}

// ---- The nodes' lit looks --------------------------------------------------------------------------

constexpr uint32_t kLitRing = 0xFFFFFF, kLitGlow = 0x60FF70, kLitPlate = 0xF8D048, kLitName = 0x201408;

// One node sprite: the box it covers on the map and its pixels.
struct NodeImage {
    Box box;
    Canvas canvas;
};

NodeImage LitNode(const Placed& l, int32_t lang, int32_t half) {
    const WorldMapPlace& p = *l.place;
    const std::string name = WorldMapName(p.node, lang);
    // A name that is the same in both languages reuses the text rendered for the layout.
    const MapText text = name == l.name ? l.text : RenderMapText(name);
    // The plate covers the map's own plate: as wide as the wider name, on the same side.
    const Box plate = PlateAt(l.side, p.x, p.y, std::max(text.width, l.text.width), std::max(text.height, l.text.height));
    // The square round the point that becomes the sprite's collision box in MakeArt; the plate
    // only enlarges the picture.
    const Box node{p.x - half, p.y - half, 2 * half, 2 * half};
    const Box box = node.Union(plate);
    NodeImage img{box, Canvas(box.w, box.h)};
    Canvas& c = img.canvas;
    // From map pixels to pixels of this image, whose top-left is `box`.
    const double cx = p.x - box.x + 0.5, cy = p.y - box.y + 0.5;
    // A glow and a white ring round the marker, the marker lit.
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Fades from half alpha at the ring to nothing at `half`. With half = 16, a pixel at
            // distance 13 gets a cover of 127, about a quarter opaque. When `half` is 10 or less
            // the test fails for all pixels, so the division by 0 at 10 is not reached.
            if (d <= half && d > kMarkerRadius + 3) c.Blend(x, y, 0x80000000u | kLitGlow, static_cast<uint32_t>(255 * (1 - (d - kMarkerRadius - 3) / (half - kMarkerRadius - 3))));
        }
    // The fill of 0 draws only the ring, from 8 to 10 pixels out.
    Disc(c, cx, cy, kMarkerRadius + 3, 0, Rgb(kLitRing), 2);
    Disc(c, cx, cy, kMarkerRadius, Rgb(kLitGlow), Rgb(kInk), 2);
    Disc(c, cx, cy, 2.5, Rgb(0xFFFFFF), Rgb(0xFFFFFF), 0);
    const Box local{plate.x - box.x, plate.y - box.y, plate.w, plate.h};
    // After the ring, which reaches into the plate's place: the plate starts 9 pixels from the
    // point.
    Plate(c, local, Rgb(kLitPlate), Rgb(kInk));
    // The name centred on the plate.
    Write(c, text, local.x + (local.w - text.width) / 2, local.y + kPadY, Rgb(kLitName), 0);
    return img;
}

std::vector<uint32_t> Pixels(const Canvas& c) { return c.px; }

// The art of one map, kept for the process: the game's tests build the table many times.
struct MapArt {
    std::vector<SpriteRow> sprites;
};

// Must hold everything MakeArt's result depends on. An input left out here would hand one map the
// art of another.
std::string KeyOf(const std::vector<WorldMapPlace>& places, int32_t w, int32_t h, int32_t view, int32_t backdrop,
                  int32_t half) {
    std::string key = std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(view) + "/" +
                      std::to_string(backdrop) + "/" + std::to_string(half);
    for (const WorldMapPlace& p : places) {
        key += ";" + p.node + "@" + std::to_string(p.x) + "," + std::to_string(p.y) + (p.alwaysOpen ? "o" : "l");
        for (int32_t s : p.sprites) key += ":" + std::to_string(s);
    }
    return key;
}

MapArt MakeArt(const std::vector<WorldMapPlace>& places, int32_t w, int32_t h, int32_t view, int32_t backdrop,
               int32_t half) {
    MapArt art;
    const std::vector<Placed> labels = Lay(places, w, h);
    const Canvas map = Backdrop(places, labels, w, h, view);
    art.sprites.push_back({.index = backdrop, .name = "spr_world_map", .width = w, .height = h, .colour = 0xFFFFFFFF,
                           .shape = Shape::Plain, .image = Pixels(map)});
    for (const Placed& l : labels)
        for (int32_t k = 0; k < 4; ++k) {
            // The place's four sprites stand in the order of the name slots; a negative index
            // means there is no sprite for that slot and nothing is drawn.
            const int32_t index = l.place->sprites[static_cast<size_t>(k)];
            if (index < 0) continue;
            // Gives languages 0, 2, 3 and 4, the numbers that WorldMapName turns back into slots 0
            // to 3.
            const int32_t lang = k == 0 ? 0 : k + 1;
            NodeImage img = LitNode(l, lang, half);
            // The node's square within the image; right and bottom of the collision box are
            // inclusive, hence the - 1 below. The origin is the negated box position, which is the
            // map's own (0, 0): a box starting at x 88 has originX -88.
            const int32_t left = l.place->x - half - img.box.x, top = l.place->y - half - img.box.y;
            art.sprites.push_back({.index = index, .name = "spr_world_node_" + std::to_string(index), .width = img.box.w,
                                   .height = img.box.h, .originX = -img.box.x, .originY = -img.box.y,
                                   .bbox = {.left = left, .top = top, .right = left + 2 * half - 1, .bottom = top + 2 * half - 1},
                                   .colour = 0xFFFFFFFF, .shape = Shape::Plain, .image = Pixels(img.canvas)});
        }
    return art;
}

}  // namespace

std::string WorldMapName(const std::string& node, int32_t lang) {
    const AreaLook* look = LookOfNode(node);
    if (!look) {
        // A node without a look is named after itself in every language: "obj_world_old_mill"
        // becomes "old mill".
        std::string area = node.rfind("obj_world_", 0) == 0 ? node.substr(10) : node;
        std::replace(area.begin(), area.end(), '_', ' ');
        return area;
    }
    // Language numbers outside 2 to 4, 1 among them, take the English name.
    const int32_t slot = lang >= 2 && lang <= 4 ? lang - 1 : 0;
    return look->names[slot] ? look->names[slot] : look->names[0];
}

namespace {

// The ink of one glyph: its box (left column from the text's pen origin, top rows above the
// baseline) and its coverage bytes.
struct Ink {
    int32_t x, top, w, h;
    std::vector<uint8_t> cover;
    uint8_t At(int32_t column, int32_t rowFromBaseline) const {
        // Rows count upwards from the baseline while the bitmap runs downwards, so `top` is bitmap
        // row 0. Outside the glyph's box the coverage is 0.
        const int32_t k = column - x, r = top - rowFromBaseline;
        return k >= 0 && r >= 0 && k < w && r < h ? cover[static_cast<size_t>(r) * w + k] : 0;
    }
};

// Coverage from which a pixel of a letter shows.
constexpr uint8_t kSeenInk = 64;

// How far `next` must move right so that none of its seen pixels touches one of `before`'s,
// side by side, above, below or corner to corner.
int32_t Parting(const Ink& before, const Ink& next) {
    // Whether the letter, moved right by `shift`, has a seen pixel within one pixel of a seen
    // pixel of the letter before. Fainter pixels are ignored on both sides, so soft edges may
    // meet.
    const auto touches = [&](int32_t shift) {
        for (int32_t r = 0; r < next.h; ++r)
            for (int32_t k = 0; k < next.w; ++k) {
                if (next.cover[static_cast<size_t>(r) * next.w + k] < kSeenInk) continue;
                const int32_t column = next.x + shift + k, row = next.top - r;
                for (int32_t dr = -1; dr <= 1; ++dr)
                    for (int32_t dk = -1; dk <= 1; ++dk)
                        if (before.At(column + dk, row + dr) >= kSeenInk) return true;
            }
        return false;
    };
    // The smallest shift that parts them. If one stroke ends in column 5 and the next begins in 6,
    // a shift of 1 leaves column 6 clear. The bound on the loop ends the search in any case, and a
    // blank glyph such as a space needs no shift.
    int32_t shift = 0;
    while (shift < next.w + before.w && touches(shift)) ++shift;
    return shift;
}

}  // namespace

MapText RenderMapText(const std::string& utf8) {
    static std::mutex mutex;
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    static bool opened = false;
    // The face and its glyph slot are shared and each load overwrites the slot, so a whole text is
    // rendered under the lock.
    std::lock_guard<std::mutex> hold(mutex);
    if (!opened) {
        // Set before the attempt: a font that fails to open is not tried again, and every later
        // call returns an empty text.
        opened = true;
        if (FT_Init_FreeType(&library) || FT_New_Face(library, MapFontFile().c_str(), 0, &face)) face = nullptr;
    }
    if (!face || FT_Set_Pixel_Sizes(face, 0, kTextSize)) return {};
    std::vector<Ink> inks;
    // Both start at the pen's origin, so the box always includes it; a first letter that reaches
    // left of the pen widens the box instead of losing ink.
    int32_t pen = 0, left = 0, right = 0;
    FT_UInt previous = 0;
    for (const uint32_t ch : CodePoints(utf8)) {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        // A character the font lacks shows as a question mark.
        if (!index) index = FT_Get_Char_Index(face, '?');
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            // Kerning comes in 64ths of a pixel; the shift rounds down, so -40 becomes a whole
            // pixel to the left.
            if (!FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern)) pen += static_cast<int32_t>(kern.x >> 6);
        }
        previous = index;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = face->glyph;
        Ink ink{pen + g->bitmap_left, g->bitmap_top, static_cast<int32_t>(g->bitmap.width),
                static_cast<int32_t>(g->bitmap.rows), {}};
        // The glyph's bytes are copied because the next load replaces them. Rows are stepped by
        // the pitch, which may be wider than the glyph.
        for (int32_t r = 0; r < ink.h; ++r)
            for (int32_t k = 0; k < ink.w; ++k) ink.cover.push_back(g->bitmap.buffer[r * g->bitmap.pitch + k]);
        // At this size the hinted strokes of some pairs meet ("l" and "e", "i" and "t"), and the
        // pair reads as another letter: a letter is moved on until a clear pixel parts it from
        // the one before.
        if (!inks.empty()) {
            const int32_t shift = Parting(inks.back(), ink);
            ink.x += shift;
            // The pen moves along with the letter, so the letters after it keep their distance.
            pen += shift;
        }
        left = std::min(left, ink.x);
        right = std::max(right, ink.x + ink.w);
        // Rounded to the nearest pixel: an advance of 416, which is 6.5 pixels, becomes 7.
        pen += static_cast<int32_t>((g->advance.x + 32) >> 6);
        inks.push_back(std::move(ink));
    }
    MapText t;
    // Ascent and descent are taken from the face and rounded up, so every text has the same height
    // whatever its letters, and the plates match.
    t.ascent = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
    const int32_t descent = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
    // The pen counts where the text ends in a space, the ink where the last letter leans out past
    // its advance.
    t.width = std::max(pen, right) - left;
    t.height = t.ascent + descent;
    t.coverage.assign(static_cast<size_t>(t.width) * t.height, 0);
    for (const Ink& ink : inks)
        for (int32_t r = 0; r < ink.h; ++r)
            for (int32_t k = 0; k < ink.w; ++k) {
                const int32_t x = ink.x - left + k, y = t.ascent - ink.top + r;
                if (x < 0 || y < 0 || x >= t.width || y >= t.height) continue;
                uint8_t& dst = t.coverage[static_cast<size_t>(y) * t.width + x];
                // The boxes of neighbouring letters may overlap, so the stronger coverage stays;
                // plain assignment would let one letter's empty corner erase the other's stroke.
                dst = std::max(dst, ink.cover[static_cast<size_t>(r) * ink.w + k]);
            }
    return t;
}

void AddWorldMapArt(AssetTable& table, int32_t room, int32_t backdrop, const std::vector<WorldMapPlace>& places,
                    int32_t half) {
    // An index outside the table's rooms leaves the table as it was.
    if (room < 0 || static_cast<size_t>(room) >= table.rooms.size()) return;
    RoomRow& map = table.rooms[static_cast<size_t>(room)];
    static std::mutex mutex;
    static std::map<std::string, MapArt> made;
    // The width of the room's first view, or of the whole room when it has none; it limits how far
    // right the legend may stand.
    const int32_t view = map.views.empty() ? map.width : map.views[0].width;
    const std::string key = KeyOf(places, map.width, map.height, view, backdrop, half);
    // Held while drawing, so two threads asking for the same map draw it once. RenderMapText takes
    // its own, different mutex inside this one and never calls back here, so the two cannot lock
    // each other out.
    std::lock_guard<std::mutex> hold(mutex);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, MakeArt(places, map.width, map.height, view, backdrop, half)).first;
    // Copied, so the kept art stays whole for the next table. Each call appends, so a table should
    // get the same map only once.
    table.sprites.insert(table.sprites.end(), it->second.sprites.begin(), it->second.sprites.end());
    // The backdrop lies at the room's corner, which makes the places' coordinates the room's own.
    map.art.push_back({.sprite = backdrop, .x = 0, .y = 0});
}

}  // namespace assets
