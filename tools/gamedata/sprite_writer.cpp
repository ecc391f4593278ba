/*
 * Serialises sprite and path definitions into chunk payloads, and packs the masks and scrambled
 * texts that sprites carry. Both chunk builders reserve one offset word per slot, then write the
 * records in order and point each slot at its record. A sprite record is a common head followed by
 * a body chosen by layout and type; the optional nine-slice and sequence come after the body and
 * are reached through offsets reserved before it.
 */
#include "tools/gamedata/sprite_writer.h"

namespace gamedata {

std::vector<uint8_t> MaskFromRows(int32_t width, const std::vector<std::string>& rows) {
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes a row.
    int32_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> mask(rows.size() * rowBytes, 0);
    // The leftmost pixel is the highest bit: x = 9 sets 0x80 >> 1 = 0x40 in the row's second byte.
    // Rows shorter than the width leave the rest clear, and longer ones are cut.
    for (size_t y = 0; y < rows.size(); ++y)
        for (int32_t x = 0; x < width && x < static_cast<int32_t>(rows[y].size()); ++x)
            if (rows[y][x] == '#') mask[y * rowBytes + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return mask;
}

// Padding bits stay clear because MaskFromRows stops at the width: a width of 10 gives FF C0 for
// each row.
std::vector<uint8_t> FullMask(int32_t width, int32_t height) {
    return MaskFromRows(width, std::vector<std::string>(height, std::string(width, '#')));
}

std::vector<uint8_t> ScrambleSkeletonText(const std::string& text) {
    uint8_t key = 0x6B;  // the runner's seed (assets/skeleton_anim_data.h)
    std::vector<uint8_t> out(text.begin(), text.end());
    for (uint8_t& byte : out) {
        byte = static_cast<uint8_t>(byte + key);
        // The key depends only on the position, not on the text. It goes 0x6B, then 107 x 108 =
        // 11556, which is 0x24 modulo 256, then 0x34; so "AA" becomes AC 65.
        key = static_cast<uint8_t>(key * (key + 1));
    }
    return out;
}

namespace {
// Writes no frame count; a layout that stores one needs it written by the caller just before. Mask
// sizes are not stored either, so each mask must have exactly the size that the sprite's width and
// height imply.
void FrameList(PayloadBuilder& b, const SpriteDef& s) {
    for (int32_t frame : s.frames) {
        if (frame < 0) b.U32(0);
        else b.Ref("TPAG/" + std::to_string(frame));
    }
    b.I32(static_cast<int32_t>(s.masks.size()));
    for (const auto& mask : s.masks) b.Bytes(mask.data(), mask.size());
    b.Align(4);
}
}  // namespace

PayloadBuilder BuildSpriteChunk(const std::vector<std::optional<SpriteDef>>& sprites, bool newFormatGame) {
    PayloadBuilder b;
    b.U32(static_cast<uint32_t>(sprites.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < sprites.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        const SpriteDef& s = *sprites[i];
        // A hole never gets here, so its slot keeps the reserved word and later sprites keep their
        // indices.
        b.PointHere(slots[i]);
        b.String(s.name);
        b.I32(s.width);
        b.I32(s.height);
        b.I32(s.bboxLeft);
        b.I32(s.bboxRight);
        b.I32(s.bboxBottom);
        b.I32(s.bboxTop);
        b.Bool32(s.transparent);
        b.Bool32(s.smooth);
        b.Bool32(s.preload);
        b.I32(s.bboxMode);
        b.I32(s.collisionKind);
        b.I32(s.originX);
        b.I32(s.originY);
        // The legacy layout has its frame count at +56, where the extended one has -1. A count
        // cannot be negative, which tells the two apart. Legacy records end here, so a nine-slice
        // or sequence set on one is not written.
        if (!s.extended) {
            b.I32(static_cast<int32_t>(s.frames.size()));
            FrameList(b, s);
            continue;
        }
        b.I32(-1);
        b.I32(s.version);
        b.I32(s.type);
        uint32_t ninePlaceholder = 0, sequencePlaceholder = 0;
        bool nine = false;
        // These fields exist only in new-format games, and the offsets only from versions 2 and 3
        // on. Without them both placeholders stay 0, and the nine-slice or sequence is left out
        // even when the definition has one.
        if (newFormatGame) {
            b.F32(s.playbackSpeed);
            b.I32(s.speedType);
            if (s.version >= 2) sequencePlaceholder = b.Placeholder();  // 0: no sequence
            if (s.version >= 3) {
                ninePlaceholder = b.Placeholder();
                nine = s.nineSlice.has_value();
            }
        }
        if (s.type == 1) {
            b.I32(s.vectorVersion);
            // The default version 4 goes straight from the version word to the payload; from 8 on,
            // a counted frame list stands in between.
            if (s.vectorVersion >= 8) {
                b.I32(static_cast<int32_t>(s.frames.size()));
                for (int32_t f : s.frames) {
                    if (f < 0) b.U32(0);
                    else b.Ref("TPAG/" + std::to_string(f));
                }
            }
            b.Bytes(s.vectorPayload.data(), s.vectorPayload.size());
        } else if (s.type == 2 && s.skeleton) {
            const SpriteSkeleton& k = *s.skeleton;
            b.I32(static_cast<int32_t>(s.frames.size()));  // the pages' frames
            for (int32_t f : s.frames) {
                if (f < 0) b.U32(0);
                else b.Ref("TPAG/" + std::to_string(f));
            }
            const std::vector<uint8_t> json = ScrambleSkeletonText(k.json), atlas = ScrambleSkeletonText(k.atlas);
            b.I32(k.format);
            b.U32(0);
            // Scrambling keeps the length, so these sizes hold for the plain texts as well. Both
            // sizes come before either text, because the texts are stored back to back with no
            // terminator.
            b.I32(static_cast<int32_t>(json.size()));
            b.I32(static_cast<int32_t>(atlas.size()));
            if (k.format < 2) {
                b.I32(static_cast<int32_t>(k.pageImage.size()));
                b.I32(k.pageWidth);
                b.I32(k.pageHeight);
            } else {
                b.I32(static_cast<int32_t>(k.pages.size()));
            }
            b.Bytes(json.data(), json.size());
            b.Bytes(atlas.data(), atlas.size());
            if (k.format < 2) {
                b.Bytes(k.pageImage.data(), k.pageImage.size());
            } else {
                for (const SpriteSkeleton::Page& page : k.pages) {
                    b.I32(page.width);
                    b.I32(page.height);
                    b.U32(0);
                }
            }
            // Texts and page image can end at any byte, so the record is brought back to the word
            // grid.
            b.Align(4);
        } else if (s.type == 2) {
            b.U32(0);  // no atlas frames
            b.U32(0);  // skeleton format 0 with empty texts
            // Six zero words matching the format 0 branch above: the fixed zero, two text sizes,
            // the image size, and the page width and height.
            b.Zeros(24);
        } else {
            if (newFormatGame) b.I32(static_cast<int32_t>(s.frames.size()));
            FrameList(b, s);
        }
        if (nine) {
            b.PointHere(ninePlaceholder);
            const SpriteNineSlice& n = *s.nineSlice;
            b.I32(n.left);
            b.I32(n.top);
            b.I32(n.right);
            b.I32(n.bottom);
            b.Bool32(n.enabled);
            for (int32_t mode : n.tileModes) b.I32(mode);
        }
        if (sequencePlaceholder != 0 && s.sequence) {
            // A vector payload is written without padding, so the position may be off the grid
            // here.
            b.Align(4);
            b.PointHere(sequencePlaceholder);
            WriteSequenceRecord(b, *s.sequence);
        }
    }
    return b;
}

}  // namespace gamedata

namespace gamedata {

// Uses the same slot scheme as the sprites. A record is five words and then 12 bytes a point, so 8
// points make 20 + 96 = 116 bytes.
PayloadBuilder BuildPathChunk(const std::vector<std::optional<PathDef>>& paths) {
    PayloadBuilder b;
    b.U32(static_cast<uint32_t>(paths.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < paths.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        const PathDef& p = *paths[i];
        b.PointHere(slots[i]);
        b.String(p.name);
        b.I32(p.kind);
        b.Bool32(p.closed);
        b.I32(p.precision);
        b.I32(static_cast<int32_t>(p.points.size()));
        for (const auto& pt : p.points) {
            b.F32(pt.x);
            b.F32(pt.y);
            b.F32(pt.speed);
        }
    }
    return b;
}

}  // namespace gamedata
