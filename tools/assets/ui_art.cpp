#include "tools/assets/ui_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "tools/assets/asset_table.h"
#include "tools/assets/map_art.h"
#include "tools/assets/media.h"

namespace assets {

namespace {

constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kInk = 0xFF1E1418u;  // the outline round every picture

// The colour's grey of the same lightness, darkened: a spent relic.
uint32_t Spent(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const uint32_t grey = (r * 3 + g * 6 + b) / 10 * 6 / 10;
    return (argb & 0xFF000000u) | grey << 16 | grey << 8 | grey;
}

// A picture being drawn: shapes are filled where a pixel's centre lies inside them.
struct Canvas {
    int32_t w, h;
    std::vector<uint32_t> px;
    Canvas(int32_t width, int32_t height) : w(width), h(height), px(static_cast<size_t>(width) * height, kClear) {}

    uint32_t At(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h ? px[Index(x, y)] : kClear; }
    void Put(int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[Index(x, y)] = c;
    }
    template <class Inside>
    void Fill(uint32_t c, Inside inside) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (inside(x + 0.5, y + 0.5)) px[Index(x, y)] = c;
    }
    // [x0, x1) x [y0, y1)
    void Rect(double x0, double y0, double x1, double y1, uint32_t c) {
        Fill(c, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }
    void Ellipse(double cx, double cy, double rx, double ry, uint32_t c) {
        Fill(c, [&](double x, double y) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
        });
    }
    // A line with round ends, `r` pixels each side of it.
    void Stroke(double x0, double y0, double x1, double y1, double r, uint32_t c) {
        Fill(c, [&](double x, double y) {
            const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
            const double t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0, 1.0) : 0.0;
            const double dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
            return dx * dx + dy * dy <= r * r;
        });
    }
    void Polygon(const std::vector<std::pair<double, double>>& p, uint32_t c) {
        Fill(c, [&](double x, double y) {
            bool in = false;
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                const auto [xi, yi] = p[i];
                const auto [xj, yj] = p[j];
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        });
    }
    // A dark line round everything drawn: every clear pixel beside a drawn one.
    void Outline(uint32_t c = kInk) {
        const std::vector<uint32_t> before = px;
        const auto drawn = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x < w && y < h && (before[Index(x, y)] >> 24) != 0;
        };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (!drawn(x, y) && (drawn(x - 1, y) || drawn(x + 1, y) || drawn(x, y - 1) || drawn(x, y + 1)))
                    px[Index(x, y)] = c;
    }
    // Another canvas laid over this one at (x, y): its clear pixels leave this one's.
    void Paste(const Canvas& other, int32_t x0, int32_t y0) {
        for (int32_t y = 0; y < other.h; ++y)
            for (int32_t x = 0; x < other.w; ++x)
                if (const uint32_t c = other.px[other.Index(x, y)]; (c >> 24) != 0) Put(x0 + x, y0 + y, c);
    }

private:
    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * w + x; }
};

// ---- The menu headings' backings ------------------------------------------------------------

// A ribbon banner: a body with a two-line trim, its ends cut into swallow tails.
void Banner(Canvas& c, uint32_t body, uint32_t trim) {
    const double w = c.w, h = c.h, tail = 7, notch = 4;
    c.Polygon({{0, 1}, {w, 1}, {w - notch, h / 2}, {w, h - 1}, {0, h - 1}, {notch, h / 2}}, Shade(body, 0.35));
    c.Rect(tail, 0, w - tail, h, trim);
    c.Rect(tail + 1, 1, w - tail - 1, h - 1, body);
    c.Rect(tail + 1, 2, w - tail - 1, 3, Shade(body, -0.25));  // light along the top
    c.Rect(tail + 1, h - 3, w - tail - 1, h - 2, Shade(body, 0.12));
}

// The menu cursor: a gold arrow pointing right at the row's text, 2 to 14 pixels below the
// row's y (the sprite's origin is 16 pixels below its top).
void MenuCursor(Canvas& c, uint32_t colour) {
    const double top = 16 + 2, bottom = 16 + 14, tip = menu::kCursorLeft - 2;
    c.Polygon({{1, top}, {tip, (top + bottom) / 2}, {1, bottom}}, colour);
    c.Polygon({{1, top}, {tip, (top + bottom) / 2}, {1, (top + bottom) / 2}}, Shade(colour, -0.5));
    c.Outline();
}

// ---- The exit's signpost ----------------------------------------------------------------------

// Text written into the picture in one colour, its top-left corner at (x, y).
void Write(Canvas& c, const std::string& text, int32_t x, int32_t y, uint32_t colour) {
    const MapText t = RenderMapText(text);
    for (int32_t r = 0; r < t.height; ++r)
        for (int32_t k = 0; k < t.width; ++k) {
            const uint32_t cover = t.coverage[static_cast<size_t>(r) * t.width + k];
            if (cover < 96) continue;
            c.Put(x + k, y + r, colour);
        }
}
int32_t TextWidth(const std::string& text) { return RenderMapText(text).width; }

// A wooden board on a post: a folded map and "World map" on the first line, how the exit is used
// on the second, dark on pale wood so that it reads at the game's scale.
void ExitSign(Canvas& c) {
    constexpr uint32_t kWood = 0xFF7A4A22, kPale = exitsign::kBoard, kLetters = exitsign::kLetters;
    const double w = c.w, board = exitsign::kBoardHeight, post = 6;
    c.Rect(w / 2 - post / 2, board - 2, w / 2 + post / 2, c.h, kWood);
    c.Rect(w / 2 - post / 2 + 1, board - 2, w / 2 - post / 2 + 2, c.h, Shade(kWood, -0.3));
    c.Rect(0, 0, w, board, kWood);
    c.Rect(2, 2, w - 2, board - 2, kPale);
    // The folded map: three panels of land and sea with a red mark.
    const int32_t mapLeft = 5, mapTop = 5;
    c.Rect(mapLeft, mapTop, mapLeft + 14, mapTop + 11, 0xFF3070C0);
    c.Polygon({{mapLeft + 1.0, mapTop + 2.0}, {mapLeft + 8.0, mapTop + 1.0}, {mapLeft + 12.0, mapTop + 6.0},
               {mapLeft + 6.0, mapTop + 10.0}, {mapLeft + 2.0, mapTop + 8.0}},
              0xFF58A848);
    c.Rect(mapLeft + 4.6, mapTop, mapLeft + 5.4, mapTop + 11, Shade(kPale, 0.35));
    c.Rect(mapLeft + 9.1, mapTop, mapLeft + 9.9, mapTop + 11, Shade(kPale, 0.35));
    c.Ellipse(mapLeft + 7.5, mapTop + 5, 1.6, 1.6, 0xFFD02020);
    const int32_t line1 = TextWidth(exitsign::kName), line2 = TextWidth(exitsign::kUse);
    Write(c, exitsign::kName, mapLeft + 17 + std::max(0, (c.w - 3 - (mapLeft + 17) - line1) / 2), 4, kLetters);
    Write(c, exitsign::kUse, (c.w - line2) / 2, 20, kLetters);
    c.Outline();
}

// ---- The health meters -------------------------------------------------------------------------

// A heart in the box from (x, y), kHeartWidth - 1 across: two lobes over a point.
bool InHeart(double px, double py, double x, double y) {
    const double w = hud::kHeartWidth - 1, h = hud::kHeartHeight - 1;
    const double r = w / 4;
    const auto lobe = [&](double cx) {
        const double dx = px - cx, dy = py - (y + r);
        return dx * dx + dy * dy <= r * r;
    };
    if (lobe(x + r) || lobe(x + w - r)) return true;
    // The point: from the lobes' middle line down to the foot.
    const double top = y + r, foot = y + h;
    if (py < top || py > foot) return false;
    const double half = (w / 2) * (foot - py) / (foot - top);
    return std::abs(px - (x + w / 2)) <= half;
}

// Frame `health` of a meter of `hearts` hearts: the first health / 2 hearts full, the next one
// half full (its left half) when health is odd, the rest empty.
void HeartMeter(Canvas& c, int32_t hearts, int32_t health) {
    for (int32_t i = 0; i < hearts; ++i) {
        const double x = i * hud::kHeartWidth + 0.5, y = 0.5;
        const int32_t halves = std::clamp(health - 2 * i, 0, 2);
        c.Fill(hud::kEmpty, [&](double px, double py) { return InHeart(px, py, x, y); });
        if (halves == 0) continue;
        const double split = halves == 2 ? x + hud::kHeartWidth : x + (hud::kHeartWidth - 1) / 2.0;
        c.Fill(hud::kFilled, [&](double px, double py) { return px < split && InHeart(px, py, x, y); });
        c.Fill(Shade(hud::kFilled, -0.5), [&](double px, double py) {
            return px < split && px >= x + 2 && px < x + 4 && py >= y + 2 && py < y + 4 && InHeart(px, py, x, y);
        });
    }
    c.Outline();
}

// ---- Item pictures (16 x 16, an outline round them) -------------------------------------------

using Painter = std::function<void(Canvas&)>;

void Star(Canvas& c, double cx, double cy, double r, uint32_t colour) {
    c.Stroke(cx - r, cy, cx + r, cy, 0.6, colour);
    c.Stroke(cx, cy - r, cx, cy + r, 0.6, colour);
    c.Ellipse(cx, cy, r * 0.45, r * 0.45, colour);
}

void Rope(Canvas& c) {
    const uint32_t rope = 0xFFC09858;
    c.Ellipse(8, 9, 6.6, 5.6, rope);
    c.Ellipse(8, 9, 4.4, 3.4, Shade(rope, 0.4));
    c.Ellipse(8, 9, 3.2, 2.3, rope);
    c.Ellipse(8, 9, 1.3, 0.8, kClear);
    c.Stroke(12.5, 5, 14, 1.5, 0.8, rope);  // the loose end
    for (int32_t x : {4, 7, 10}) c.Put(x, 4, Shade(rope, -0.4));
}

void Bomb(Canvas& c) {
    c.Ellipse(7, 10, 5.5, 5.5, 0xFF34343E);
    c.Rect(5, 3.5, 9, 5.5, 0xFF585860);  // the neck
    c.Ellipse(5, 8, 1.5, 1.5, 0xFF9090A0);  // a glint
    c.Stroke(8, 4, 11.5, 2, 0.6, 0xFFB09060);  // the fuse
    Star(c, 13, 2, 1.8, 0xFFFFB020);
    c.Put(13, 2, 0xFFFFF0A0);
}

void Bread(Canvas& c) {
    const uint32_t crust = 0xFFC88840;
    c.Ellipse(8, 9.5, 7, 4.8, crust);
    c.Ellipse(8, 8.3, 5.8, 2.8, Shade(crust, -0.3));
    for (double x : {4.5, 8.0, 11.5}) c.Stroke(x - 0.8, 9.5, x + 0.8, 7.2, 0.45, Shade(crust, 0.45));
}

void Glove(Canvas& c) {
    const uint32_t leather = 0xFFD05A2A, cuff = 0xFFF0C040;
    for (double x : {4.5, 7.0, 9.5, 12.0}) c.Ellipse(x, 4.5, 1.3, 2.4, leather);  // fingers
    c.Rect(3.2, 4.5, 13.3, 11, leather);
    c.Ellipse(2.8, 8.5, 1.6, 2.6, leather);  // the thumb
    for (double x : {5.8, 8.3, 10.8}) c.Stroke(x, 3.2, x, 6.2, 0.35, Shade(leather, 0.4));
    c.Rect(4, 11, 12.5, 14.5, cuff);
    c.Rect(4, 12.5, 12.5, 13.2, Shade(cuff, 0.35));
}

void Flute(Canvas& c) {
    const uint32_t wood = 0xFFD8B070;
    c.Stroke(2.5, 13.5, 13.5, 2.5, 1.7, wood);
    c.Stroke(2.5, 13.5, 4, 12, 1.7, Shade(wood, 0.3));  // the ends
    c.Stroke(12, 4, 13.5, 2.5, 1.7, Shade(wood, 0.3));
    for (int32_t i : {0, 1, 2}) c.Put(6 + 2 * i, 9 - 2 * i, 0xFF402818);  // the holes
}

Painter Lantern(uint32_t glass) {
    return [glass](Canvas& c) {
        const uint32_t metal = 0xFF505868;
        c.Ellipse(8, 2.5, 2.4, 2.0, metal);
        c.Ellipse(8, 2.5, 1.0, 0.8, kClear);
        c.Rect(4.5, 4, 11.5, 5.5, metal);
        c.Rect(4, 5.5, 12, 12.5, glass);
        c.Ellipse(8, 9, 1.6, 2.2, Shade(glass, -0.7));  // the flame
        for (double x : {4.0, 11.0}) c.Rect(x, 5.5, x + 1, 12.5, metal);
        c.Rect(4.5, 12.5, 11.5, 14.5, metal);
    };
}

void Cape(Canvas& c) {
    const uint32_t cloth = 0xFF9040D0;
    c.Polygon({{5, 3}, {11, 3}, {14.5, 14.5}, {1.5, 14.5}}, cloth);
    c.Polygon({{8, 5}, {9.5, 14.5}, {6.5, 14.5}}, Shade(cloth, 0.3));  // a fold
    c.Rect(4.5, 2, 11.5, 4.5, 0xFFF0C040);  // the collar
    c.Put(8, 3, 0xFFFF4060);  // its clasp
}

void Shroud(Canvas& c) {
    const uint32_t cloth = 0xFF48B068;
    c.Polygon({{3, 2}, {13, 2}, {14, 12}, {12, 14}, {10, 12.5}, {8, 14}, {6, 12.5}, {4, 14}, {2, 12}}, cloth);
    c.Rect(3, 2, 13, 3.5, Shade(cloth, -0.35));
    for (double x : {6.0, 10.0}) c.Stroke(x, 4, x, 11.5, 0.4, Shade(cloth, 0.35));
}

void Wand(Canvas& c) {
    c.Stroke(2.5, 14, 9.5, 7, 1.0, 0xFF8A5A30);
    c.Polygon({{11.5, 1}, {12.8, 4}, {15.5, 4.5}, {13.3, 6.6}, {14, 9.5}, {11.5, 8}, {9, 9.5}, {9.7, 6.6},
               {7.5, 4.5}, {10.2, 4}},
              0xFFFFE050);
    c.Put(11, 5, 0xFFFFFFE0);
}

Painter Canteen(bool full) {
    return [full](Canvas& c) {
        const uint32_t tin = 0xFF9A9484, water = 0xFF3C8CE8;
        c.Rect(6, 1, 10, 3, 0xFF8A5A30);  // the cork
        c.Rect(6.5, 3, 9.5, 5.5, tin);
        c.Ellipse(8, 10, 6, 5, tin);
        c.Ellipse(8, 10, 4.6, 3.6, 0xFFE4E0D4);
        if (full) {
            c.Fill(water, [](double x, double y) {
                const double dx = (x - 8) / 4.6, dy = (y - 10) / 3.6;
                return y >= 8.5 && dx * dx + dy * dy <= 1.0;
            });
            c.Put(6, 10, 0xFFB0E0FF);
        }
        c.Stroke(2, 9, 2, 4, 0.5, 0xFF705030);  // the strap
    };
}

void MagicCloak(Canvas& c) {
    const uint32_t cloth = 0xFF2C3C9C;
    c.Ellipse(8, 4.5, 3.6, 3.6, cloth);  // the hood
    c.Ellipse(8, 5.2, 1.8, 2.0, 0xFF101020);
    c.Polygon({{5, 6}, {11, 6}, {14.5, 14.5}, {1.5, 14.5}}, cloth);
    for (const auto& [x, y] : {std::pair{5, 11}, {10, 9}, {8, 13}, {12, 13}}) c.Put(x, y, 0xFFE8F0FF);
}

Painter Sword(uint32_t blade) {
    return [blade](Canvas& c) {
        c.Stroke(5, 11, 13.5, 2.5, 1.2, blade);
        c.Stroke(6, 10, 13, 3, 0.35, Shade(blade, -0.5));  // the edge's shine
        c.Stroke(2.5, 8.5, 7.5, 13.5, 1.0, 0xFFD8A830);  // the guard
        c.Stroke(2, 14, 4.5, 11.5, 0.9, 0xFF6A4020);  // the grip
        c.Ellipse(1.8, 14.2, 1.1, 1.1, 0xFFD8A830);
    };
}

Painter Shield(uint32_t face, uint32_t rim, uint32_t mark) {
    return [=](Canvas& c) {
        const std::vector<std::pair<double, double>> outline = {{2, 1.5}, {14, 1.5}, {14, 8}, {8, 15}, {2, 8}};
        c.Polygon(outline, rim);
        c.Polygon({{3.5, 3}, {12.5, 3}, {12.5, 7.6}, {8, 12.8}, {3.5, 7.6}}, face);
        c.Rect(7.2, 3, 8.8, 12.5, mark);
        c.Rect(3.5, 6, 12.5, 7.5, mark);
    };
}

// Relics: frame 1 is the spent look, greyed.
void FairyDust(Canvas& c) {
    c.Ellipse(8, 10.5, 4.8, 4.2, 0xFFF0A0E0);  // the pouch
    c.Rect(6, 4.5, 10, 7, 0xFFF0A0E0);
    c.Rect(5.5, 6, 10.5, 7, 0xFFB05090);  // its tie
    Star(c, 3, 3, 2, 0xFFFFF080);
    Star(c, 13, 4, 1.6, 0xFFA0F0FF);
    c.Put(8, 11, 0xFFFFE0F8);
}

void HeatCrystal(Canvas& c) {
    const uint32_t fire = 0xFFFF5A20;
    c.Polygon({{8, 1}, {12.5, 5}, {12.5, 11}, {8, 15}, {3.5, 11}, {3.5, 5}}, fire);
    c.Polygon({{8, 1}, {12.5, 5}, {8, 7}, {3.5, 5}}, 0xFFFFB040);
    c.Rect(7.5, 7, 8.5, 15, Shade(fire, 0.35));
    c.Put(6, 4, 0xFFFFF0C0);
}

void Cloak(Canvas& c) {
    const uint32_t cloth = 0xFF8A6038;
    c.Ellipse(8, 4.5, 3.6, 3.6, cloth);
    c.Ellipse(8, 5.2, 1.8, 2.0, 0xFF2A1C10);
    c.Polygon({{5, 6}, {11, 6}, {13.5, 14.5}, {2.5, 14.5}}, cloth);
    c.Stroke(8, 8, 8, 14, 0.4, Shade(cloth, 0.4));
}

void Egg(Canvas& c) {
    c.Ellipse(8, 8.8, 5.2, 6.4, 0xFFF2EAD2);
    for (const auto& [x, y] : {std::pair{6, 5}, {10, 7}, {7, 10}, {11, 11}, {5, 12}}) c.Put(x, y, 0xFF8A6A48);
    c.Ellipse(6, 6, 1, 1.3, 0xFFFFFFFF);
}

void Feather(Canvas& c) {
    const uint32_t vane = 0xFF50B8F0;
    c.Polygon({{14, 1.5}, {12, 7}, {8, 11}, {4, 12.5}, {5, 9}, {8.5, 5}}, vane);
    c.Polygon({{14, 1.5}, {8.5, 5}, {10, 3}}, Shade(vane, -0.4));
    c.Stroke(2, 14.5, 13.5, 2, 0.5, 0xFFF0F8FF);  // the quill
}

void Spore(Canvas& c) {
    c.Rect(6.5, 8, 9.5, 14.5, 0xFFF0E6C8);  // the stem
    c.Fill(0xFFD83040, [](double x, double y) {
        const double dx = (x - 8) / 7, dy = (y - 8.5) / 6.5;
        return dy <= 0 && dx * dx + dy * dy <= 1;
    });
    for (const auto& [x, y] : {std::pair{5, 5}, {9, 3}, {11, 6}, {7, 7}}) c.Put(x, y, 0xFFFFFFFF);
}

// ---- The inventory panel's own pictures: what its counters count ----------------------------

void Heart(Canvas& c) {
    c.Fill(0xFFE83048, [](double x, double y) {
        const double hx = (x - 8) / 6.2, hy = -(y - 8.5) / 6.2 + 0.2;
        const double a = hx * hx + hy * hy - 1.0;
        return a * a * a - hx * hx * hy * hy * hy <= 0.0;
    });
    c.Ellipse(5.5, 5.5, 1.1, 1.1, 0xFFFFB0C0);
}

// The money: the gem the rooms' money pickups show, in their colour.
void Money(Canvas& c) {
    const uint32_t gem = 0xFF30E8E8;
    c.Polygon({{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}}, Shade(gem, 0.25));
    c.Polygon({{8, 1.5}, {14.5, 8}, {8, 8}}, gem);
    c.Polygon({{8, 1.5}, {8, 8}, {1.5, 8}}, Shade(gem, -0.5));
    c.Put(6, 6, 0xFFFFFFFF);
}

// The lamp oil: a drop of amber oil, as the shop sells it.
void Oil(Canvas& c) {
    const uint32_t oil = 0xFFE0A020;
    c.Ellipse(8, 10, 4.8, 4.8, oil);
    c.Polygon({{8, 1}, {12.2, 8}, {3.8, 8}}, oil);
    c.Ellipse(6.5, 10, 1.2, 1.8, Shade(oil, -0.6));
}

Canvas Picture16(const Painter& paint, bool spent = false) {
    Canvas c(pouch::kPicture, pouch::kPicture);
    Canvas inner(pouch::kPicture, pouch::kPicture);
    paint(inner);
    if (spent)
        for (uint32_t& p : inner.px)
            if (p >> 24) p = Spent(p);
    c.Paste(inner, 0, 0);
    c.Outline(spent ? 0xFF303030u : kInk);
    return c;
}

// ---- The inventory panel -----------------------------------------------------------------------

void PouchPanel(Canvas& c) {
    using namespace pouch;
    // Opaque: nothing of the room shows through the screen.
    const uint32_t leather = 0xFF342A22, light = 0xFF584634, dark = 0xFF201810, well = kWell;
    c.Rect(0, 0, c.w, c.h, leather);
    // A stitched border all round, the stitches a few pixels inside it.
    c.Rect(0, 0, c.w, 2, light), c.Rect(0, c.h - 2, c.w, c.h, light);
    c.Rect(0, 0, 2, c.h, light), c.Rect(c.w - 2, 0, c.w, c.h, light);
    for (int32_t x = 6; x < c.w - 6; x += 4) c.Put(x, 4, light), c.Put(x, c.h - 5, light);
    for (int32_t y = 6; y < c.h - 6; y += 4) c.Put(4, y, light), c.Put(c.w - 5, y, light);
    const auto at = [&](Place p) { return Place{p.x + kPanelOriginX, p.y + kPanelOriginY}; };
    // A sunken frame one pixel round a picture's place, its top and left edges in shadow.
    const auto frame = [&](Place p) {
        const Place q = at(p);
        c.Rect(q.x - 1, q.y - 1, q.x + kPicture + 1, q.y + kPicture + 1, well);
        c.Rect(q.x - 1, q.y - 1, q.x + kPicture + 1, q.y, dark);
        c.Rect(q.x - 1, q.y - 1, q.x, q.y + kPicture + 1, dark);
    };
    for (Place p : kItemPictures) frame(p);
    frame(kSwordPicture);
    frame(kShieldPicture);
    for (Place p : kRelicPictures) frame(p);
    // A seam between the items and the status side.
    const int32_t seam = at({12, 0}).x;
    c.Rect(seam, 30, seam + 1, c.h - 12, dark);
    c.Rect(seam + 1, 30, seam + 2, c.h - 12, light);
    // What the counters count.
    const Painter counted[] = {Heart, Money, Oil};
    for (size_t i = 0; i < std::size(kCounters); ++i) {
        const Place q = at({kCounters[i].x - kCounterPictureGap, kCounters[i].y});
        c.Paste(Picture16(counted[i]), q.x, q.y);
    }
}

// The inventory's cursor: a gold ring just outside the frame of the picture it stands on (the
// cursor stands at the picture's corner; its sprite reaches kCursorRing beyond it).
void PouchCursor(Canvas& c) {
    const uint32_t gold = 0xFFFFD040;
    const double outer = pouch::kPicture + 2 * pouch::kCursorRing;
    c.Rect(0, 0, outer, outer, gold);
    c.Rect(2, 2, outer - 2, outer - 2, kClear);
}

// ---- Rows ------------------------------------------------------------------------------------

struct PictureLine {
    int32_t index;
    const char* name;
    Painter paint;
    bool relic = false;  // frame 1 is the spent look
};

const std::vector<PictureLine>& Pictures() {
    static const std::vector<PictureLine> lines = {
        {217, "spr_pic_rope", Rope},
        {215, "spr_pic_bombs", Bomb},
        {374, "spr_pic_bread", Bread},
        {239, "spr_pic_power_glove", Glove},
        {353, "spr_pic_flute", Flute},
        {234, "spr_pic_lantern", Lantern(0xFFFFD060)},
        {235, "spr_pic_magic_lantern", Lantern(0xFF60C8FF)},
        {237, "spr_pic_fairy_lantern", Lantern(0xFFFF90E0)},
        {338, "spr_pic_magic_cape", Cape},
        {558, "spr_pic_shroud", Shroud},
        {419, "spr_pic_wand", Wand},
        {228, "spr_pic_canteen_empty", Canteen(false)},
        {229, "spr_pic_canteen_full", Canteen(true)},
        {222, "spr_pic_magic_cloak", MagicCloak},
        {221, "spr_pic_sword_1", Sword(0xFFC8D0DC)},
        {224, "spr_pic_sword_2", Sword(0xFF70D8FF)},
        {225, "spr_pic_sword_3", Sword(0xFFFF7040)},
        {220, "spr_pic_shield_1", Shield(0xFFA86C38, 0xFF6A6A72, 0xFF6A6A72)},
        {22, "spr_pic_shield_1b", Shield(0xFF3A9A8A, 0xFFC8C8D0, 0xFFC8C8D0)},
        {571, "spr_pic_shield_1c", Shield(0xFFB07A30, 0xFF5A3A1A, 0xFFE0C060)},
        {226, "spr_pic_shield_2", Shield(0xFFD8DCE4, 0xFFE0B030, 0xFFD03030)},
        {368, "spr_pic_fairy_dust", FairyDust, true},
        {231, "spr_pic_heat_crystal", HeatCrystal, true},
        {365, "spr_pic_cloak", Cloak, true},
        {102, "spr_pic_haldrevin_egg", Egg, true},
        {483, "spr_pic_haldrevin_feather", Feather, true},
        {524, "spr_pic_ruvelle_spore", Spore, true},
    };
    return lines;
}

// The headings' backings: drawn (frame 1) at the heading's x and 10 pixels below its y, where
// the heading's text starts at its y and runs one line (about 17 pixels) down. Each hangs from
// its origin so that it lies behind that line and no lower than 20 pixels below the heading,
// clear of the menu's first row 25 pixels below. The game's title starts 12 pixels left of its
// x (35 in German, at the panel's left edge); its banner spans the panel (whose middle is 65
// pixels right of the title's x, its edges 100 either side), the tails over the edges. A menu's
// name starts 0 to 15 pixels right of its x, the panel's middle 40 pixels right of it; its plaque
// is centred on the panel, where the names' middles fall (within a few pixels).
constexpr int32_t kBackingTop = 3;  // above the heading's y
constexpr int32_t kBackingHeight = 23;
constexpr int32_t kBackingDrop = 10;  // the game draws it this far below the heading's y
struct BackingLine {
    int32_t index;
    int32_t left;  // of the heading's x
    int32_t width;
    uint32_t body, trim;
};
constexpr BackingLine kBackings[] = {
    {317, 47, 224, 0xFF3A2040, 0xFFC5B15B},  // the game's title: gold text on a dark banner
    {318, 36, 152, 0xFFEAC878, 0xFF6A4A20},  // a menu's name: wine-red text on gold
};


// ---- The cutscenes' pictures ------------------------------------------------------------------

// A scene of the story: a sky, hills and a road under it, by the time of day; `frame` picks it.
void SceneBackdrop(Canvas& c, uint32_t skyTop, uint32_t skyLow, uint32_t land, bool night) {
    const double w = c.w, h = c.h;
    for (int32_t y = 0; y < c.h; ++y) {
        const double t = static_cast<double>(y) / (h * 0.7);
        const auto mix = [&](int32_t shift) {
            const double a = (skyTop >> shift) & 0xFF, b = (skyLow >> shift) & 0xFF;
            return static_cast<uint32_t>(std::clamp(a + (b - a) * t, 0.0, 255.0));
        };
        c.Rect(0, y, w, y + 1, 0xFF000000u | mix(16) << 16 | mix(8) << 8 | mix(0));
    }
    if (night) {
        for (int32_t k = 0; k < 90; ++k) c.Put((k * 173) % c.w, (k * 67) % (c.h / 2), 0xFFF0F0FF);
        c.Ellipse(w * 0.8, h * 0.18, 14, 14, 0xFFF4F0D8);
        c.Ellipse(w * 0.8 + 6, h * 0.18 - 3, 12, 12, skyTop);
    } else {
        c.Ellipse(w * 0.8, h * 0.2, 16, 16, skyLow == 0xFFA8D0F0 ? 0xFFF8E070 : 0xFFF0A060);
    }
    c.Polygon({{0, h * 0.62}, {w * 0.25, h * 0.5}, {w * 0.5, h * 0.6}, {w * 0.75, h * 0.48}, {w, h * 0.58},
               {w, h}, {0, h}},
              Shade(land, 0.25));
    c.Polygon({{0, h * 0.72}, {w * 0.3, h * 0.64}, {w * 0.62, h * 0.7}, {w, h * 0.66}, {w, h}, {0, h}}, land);
    // The road, from the foot of the picture to the hills.
    c.Polygon({{w * 0.42, h}, {w * 0.6, h}, {w * 0.52, h * 0.68}, {w * 0.5, h * 0.68}}, 0xFFB89A68);
}

// A castle on the far hill, its windows lit at night.
void Castle(Canvas& c, double x, double ground, uint32_t stone, bool lit) {
    c.Rect(x, ground - 40, x + 60, ground, stone);
    for (int32_t k = 0; k < 6; ++k) c.Rect(x + k * 10, ground - 46, x + k * 10 + 6, ground - 40, stone);
    for (const double tx : {x - 8.0, x + 56.0}) {
        c.Rect(tx, ground - 64, tx + 12, ground, Shade(stone, 0.15));
        c.Polygon({{tx - 3, ground - 64}, {tx + 6, ground - 80}, {tx + 15, ground - 64}}, 0xFF803030);
    }
    c.Rect(x + 24, ground - 22, x + 36, ground, Shade(stone, 0.5));
    for (const double wx : {x + 8.0, x + 46.0}) c.Rect(wx, ground - 30, wx + 5, ground - 22, lit ? 0xFFFFD060 : Shade(stone, 0.5));
}

// A figure in the picture: a body, a head and a cloak of its colour, `size` pixels tall.
void Figure(Canvas& c, double x, double foot, double size, uint32_t cloak, uint32_t skin) {
    Canvas f(c.w, c.h);
    f.Polygon({{x - size * 0.22, foot}, {x + size * 0.22, foot}, {x + size * 0.14, foot - size * 0.7},
               {x - size * 0.14, foot - size * 0.7}},
              cloak);
    f.Ellipse(x, foot - size * 0.82, size * 0.13, size * 0.14, skin);
    f.Outline();
    c.Paste(f, 0, 0);
}

// A tower of the dark wizard, a storm round its top.
void DarkTower(Canvas& c, double x, double ground) {
    c.Polygon({{x - 14, ground}, {x + 14, ground}, {x + 9, ground - 110}, {x - 9, ground - 110}}, 0xFF2A1E34);
    c.Polygon({{x - 14, ground - 110}, {x, ground - 134}, {x + 14, ground - 110}}, 0xFF40204A);
    c.Rect(x - 3, ground - 96, x + 3, ground - 88, 0xFFC040F0);
    for (int32_t k = 0; k < 5; ++k) c.Ellipse(x - 40 + k * 20, ground - 140 - (k % 2) * 8, 18, 9, 0xC0303040);
}

// A crown on a cushion: the kingdom the story is about.
void Crown(Canvas& c, double x, double y) {
    Canvas f(c.w, c.h);
    f.Ellipse(x, y + 14, 30, 8, 0xFF9A2030);
    f.Polygon({{x - 22, y + 8}, {x + 22, y + 8}, {x + 26, y - 16}, {x + 12, y - 2}, {x, y - 22}, {x - 12, y - 2},
               {x - 26, y - 16}},
              0xFFE8C040);
    for (const double gx : {x - 12.0, x, x + 12.0}) f.Ellipse(gx, y + 2, 3, 3, 0xFF40C0E0);
    f.Outline();
    c.Paste(f, 0, 0);
}

// The box the subtitles sit in: a dark band with a gold trim across the picture's foot, under the
// subtitle's two lines (written from 180 down, 30 apart, 360 wide, about the middle of the 384
// pixels the game lays them out in, which start 22 into the picture).
void SubtitleBox(Canvas& c) {
    const double left = cutscene::kLeft + 6, right = cutscene::kLeft + 378;
    const double top = cutscene::kBoxTop, bottom = cutscene::kBoxBottom;
    c.Rect(left, top, right, bottom, cutscene::kBox);
    c.Rect(left, top, right, top + 1, 0xFFC5B15B);
    c.Rect(left, bottom - 1, right, bottom, 0xFFC5B15B);
}

// The intro's and the ending's pictures by name and frame: the backgrounds fill the screen, the
// animations draw what happens over them and the subtitle box.
bool CutscenePicture(Canvas& c, const std::string& name, int32_t frame) {
    const double w = c.w, h = c.h;
    if (name == "spr_intro_background" || name == "spr_ending_background") {
        const bool ending = name == "spr_ending_background";
        const int32_t time = ending ? frame % 3 : frame;  // day, dusk, night
        const uint32_t tops[] = {0xFF3060B0, 0xFF402050, 0xFF080818};
        const uint32_t lows[] = {0xFFA8D0F0, 0xFFF09050, 0xFF283058};
        const uint32_t lands[] = {0xFF3C7030, 0xFF40502C, 0xFF1C2A20};
        SceneBackdrop(c, tops[time], lows[time], lands[time], time == 2);
        Castle(c, w * 0.68, h * 0.52, time == 2 ? 0xFF50506A : 0xFF9090A0, time != 0);
        if (ending && frame >= 3) Crown(c, w * 0.3, h * 0.38 - (frame - 3) * 4);
        return true;
    }
    const bool intro = name.rfind("spr_intro_", 0) == 0, ending = name == "spr_ending";
    if (!intro && !ending) return false;
    const double ground = h * 0.68;
    switch (frame % 4) {
        case 0:  // the hero at the foot of the road
            Figure(c, w * 0.51, ground, 46, 0xFF40D050, 0xFFF0C8A0);
            break;
        case 1:  // the wizard and his tower (the intro); the king home again (the ending)
            if (ending) {
                Figure(c, w * 0.44, ground, 44, 0xFF40D050, 0xFFF0C8A0);
                Figure(c, w * 0.56, ground, 48, 0xFFB02030, 0xFFF0C8A0);
                break;
            }
            DarkTower(c, w * 0.2, ground);
            Figure(c, w * 0.3, ground, 40, 0xFF6A2A8A, 0xFFB0B0C0);
            break;
        case 2:  // the hero on the way, a companion beside
            Figure(c, w * 0.45, ground, 42, 0xFF40D050, 0xFFF0C8A0);
            Figure(c, w * 0.57, ground, 30, 0xFF4080E0, 0xFFF0C8A0);
            break;
        default:  // the crown to be saved (the intro) or won back (the ending), on a night of its
                  // own: the intro's background has gone by the time this picture shows
            SceneBackdrop(c, 0xFF080818, 0xFF283058, 0xFF1C2A20, true);
            Castle(c, w * 0.68, h * 0.52, 0xFF50506A, true);
            Crown(c, w * 0.5, h * 0.42);
            if (ending) Figure(c, w * 0.36, ground, 44, 0xFF40D050, 0xFFF0C8A0);
            break;
    }
    SubtitleBox(c);
    return true;
}


// ---- The credits' pictures --------------------------------------------------------------------

// A line of the credits: where it stands on its page (its top), its text and whether it is a
// heading (gold on a dark band) or a name (pale under it).
struct CreditLine {
    int32_t page, top;
    const char* text;
    bool heading;
};
constexpr CreditLine kCreditLines[] = {
    {0, 70, "Untitled Adventure", true},
    {0, 100, "a tale in fifteen lands", false},
    {0, 300, "Story", true},
    {0, 330, "the stand-in story of the crown and the wizard", false},
    {0, 600, "Pictures", true},
    {0, 630, "drawn by the asset generator at build time", false},
    {0, 900, "Music and sounds", true},
    {0, 930, "made by the asset generator at build time", false},
    {0, 1200, "Rooms", true},
    {0, 1230, "laid out by the asset generator", false},
    {1, 100, "Runner", true},
    {1, 130, "Zanther", false},
    {1, 500, "Input", true},
    {1, 530, "Rozoz", false},
    {1, 900, "Subtitles", true},
    {1, 930, "in seven languages", false},
    {1, 1300, "Tests", true},
    {1, 1330, "the built runner, played from recordings", false},
    {2, 100, "Thanks", true},
    {2, 130, "to everyone who played it first", false},
    {2, 600, "Untitled Adventure", true},
    {2, 630, "a stand-in game", false},
    {3, 400, "The end", true},
    {3, 1090, "Thank you for playing", true},
    {3, 1120, "Untitled Adventure", false},
};

// The closing notice in the four pictures the game chooses by language.
struct NoticeLines {
    const char* name;
    const char* lines[4];  // a heading, then three lines
};
constexpr NoticeLines kNotices[] = {
    {"spr_credits_notice_en",
     {"The end", "Untitled Adventure is a stand-in game.", "Its story, pictures and sounds", "were made at build time."}},
    {"spr_credits_notice_fr",
     {"Fin", "Untitled Adventure est un jeu de remplacement.", "Son histoire, ses images et ses sons",
      "ont été faits à la compilation."}},
    {"spr_credits_notice_ger",
     {"Ende", "Untitled Adventure ist ein Platzhalterspiel.", "Geschichte, Bilder und Klänge", "entstanden beim Bauen."}},
    {"spr_credits_notice_nl",
     {"Einde", "Untitled Adventure is een vervangend spel.", "Het verhaal, de beelden en de geluiden",
      "zijn bij het bouwen gemaakt."}},
};

// A night sky down the whole picture, stars over it; text written centred on the middle of the
// 384 pixels the game lays the screen out in.
void CreditsSky(Canvas& c) {
    for (int32_t y = 0; y < c.h; ++y) {
        const double t = 0.5 + 0.5 * std::sin(y / 240.0);
        c.Rect(0, y, c.w, y + 1, 0xFF000000u | static_cast<uint32_t>(0x10 + 0x10 * t) << 16 |
                                      static_cast<uint32_t>(0x10 + 0x0C * t) << 8 | static_cast<uint32_t>(0x28 + 0x18 * t));
    }
    for (int32_t k = 0; k < c.w * c.h / 400; ++k) c.Put((k * 173) % c.w, (k * 67 + k / 7) % c.h, 0xFFB0B0D0);
}

void CreditsText(Canvas& c, int32_t top, const std::string& text, bool heading) {
    const int32_t middle = credits::kLeft + 192, width = TextWidth(text);
    if (heading) {
        c.Rect(middle - width / 2 - 12, top - 4, middle + width / 2 + 12, top + 20, credits::kBand);
        c.Rect(middle - width / 2 - 12, top - 4, middle + width / 2 + 12, top - 3, 0xFFC5B15B);
        c.Rect(middle - width / 2 - 12, top + 19, middle + width / 2 + 12, top + 20, 0xFFC5B15B);
    }
    Write(c, text, middle - width / 2, top, heading ? 0xFFF0D060 : 0xFFE8E4F0);
}

bool CreditsPicture(Canvas& c, const std::string& name) {
    for (int32_t page = 0; page < 4; ++page)
        if (name == "spr_credits_page_" + std::to_string(page)) {
            CreditsSky(c);
            for (const CreditLine& l : kCreditLines)
                if (l.page == page) CreditsText(c, l.top, l.text, l.heading);
            if (page == 3) Crown(c, credits::kLeft + 192, 1046);
            return true;
        }
    for (const NoticeLines& n : kNotices)
        if (name == n.name) {
            CreditsSky(c);
            Crown(c, credits::kLeft + 192, 60);
            c.Rect(credits::kLeft + 6, 96, credits::kLeft + 378, 200, credits::kBand);
            c.Rect(credits::kLeft + 6, 96, credits::kLeft + 378, 97, 0xFFC5B15B);
            c.Rect(credits::kLeft + 6, 199, credits::kLeft + 378, 200, 0xFFC5B15B);
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t width = TextWidth(n.lines[k]);
                Write(c, n.lines[k], credits::kLeft + 192 - width / 2, 104 + k * 24, k ? 0xFFE8E4F0 : 0xFFF0D060);
            }
            return true;
        }
    return false;
}

}  // namespace

std::vector<uint32_t> TitleCard(int32_t w, int32_t h, const std::string& text, const std::string& under,
                                uint32_t sky) {
    Canvas c(w, h);
    for (int32_t y = 0; y < h; ++y) c.Rect(0, y, w, y + 1, Shade(sky, -0.4 * (h - y) / h));
    for (int32_t k = 0; k < w * h / 150; ++k) c.Put((k * 97) % w, (k * 57) % (h / 2), 0xFFE8E8F0);
    c.Polygon({{0.0, h * 0.75}, {w * 0.3, h * 0.6}, {w * 0.6, h * 0.72}, {w * 0.85, h * 0.58}, {w * 1.0, h * 0.7},
               {w * 1.0, h * 1.0}, {0.0, h * 1.0}},
              0xFF1C2A1C);
    const MapText title = RenderMapText(text), line = RenderMapText(under);
    const int32_t bannerTop = h / 2 - title.height - 2, bannerHeight = title.height + line.height + 8;
    c.Rect(4, bannerTop, w - 4, bannerTop + bannerHeight, 0xFF3A2040);
    c.Rect(4, bannerTop, w - 4, bannerTop + 1, 0xFFC5B15B);
    c.Rect(4, bannerTop + bannerHeight - 1, w - 4, bannerTop + bannerHeight, 0xFFC5B15B);
    Write(c, text, (w - title.width) / 2, bannerTop + 3, 0xFFF0D060);
    Write(c, under, (w - line.width) / 2, bannerTop + 4 + title.height, 0xFFE0D8C8);
    return c.px;
}

void AddUiArtRows(AssetTable& t) {
    for (const BackingLine& b : kBackings)
        t.sprites.push_back({.index = b.index, .name = "spr_title_backing_" + std::to_string(b.index), .width = b.width,
                             .height = kBackingHeight, .frames = 2, .originX = b.left,
                             .originY = kBackingDrop + kBackingTop, .minFrames = 2, .shape = Shape::Picture});
    for (const PictureLine& p : Pictures())
        t.sprites.push_back({.index = p.index, .name = p.name, .width = pouch::kPicture, .height = pouch::kPicture,
                             .frames = 2, .minFrames = 2, .shape = Shape::Picture});
    // One pixel more each way than the hearts, for their outline.
    for (const hud::Meter& m : hud::kMeters)
        t.sprites.push_back({.index = m.sprite, .name = "spr_heart_meter_" + std::to_string(m.sprite),
                             .width = m.hearts * hud::kHeartWidth + 1, .height = hud::kHeartHeight + 1,
                             .frames = hud::kFrames, .speed = 0, .minFrames = hud::kFrames, .shape = Shape::Picture});
}

std::vector<uint32_t> PicturePixels(const SpriteRow& row, int32_t frame) {
    Canvas c(row.width, row.height);
    if (row.name == "spr_menu_cursor") {
        MenuCursor(c, row.colour);
        return c.px;
    }
    for (const hud::Meter& m : hud::kMeters)
        if (row.name == "spr_heart_meter_" + std::to_string(m.sprite)) {
            HeartMeter(c, m.hearts, frame);
            return c.px;
        }
    if (row.name == "spr_art_exit") {
        ExitSign(c);
        return c.px;
    }
    if (CutscenePicture(c, row.name, frame)) return c.px;
    if (CreditsPicture(c, row.name)) return c.px;
    if (row.name == "spr_inv_cursor") {
        PouchCursor(c);
        return c.px;
    }
    if (row.name == "spr_pouch_panel") {
        PouchPanel(c);
        return c.px;
    }
    for (const BackingLine& b : kBackings)
        if (row.name == "spr_title_backing_" + std::to_string(b.index)) {
            Banner(c, b.body, b.trim);
            return c.px;
        }
    for (const PictureLine& p : Pictures())
        if (row.name == p.name) {
            c.Paste(Picture16(p.paint, p.relic && frame == 1), 0, 0);
            return c.px;
        }
    return c.px;
}

}  // namespace assets
