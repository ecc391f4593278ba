#include "tools/assets/player_art.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "tools/assets/media.h"

namespace assets {

namespace {

// A swing's frames reach from the back of the body to the end of the sword's box.
constexpr int32_t kSwingWidth = kPlayerOriginX + kSwordReach;

constexpr std::pair<PlayerPose, std::string_view> kPoseNames[] = {
    {PlayerPose::Stand, "stand"},
    {PlayerPose::Run, "run"},
    {PlayerPose::Swing, "swing"},
    {PlayerPose::Crouch, "crouch"},
    {PlayerPose::CrouchWalk, "crouch_walk"},
    {PlayerPose::CrouchSwing, "crouch_swing"},
    {PlayerPose::AirSwing, "air_swing"},
    {PlayerPose::Rise, "rise"},
    {PlayerPose::Fall, "fall"},
    {PlayerPose::Hurt, "hurt"},
    {PlayerPose::RopeThrow, "rope_throw"},
    {PlayerPose::Ladder, "ladder"},
    {PlayerPose::LadderEnd, "ladder_end"},
};

bool IsSwing(PlayerPose pose) {
    return pose == PlayerPose::Swing || pose == PlayerPose::CrouchSwing || pose == PlayerPose::AirSwing;
}

// The pose a row's name gives: "spr_player_<pose>_<index>".
PlayerPose PoseOf(std::string_view name) {
    constexpr std::string_view kPrefix = "spr_player_";
    if (!name.starts_with(kPrefix)) return PlayerPose::Stand;
    name.remove_prefix(kPrefix.size());
    const size_t cut = name.find_last_of('_');
    if (cut == std::string_view::npos) return PlayerPose::Stand;
    name = name.substr(0, cut);
    for (const auto& [pose, word] : kPoseNames)
        if (word == name) return pose;
    return PlayerPose::Stand;
}

// ---- Colours ---------------------------------------------------------------------------------

constexpr uint32_t kSkin = 0xFFF2C49A;
constexpr uint32_t kHair = 0xFF7A4A22;
constexpr uint32_t kBelt = 0xFF6A4020;
constexpr uint32_t kBoots = 0xFF583418;
constexpr uint32_t kEye = 0xFF202020;
constexpr uint32_t kBladeEdge = 0xFF6E7E98;
constexpr uint32_t kGuard = 0xFFC8A040;
constexpr uint32_t kGrip = 0xFF5A3818;
constexpr uint32_t kTrail = 0x00F0FAFF;  // its alpha fades along the sweep
constexpr uint32_t kRope = 0xFFB08040;
constexpr uint32_t kHurtFlash = 0xFFF03838;

// ---- The figure ------------------------------------------------------------------------------

struct Pt {
    double x = 0, y = 0;
};

// A pose, in the frame's pixels (x right, y down; pixel (i, j) covers [i, i+1) x [j, j+1)),
// facing right.
struct Skeleton {
    Pt head, neck, hip;
    Pt backShoulder, backElbow, backHand;
    Pt frontShoulder, frontElbow, frontHand;
    Pt backHip, backKnee, backFoot;
    Pt frontHip, frontKnee, frontFoot;
    bool away = false;  // seen from behind: no face, boots straight down
    bool hurt = false;  // eye shut, outlined in a flash of red
    bool hairUp = false;
    // The sword in the front hand, to its tip; none when the tip is unset.
    std::optional<Pt> swordTip{};
    // A swing's trail: an elliptic band round `centre` swept from angle `from` to `to` (degrees,
    // 0 ahead, positive down); the blade points at the band's outer edge at `to`.
    struct Trail {
        Pt centre;
        double rx = 0, ry = 0, from = 0, to = 0;
    };
    std::optional<Trail> trail{};
    std::optional<Pt> rope{};  // a coil of rope held in the front hand, at this point
};

class Canvas {
public:
    Canvas(int32_t w, int32_t h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, 0), m_body(m_px.size(), 0) {}

    // Every pixel whose centre lies within `r` of the segment a-b.
    template <class F>
    void Segment(Pt a, Pt b, double r, F paint) {
        const int32_t x0 = static_cast<int32_t>(std::floor(std::min(a.x, b.x) - r)) - 1;
        const int32_t x1 = static_cast<int32_t>(std::ceil(std::max(a.x, b.x) + r)) + 1;
        const int32_t y0 = static_cast<int32_t>(std::floor(std::min(a.y, b.y) - r)) - 1;
        const int32_t y1 = static_cast<int32_t>(std::ceil(std::max(a.y, b.y) + r)) + 1;
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        for (int32_t y = std::max(0, y0); y <= std::min(m_h - 1, y1); ++y)
            for (int32_t x = std::max(0, x0); x <= std::min(m_w - 1, x1); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
                const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
                if (ex * ex + ey * ey <= r * r) paint(x, y, t);
            }
    }
    // Body parts: outlined afterwards.
    void Limb(Pt a, Pt b, double r, uint32_t c) {
        Segment(a, b, r, [&](int32_t x, int32_t y, double) { Body(x, y, c); });
    }
    void Body(int32_t x, int32_t y, uint32_t c) {
        if (!In(x, y)) return;
        m_px[Index(x, y)] = c;
        m_body[Index(x, y)] = 1;
    }
    void Put(int32_t x, int32_t y, uint32_t c) {
        if (In(x, y)) m_px[Index(x, y)] = c;
    }
    bool IsBody(int32_t x, int32_t y) const { return In(x, y) && m_body[Index(x, y)]; }
    bool Empty(int32_t x, int32_t y) const { return In(x, y) && (m_px[Index(x, y)] >> 24) < 0xFF && !m_body[Index(x, y)]; }
    uint32_t At(int32_t x, int32_t y) const { return In(x, y) ? m_px[Index(x, y)] : 0; }
    // A line of `c` round the body, on the pixels beside it.
    void Outline(uint32_t c) {
        std::vector<size_t> rim;
        for (int32_t y = 0; y < m_h; ++y)
            for (int32_t x = 0; x < m_w; ++x)
                if (!m_body[Index(x, y)] && (IsBody(x - 1, y) || IsBody(x + 1, y) || IsBody(x, y - 1) || IsBody(x, y + 1)))
                    rim.push_back(Index(x, y));
        for (size_t i : rim) m_px[i] = c;
    }
    int32_t Width() const { return m_w; }
    int32_t Height() const { return m_h; }
    std::vector<uint32_t> Pixels() && { return std::move(m_px); }

private:
    bool In(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_w && y < m_h; }
    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * m_w + x; }
    int32_t m_w, m_h;
    std::vector<uint32_t> m_px;
    std::vector<uint8_t> m_body;
};

// The sword's box in the frame's pixels (inclusive): a swing draws nothing outside it.
struct Box {
    int32_t left, top, right, bottom;
    bool Holds(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
constexpr Box kSwordBox{kPlayerOriginX, kPlayerHeight - kSwordTop, kPlayerOriginX + kSwordReach - 1,
                        kPlayerHeight - kSwordTop + kSwordHeight - 1};

Pt OnTrail(const Skeleton::Trail& t, double degrees, double scale) {
    const double a = degrees * M_PI / 180.0;
    return {t.centre.x + t.rx * scale * std::cos(a), t.centre.y + t.ry * scale * std::sin(a)};
}

// The pale band the blade has swept through, fading towards where the sweep began.
void DrawTrail(Canvas& c, const Skeleton::Trail& t) {
    for (int32_t y = 0; y < c.Height(); ++y)
        for (int32_t x = 0; x < c.Width(); ++x) {
            if (!kSwordBox.Holds(x, y)) continue;
            const double ux = (x + 0.5 - t.centre.x) / t.rx, uy = (y + 0.5 - t.centre.y) / t.ry;
            const double r = std::sqrt(ux * ux + uy * uy);
            if (r > 1.0 || r < 0.7) continue;
            const double a = std::atan2(uy, ux) * 180.0 / M_PI;
            if (a < t.from || a > t.to) continue;
            const double along = (a - t.from) / (t.to - t.from);
            const double edge = (r - 0.7) / 0.3;  // brightest at the outer edge, where the tip ran
            const double alpha = std::clamp(40.0 + 200.0 * along * (0.4 + 0.6 * edge), 0.0, 235.0);
            c.Put(x, y, kTrail | static_cast<uint32_t>(alpha) << 24);
        }
}

// Grip, cross-guard and blade from the hand to the tip; a swing's stays inside the sword's box.
void DrawSword(Canvas& c, Pt hand, Pt tip, bool clip) {
    const double dx = tip.x - hand.x, dy = tip.y - hand.y, len = std::hypot(dx, dy);
    if (len < 3) return;
    const Pt u{dx / len, dy / len}, n{-u.y, u.x};
    const auto at = [&](double along, double across = 0) {
        return Pt{hand.x + u.x * along + n.x * across, hand.y + u.y * along + n.y * across};
    };
    const auto put = [&](int32_t x, int32_t y, uint32_t colour) {
        if (!clip || kSwordBox.Holds(x, y)) c.Put(x, y, colour);
    };
    std::vector<std::pair<int32_t, int32_t>> blade;
    const Pt heel = at(2.2);
    c.Segment(heel, tip, 0.85, [&](int32_t x, int32_t y, double t) {
        // The last pixels narrow to the point.
        if (t > 1.0 - 2.5 / (len - 2.2)) {
            const double px = x + 0.5 - (heel.x + (tip.x - heel.x) * t), py = y + 0.5 - (heel.y + (tip.y - heel.y) * t);
            if (px * px + py * py > 0.6 * 0.6) return;
        }
        blade.emplace_back(x, y);
    });
    // A dark edge beside the blade where nothing else is drawn, so it reads against the sky.
    for (const auto& [x, y] : blade)
        for (const auto& [ox, oy] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}})
            if (c.Empty(x + ox, y + oy) &&
                std::find(blade.begin(), blade.end(), std::pair{x + ox, y + oy}) == blade.end())
                put(x + ox, y + oy, kBladeEdge);
    for (const auto& [x, y] : blade) put(x, y, kBladeColour);
    c.Segment(at(-1.5), at(0.5), 0.7, [&](int32_t x, int32_t y, double) { put(x, y, kGrip); });
    c.Segment(at(1.4, -2.2), at(1.4, 2.2), 0.7, [&](int32_t x, int32_t y, double) { put(x, y, kGuard); });
}

void DrawFigure(Canvas& c, const Skeleton& s, uint32_t colour) {
    const uint32_t tunic = colour, tunicBack = Shade(colour, 0.3), trousers = Shade(colour, 0.6);
    const uint32_t skinBack = Shade(kSkin, 0.15);
    if (s.trail) DrawTrail(c, *s.trail);
    const auto leg = [&](Pt hip, Pt knee, Pt foot, bool back) {
        const uint32_t cloth = back ? Shade(trousers, 0.2) : trousers;
        c.Limb(hip, knee, 1.15, cloth);
        c.Limb(knee, foot, 1.1, cloth);
        const Pt toe = s.away ? foot : Pt{foot.x + 1.3, foot.y + 0.2};
        c.Limb({foot.x, foot.y - 1.4}, toe, 1.1, back ? Shade(kBoots, 0.2) : kBoots);
    };
    const auto arm = [&](Pt shoulder, Pt elbow, Pt hand, bool back) {
        c.Limb(shoulder, elbow, 1.15, back ? tunicBack : tunic);
        c.Limb(elbow, hand, 1.0, back ? skinBack : kSkin);
        c.Limb(hand, hand, 1.25, back ? skinBack : kSkin);
    };
    arm(s.backShoulder, s.backElbow, s.backHand, true);
    leg(s.backHip, s.backKnee, s.backFoot, true);
    leg(s.frontHip, s.frontKnee, s.frontFoot, false);
    // The tunic from the neck to a skirt over the hips, the belt at the hips.
    const Pt skirt{s.hip.x, s.hip.y - 1.2};
    c.Limb(s.neck, skirt, 3.6, tunic);
    c.Segment(s.neck, skirt, 3.6, [&](int32_t x, int32_t y, double) {
        if (std::abs(y + 0.5 - (s.hip.y - 0.5)) < 0.6) c.Body(x, y, kBelt);
    });
    // The head: hair over the crown and the back, the face on the side it looks to.
    c.Limb(s.head, s.head, 3.3, kSkin);
    c.Segment(s.head, s.head, 3.3, [&](int32_t x, int32_t y, double) {
        const double hx = x + 0.5 - s.head.x, hy = y + 0.5 - s.head.y;
        if (s.away || hy < -1.0 || hx < -1.2 || (hy < 0.2 && hx < 0.2)) c.Body(x, y, kHair);
    });
    if (s.hairUp) c.Limb({s.head.x - 1.5, s.head.y - 3.5}, {s.head.x - 0.5, s.head.y - 4.6}, 0.8, kHair);
    if (!s.away) {
        const int32_t ex = static_cast<int32_t>(std::floor(s.head.x + 1.4)), ey = static_cast<int32_t>(std::floor(s.head.y + 0.3));
        c.Body(ex, ey, kEye);
        if (s.hurt) c.Body(ex - 1, ey, kEye);  // shut tight
    }
    arm(s.frontShoulder, s.frontElbow, s.frontHand, false);
    c.Outline(s.hurt ? kHurtFlash : Shade(colour, 0.8));
    if (s.rope) {
        c.Segment(*s.rope, *s.rope, 2.4, [&](int32_t x, int32_t y, double) {
            const double rx = x + 0.5 - s.rope->x, ry = y + 0.5 - s.rope->y;
            if (rx * rx + ry * ry >= 1.0) c.Put(x, y, kRope);
        });
    }
    if (s.swordTip) DrawSword(c, s.frontHand, *s.swordTip, s.trail.has_value());
}

// ---- The poses -------------------------------------------------------------------------------

// The standing body: every other pose starts from it.
Skeleton Standing() {
    Skeleton s;
    s.head = {7, 5};
    s.neck = {7, 9.5};
    s.hip = {7, 20};
    s.backShoulder = {4.6, 10.8};
    s.backElbow = {3.9, 14.6};
    s.backHand = {3.7, 18};
    s.frontShoulder = {9.5, 10.8};
    s.frontElbow = {10.3, 14.6};
    s.frontHand = {10.6, 18};
    s.backHip = {5.6, 20.5};
    s.backKnee = {5.5, 25};
    s.backFoot = {5.3, 30.3};
    s.frontHip = {8.4, 20.5};
    s.frontKnee = {8.5, 25};
    s.frontFoot = {8.6, 30.3};
    s.swordTip = Pt{12.3, 28};  // hanging by the side, point down
    return s;
}

// Crouched low: the head at the height of the crouching body's top, knees bent.
Skeleton Crouched() {
    Skeleton s = Standing();
    s.head = {7.6, 17.5};
    s.neck = {7.4, 21.5};
    s.hip = {6.6, 27.5};
    s.backShoulder = {5.2, 22.6};
    s.backElbow = {3.8, 24.8};
    s.backHand = {3.4, 27};
    s.frontShoulder = {9.4, 22.6};
    s.frontElbow = {10.5, 25};
    s.frontHand = {11.8, 25.5};
    s.backHip = {5.4, 28};
    s.backKnee = {6.3, 30.6};
    s.backFoot = {2.6, 30.4};
    s.frontHip = {7.8, 28};
    s.frontKnee = {11, 27.4};
    s.frontFoot = {10.8, 30.3};
    s.swordTip = Pt{12.5, 15};  // held up, ready
    return s;
}

// A swing: the arm follows the blade, which points at the trail's end.
void Swinging(Skeleton& s, Skeleton::Trail trail, double reach) {
    const Pt tip = OnTrail(trail, trail.to, 0.96);
    const double dx = tip.x - s.frontShoulder.x, dy = tip.y - s.frontShoulder.y, len = std::hypot(dx, dy);
    s.frontHand = {s.frontShoulder.x + dx / len * reach, s.frontShoulder.y + dy / len * reach};
    s.frontElbow = {(s.frontShoulder.x + s.frontHand.x) / 2, (s.frontShoulder.y + s.frontHand.y) / 2 + 0.4};
    s.swordTip = tip;
    s.trail = trail;
}

Skeleton PoseFrame(PlayerPose pose, int32_t frame) {
    const bool odd = frame % 2 == 1;
    Skeleton s = Standing();
    switch (pose) {
        case PlayerPose::Stand: break;
        case PlayerPose::Run:
            // Leaning into the run; the legs stride wide, then pass each other.
            s.head = {8, 5.5};
            s.neck = {7.8, 10};
            s.hip = {7, 20};
            s.frontShoulder = {9.4, 11.2};
            s.backShoulder = {5.4, 11.2};
            if (!odd) {
                s.frontElbow = {8.2, 15};
                s.frontHand = {6.2, 17.4};
                s.backElbow = {7.6, 14.6};
                s.backHand = {10.4, 15.6};
                s.frontKnee = {10.6, 24};
                s.frontFoot = {11.6, 29.6};
                s.backKnee = {4.2, 24.6};
                s.backFoot = {1.8, 28.6};
                s.swordTip = Pt{2.4, 24};
            } else {
                s.frontElbow = {10.2, 14.8};
                s.frontHand = {10.8, 18.2};
                s.backElbow = {4.4, 14.8};
                s.backHand = {4.6, 18.2};
                s.frontKnee = {9.8, 24.6};
                s.frontFoot = {8.2, 30.3};
                s.backKnee = {5.2, 24};
                s.backFoot = {3, 27};
                s.swordTip = Pt{12.6, 27.6};
            }
            break;
        case PlayerPose::Swing:
            // A lunge; the blade comes down from overhead to level, then on down ahead.
            s.head = {7.6, 5.2};
            s.neck = {7.5, 9.8};
            s.backElbow = {3.4, 13};
            s.backHand = {1.9, 15.4};
            s.frontKnee = {10.6, 24.6};
            s.frontFoot = {11.6, 30.3};
            s.backKnee = {4.2, 25};
            s.backFoot = {2.6, 30.3};
            Swinging(s, {{11, 13.5}, 18, 9.5, -95, odd ? 42.0 : -4.0}, 5);
            break;
        case PlayerPose::Crouch: s = Crouched(); break;
        case PlayerPose::CrouchWalk:
            s = Crouched();
            if (odd) {
                s.frontKnee = {10.2, 26.8};
                s.frontFoot = {8.6, 30.3};
                s.backKnee = {4.4, 29.4};
                s.backFoot = {3.6, 30.3};
            } else {
                s.frontFoot = {12, 30.3};
            }
            break;
        case PlayerPose::CrouchSwing:
            s = Crouched();
            s.backElbow = {3.2, 23.8};
            s.backHand = {1.8, 25.2};
            Swinging(s, {{11, 22}, 18, 6, -95, odd ? 38.0 : -4.0}, 4.5);
            break;
        case PlayerPose::AirSwing:
            // Knees drawn up; the blade sweeps a wide arc in front, from overhead to below.
            s.hip = {7, 19};
            s.backElbow = {3.4, 13};
            s.backHand = {1.9, 15.4};
            s.frontHip = {8.4, 19.5};
            s.frontKnee = {11.2, 22.4};
            s.frontFoot = {10.4, 27.4};
            s.backHip = {5.6, 19.5};
            s.backKnee = {4.2, 23.8};
            s.backFoot = {5.6, 28};
            Swinging(s, {{11, 14.5}, 18, 10, -95, odd ? 62.0 : 18.0}, 5);
            break;
        case PlayerPose::Rise:
            // Knees tucked, the free arm reaching up, the sword down at the side.
            s.head = {7, 4.6};
            s.neck = {7, 9};
            s.hip = {7, 19};
            s.backShoulder = {4.6, 10.4};
            s.backElbow = {3.2, 7.2};
            s.backHand = odd ? Pt{2.8, 3.6} : Pt{2.4, 4.4};
            s.frontHip = {8.4, 19.5};
            s.frontKnee = {11, 22.2};
            s.frontFoot = {10.2, 27.6};
            s.backHip = {5.6, 19.5};
            s.backKnee = {5.2, 24.2};
            s.backFoot = {3.4, 28.6};
            s.frontShoulder = {9.5, 10.4};
            s.frontElbow = {10.6, 13.6};
            s.frontHand = {11.4, 16.4};
            s.swordTip = Pt{12.6, 25};
            break;
        case PlayerPose::Fall:
            // Legs straight and apart, both arms flung up, hair blown up.
            s.head = {7, 6};
            s.neck = {7, 10.4};
            s.backShoulder = {4.6, 11.4};
            s.backElbow = {2.8, 8.6};
            s.backHand = odd ? Pt{1.8, 5.4} : Pt{2.2, 5};
            s.frontShoulder = {9.5, 11.4};
            s.frontElbow = {11.2, 9};
            s.frontHand = odd ? Pt{11.8, 6.4} : Pt{12.2, 6};
            s.frontKnee = {10, 25};
            s.frontFoot = {11, 30.3};
            s.backKnee = {4.2, 25};
            s.backFoot = {3, 30.3};
            s.hairUp = true;
            s.swordTip = Pt{12.8, 1.2};
            break;
        case PlayerPose::Hurt:
            // Thrown back from a blow: leaning away, arms and a leg flung out, eye shut.
            s.head = {4.9, 7.2};
            s.neck = {5.6, 11};
            s.hip = {7.4, 20.2};
            s.backShoulder = {4.4, 12};
            s.backElbow = {2.4, 10.4};
            s.backHand = {1.6, 7.4};
            s.frontShoulder = {7.4, 12};
            s.frontElbow = {10.2, 9.8};
            s.frontHand = {11.6, 7.4};
            s.frontHip = {8.6, 20.8};
            s.frontKnee = {11, 24.4};
            s.frontFoot = {11.4, 27.8};
            s.backHip = {6.4, 20.8};
            s.backKnee = {5.8, 25.4};
            s.backFoot = {4.8, 30.3};
            s.hurt = true;
            s.swordTip = std::nullopt;  // knocked out of the swing: no blade to read as a strike
            break;
        case PlayerPose::RopeThrow:
            // The coil whirled overhead, then let go ahead.
            s.swordTip = std::nullopt;
            s.frontElbow = odd ? Pt{11.2, 8.8} : Pt{10.4, 7.4};
            s.frontHand = odd ? Pt{12, 6.2} : Pt{9.2, 3.2};
            s.rope = odd ? Pt{11.2, 2.8} : Pt{6.2, 2.6};
            break;
        case PlayerPose::Ladder:
            // From behind, hand over hand: one arm high, the other low, the knee under the high one up.
            s.away = true;
            s.swordTip = std::nullopt;
            s.backShoulder = {4.4, 10.8};
            s.frontShoulder = {9.6, 10.8};
            s.backElbow = odd ? Pt{3.6, 12.6} : Pt{3.4, 7.6};
            s.backHand = odd ? Pt{3.6, 9.4} : Pt{3.6, 3.4};
            s.frontElbow = odd ? Pt{10.6, 7.6} : Pt{10.4, 12.6};
            s.frontHand = odd ? Pt{10.4, 3.4} : Pt{10.4, 9.4};
            s.backKnee = odd ? Pt{5.4, 25} : Pt{4.4, 23};
            s.backFoot = odd ? Pt{5.4, 30.3} : Pt{4.6, 26.8};
            s.frontKnee = odd ? Pt{9.6, 23} : Pt{8.6, 25};
            s.frontFoot = odd ? Pt{9.4, 26.8} : Pt{8.6, 30.3};
            break;
        case PlayerPose::LadderEnd:
            // From behind at the top: both hands on the edge, pulling up, a knee high.
            s.away = true;
            s.swordTip = std::nullopt;
            s.head = {7, 6};
            s.neck = {7, 10.2};
            s.backShoulder = {4.4, 11.4};
            s.frontShoulder = {9.6, 11.4};
            s.backElbow = {2.6, 8.6};
            s.backHand = {3.2, 4.8};
            s.frontElbow = {11.4, 8.6};
            s.frontHand = {10.8, 4.8};
            s.backKnee = odd ? Pt{4.2, 22.4} : Pt{5.4, 25};
            s.backFoot = odd ? Pt{4.4, 25.4} : Pt{5.4, 30.3};
            s.frontKnee = odd ? Pt{8.6, 25} : Pt{9.8, 22.4};
            s.frontFoot = odd ? Pt{8.6, 30.3} : Pt{9.6, 25.4};
            break;
    }
    return s;
}

}  // namespace

SpriteRow PlayerPoseRow(int32_t index, PlayerPose pose, uint32_t colour) {
    const auto word = std::find_if(std::begin(kPoseNames), std::end(kPoseNames),
                                   [&](const auto& p) { return p.first == pose; });
    return {.index = index,
            .name = "spr_player_" + std::string(word->second) + "_" + std::to_string(index),
            .width = IsSwing(pose) ? kSwingWidth : kPlayerWidth,
            .height = kPlayerHeight,
            .frames = 2,
            .originX = kPlayerOriginX,
            .originY = kPlayerHeight,
            .colour = colour,
            .shape = Shape::Player};
}

std::vector<uint32_t> PlayerPosePixels(const SpriteRow& row, int32_t frame) {
    if (row.width <= 0 || row.height <= 0) return {};
    Canvas canvas(row.width, row.height);
    DrawFigure(canvas, PoseFrame(PoseOf(row.name), std::max(0, frame)), row.colour);
    return std::move(canvas).Pixels();
}

}  // namespace assets
