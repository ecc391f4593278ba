// The stand-in game's drawn pictures for the menus and the inventory screen: the plaques behind
// the menu headings, the inventory panel with its slot frames and the pictures of what its
// counters count, and the pictures of the items, the sword and shield levels and the relics.
// Rows of shape Picture are drawn here, by their name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assets/media_rows.h"

namespace assets {

struct AssetTable;

// The menus' selection cursor: an arrow left of the row's text and level with it (the text
// starts at the cursor's x and y and runs one line down), in a sprite that reaches `kCursorLeft`
// left of its origin and hangs as the rows do.
namespace menu {
constexpr int32_t kCursorWidth = 24, kCursorHeight = 34, kCursorLeft = 14;
}  // namespace menu

// The inventory screen's layout as the game places it, relative to the screen's own position
// (the panel's origin at the middle of its lower edge): where the pictures and counters stand.
namespace pouch {
// The panel hangs from its origin: its box (the mask that tells the game when the panel has left
// the view) ends at the origin's row, and its foot, a margin below the lowest relics as wide as
// the one beside the pictures, reaches kPanelFoot further down.
constexpr int32_t kPanelWidth = 288, kPanelOriginX = 140, kPanelOriginY = 200, kPanelFoot = 10;
constexpr int32_t kPanelHeight = kPanelOriginY + kPanelFoot;
constexpr int32_t kPicture = 16;  // every picture is 16 x 16, drawn from its top-left corner
constexpr uint32_t kWell = 0xFF120C08;  // the sunken frame round each picture's place
// The cursor's ring reaches this far round a picture (its frame one pixel less); the cursor's
// mask is the game's: 40 x 20 from the picture's corner.
constexpr int32_t kCursorRing = 3;
constexpr int32_t kCursorMaskWidth = 40, kCursorMaskHeight = 20;
struct Place {
    int32_t x, y;
};
// The top-left corners of the ten item pictures (slot places moved 30 to the left).
constexpr Place kItemPictures[] = {{-130, -162}, {-130, -132}, {-130, -102}, {-130, -72}, {-130, -42},
                                   {-60, -162},  {-60, -132},  {-60, -102},  {-60, -72},  {-60, -42}};
// The counters' texts: heart containers, money, lamp oil; each picture stands just left of them.
constexpr Place kCounters[] = {{50, -132}, {50, -108}, {50, -85}};
constexpr int32_t kCounterPictureGap = 20;  // from the picture's left edge to the text
constexpr Place kSwordPicture{108, -135}, kShieldPicture{120, -90};
constexpr Place kRelicPictures[] = {{30, -45}, {75, -45}, {120, -45}, {30, -18}, {75, -18}, {120, -18}};
}  // namespace pouch

// The signpost of an area's exit to the world map: a board with a map, "World map" and how the
// exit is used ("Strike: X"), on a post whose foot stands on the exit's block.
namespace exitsign {
constexpr int32_t kWidth = 88, kHeight = 60;
constexpr int32_t kBoardHeight = 38;
constexpr const char* kName = "World map";
constexpr const char* kUse = "Strike: X";
constexpr uint32_t kBoard = 0xFFF0DCA8, kLetters = 0xFF2A1808;  // pale wood, dark letters
}  // namespace exitsign

// The health meters the player's HUD draws: a row of hearts, frame k filled with k halves (a heart
// holds two of health), the rest of the hearts left empty.
namespace hud {
constexpr int32_t kHeartWidth = 11, kHeartHeight = 10;  // a heart and the gap after it
constexpr uint32_t kFilled = 0xFFE83048, kEmpty = 0xFF402830;
// The meters by sprite index, with their hearts (maximum health 6, 8, 10 and 12).
struct Meter {
    int32_t sprite, hearts;
};
constexpr Meter kMeters[] = {{309, 3}, {310, 4}, {312, 5}, {313, 6}};
constexpr int32_t kFrames = 13;  // health 0 to 12
}  // namespace hud

// The intro's and the ending's pictures: each the screen's size in the widest aspect (430 x 240),
// its origin 22 pixels in from its left edge, where the game makes a cutscene (the left edge of
// the 384 pixels its menus and subtitles are laid out in), so that it fills the view whatever the
// aspect. The backgrounds are opaque; the animations show what happens over them and, across the
// foot of every frame, the subtitles' dark box under the lines the game writes there (from 180
// down, about the middle of those 384 pixels); their last frame, which outlasts the intro's
// background, is a whole picture of its own.
namespace cutscene {
constexpr int32_t kWidth = 430, kHeight = 240, kLeft = 22;
constexpr int32_t kBoxTop = 172, kBoxBottom = 234;
constexpr uint32_t kBox = 0xFF181420;
}  // namespace cutscene

// The credits' pages and the closing notice: as wide as the cutscenes' pictures, hung 22 pixels
// in from their left edge like them, on a night sky; each page as tall as the way to the next
// page's place (the last one as tall as it scrolls, and a screen more), so that the scroll never
// shows a gap. The lines stand centred on the middle of the game's 384-pixel layout.
namespace credits {
constexpr int32_t kWidth = 430, kLeft = 22;
constexpr int32_t kPageHeights[] = {1590, 1690, 1180, 1216};
constexpr int32_t kNoticeHeight = 240;
constexpr uint32_t kBand = 0xFF3A2040;
}  // namespace credits

// A title card: the text in gold on a dark banner across a night sky over hills, `w` x `h`;
// `sky` tints the sky so that the cards of one sequence differ.
std::vector<uint32_t> TitleCard(int32_t w, int32_t h, const std::string& text, const std::string& under,
                                uint32_t sky);

// Adds the rows this file draws: the two heading backings (317, 318), the health meters and the
// pictures of the inventory's items, sword and shield levels and relics.
void AddUiArtRows(AssetTable& table);

// The pixels (0xAARRGGBB, row by row) of frame `frame` of a row of shape Picture, drawn by its
// name; all see-through for a name that has no picture.
std::vector<uint32_t> PicturePixels(const SpriteRow& row, int32_t frame);

}  // namespace assets
