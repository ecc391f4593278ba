/*
 * Generates a complete synthetic game of a requested shape: scripts, objects, rooms, timelines,
 * textures, sprites, paths, sounds, variables and strings. Names and numbers are computed from
 * loop indices, and the bulk bytes of textures and sounds come from one seeded generator, so equal
 * shapes give equal content. Resources refer to each other by index, which makes the order of the
 * add calls part of the result. The helpers at the top build PNG files that are valid in framing
 * and checksums but hold filler as image data.
 */
#include "tools/gamedata/standin_game.h"

#include <array>
#include <string>
#include <vector>

#include "tools/gamedata/audio_chunks.h"
#include "tools/gamedata/sprite_writer.h"

namespace gamedata {

namespace {

// Repeatable filler: the same file comes out of every run.
class Filler {
public:
    // The generator only shifts and XORs its state, so a state of zero would stay zero for good; a
    // zero seed becomes 1.
    explicit Filler(uint32_t seed) : m_state(seed ? seed : 1) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Takes one step per byte and keeps the top 8 bits. Bytes before `from` are left as they are.
    void Fill(std::vector<uint8_t>& bytes, size_t from) {
        for (size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(Next() >> 24);
    }

private:
    uint32_t m_state;
};

// The CRC-32 that PNG prescribes, done a byte at a time. The table is built on the first call and
// reused; entry n is the result of shifting n through eight rounds of the reflected polynomial.
// The ASCII digits 1 to 9 give 0xCBF43926, a handy check after a change.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// PNG stores its numbers highest byte first: 2048 becomes 00 00 08 00.
void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The array type admits only four-letter literals, whose terminating zero is dropped below. The
// length field counts the data alone, while the checksum covers type and data, hence the
// remembered start of the type.
void PngChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// A PNG of the given size: signature, header, one image-data chunk of filler making the whole
// `bytes` long, end chunk. Readers of the size find a valid file; its pixels are not meant to
// be decoded.
std::vector<uint8_t> TexturePng(uint32_t width, uint32_t height, size_t bytes, Filler& filler) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    PngChunk(out, "IHDR", header);
    // IHDR takes 12 bytes of framing plus 13 of data. The sum is 57, so a request for 1000 bytes
    // leaves 943 for IDAT, and a request for 57 or fewer gives a 57-byte file with an empty IDAT.
    constexpr size_t kFixed = 8 + 25 + 12 + 12;  // signature, IHDR, IDAT and IEND framing
    std::vector<uint8_t> data(bytes > kFixed ? bytes - kFixed : 0);
    filler.Fill(data, 0);
    PngChunk(out, "IDAT", data);
    PngChunk(out, "IEND", {});
    return out;
}

std::string Numbered(const char* prefix, int32_t n) { return prefix + std::to_string(n); }

}  // namespace

// Multiplies only the ten totals listed here in a copy. Densities and sizes, such as
// instancesPerRoom, framesPerSprite and soundBytes, stay put, so a scaled game has more resources
// but not bigger ones.
StandInShape StandInShape::Scaled(int32_t factor) const {
    StandInShape s = *this;
    for (int32_t* count : {&s.objects, &s.scripts, &s.rooms, &s.sprites, &s.texturePages, &s.sounds, &s.paths,
                           &s.timelines, &s.variables, &s.strings})
        *count *= factor;
    return s;
}

GameDataWriter MakeStandInGame(const StandInShape& shape) {
    GameDataWriter w;
    // Textures and sounds draw from this one stream in turn, so changing the number or size of the
    // texture pages also changes the bytes of the sounds.
    Filler filler(0x5EED);
    w.header.name = "StandIn";
    w.header.fileName = "standin";
    w.header.windowWidth = 1280;
    w.header.windowHeight = 720;

    // Scripts first: their code entries come first, as in a compiled game.
    for (int32_t i = 0; i < shape.scripts; ++i) w.AddScript({.name = Numbered("scr_standin_", i)});
    w.AddGlobalInit(Numbered("zsc_Script_scr_standin_", 0));

    // The two arrays run in parallel: entry e of one names the event that entry e of the other
    // describes. The limit of 5 in the loop below must change along with them.
    constexpr int32_t kEventKinds[][2] = {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 0}, {EV_ALARM, 0}, {EV_DESTROY, 0}};
    constexpr const char* kEventNames[] = {"Create_0", "Step_0", "Draw_0", "Alarm_0", "Destroy_0"};
    for (int32_t i = 0; i < shape.objects; ++i) {
        ObjectDef object;
        object.name = Numbered("obj_standin_", i);
        object.sprite = shape.sprites > 0 ? i % shape.sprites : -1;
        // Depths run from 0 down to -199 and then repeat.
        object.depth = -(i % 200);
        // A quarter of the objects inherit from one of the first 20.
        if (i >= 20 && i % 4 == 0) object.parent = i % 20;
        for (int32_t e = 0; e < shape.eventsPerObject && e < 5; ++e)
            object.events.push_back(
                {kEventKinds[e][0], kEventKinds[e][1], "zsc_Object_" + object.name + "_" + kEventNames[e]});
        w.AddObject(object);
    }

    // Counts on across rooms, so that no two instances in the game share an id.
    uint32_t nextId = kFirstInstanceId;
    for (int32_t r = 0; r < shape.rooms; ++r) {
        RoomDef room;
        room.name = Numbered("rm_standin_", r);
        room.width = 1280 + 64 * (r % 10);
        room.height = 720 + 64 * (r % 7);
        room.creationCode = "zsc_Room_" + room.name + "_Create";
        RoomLayer instances{.name = "Instances", .id = 1, .type = LAYER_INSTANCES, .depth = 0};
        for (int32_t k = 0; k < shape.instancesPerRoom; ++k) {
            RoomInstance instance;
            // The steps 37 and 53 scatter instances over the room, and the remainder keeps them
            // inside it: with a width of 1280, instance 40 lands at x = 1480 - 1280 = 200.
            instance.x = (k * 37) % room.width;
            instance.y = (k * 53) % room.height;
            instance.object = (r * 7 + k * 13) % shape.objects;
            instance.id = static_cast<int32_t>(nextId++);
            // A value of 4 gives code to instances 0, 4, 8 and so on; 0 turns creation code off.
            if (shape.creationCodeEvery > 0 && k % shape.creationCodeEvery == 0)
                instance.creationCode = "zsc_RoomCC_" + room.name + "_" + std::to_string(k);
            // The layer lists ids while the room holds the records, so both need the entry. The id
            // has to be read before the instance is moved away.
            instances.instances.push_back(instance.id);
            room.instances.push_back(std::move(instance));
        }
        RoomLayer background{.name = "Background", .id = 2, .type = LAYER_BACKGROUND, .depth = 1000};
        background.background.sprite = shape.sprites > 0 ? r % shape.sprites : -1;
        room.layers = {std::move(instances), std::move(background)};
        w.AddRoom(room);
    }

    for (int32_t t = 0; t < shape.timelines; ++t) {
        TimelineDef timeline{.name = Numbered("tl_standin_", t)};
        // Moments fall on steps 0, 30, 60, 90, 120 and 150.
        for (int32_t m = 0; m < 6; ++m)
            timeline.moments.push_back({m * 30, "zsc_Timeline_" + timeline.name + "_" + std::to_string(m)});
        w.AddTimeline(timeline);
    }

    // Texture pages of 2048 x 2048 and the entries that cut sprite frames out of them.
    for (int32_t p = 0; p < shape.texturePages; ++p)
        w.AddTexture({.width = 2048, .height = 2048,
                      .data = TexturePng(2048, 2048, static_cast<size_t>(shape.texturePageBytes), filler)});
    std::vector<std::optional<SpriteDef>> sprites;
    // Runs across all sprites and must stay in step with the AddTexturePageEntry calls, because a
    // frame names its page entry by this index.
    int32_t entry = 0;
    for (int32_t s = 0; s < shape.sprites; ++s) {
        SpriteDef sprite;
        sprite.name = Numbered("spr_standin_", s);
        // Widths cycle through 16, 32, 64 and 128, and heights through 16, 32 and 64 every four
        // sprites: sprite 7 is 128 x 32.
        sprite.width = 16 << (s % 4);
        sprite.height = 16 << ((s / 4) % 3);
        sprite.bboxRight = sprite.width - 1;
        sprite.bboxBottom = sprite.height - 1;
        sprite.collisionKind = s % 5 == 0 ? 1 : 0;
        for (int32_t f = 0; f < shape.framesPerSprite; ++f) {
            // Origins step through a grid of 64-pixel cells, 32 to a row: entry 33 starts at (64,
            // 64). After 1024 entries the grid begins again. The page changes with each entry as
            // well, so with 4 pages entry 33 lies on page 1.
            const int16_t x = static_cast<int16_t>((entry * 64) % 2048), y = static_cast<int16_t>((entry / 32 * 64) % 2048);
            w.AddTexturePageEntry({.x = x, .y = y, .width = static_cast<int16_t>(sprite.width),
                                   .height = static_cast<int16_t>(sprite.height),
                                   .cropWidth = static_cast<int16_t>(sprite.width),
                                   .cropHeight = static_cast<int16_t>(sprite.height),
                                   .originalWidth = static_cast<int16_t>(sprite.width),
                                   .originalHeight = static_cast<int16_t>(sprite.height),
                                   .texture = static_cast<int16_t>(shape.texturePages > 0 ? entry % shape.texturePages : 0)});
            sprite.frames.push_back(entry++);
        }
        // Every fifth sprite is of kind 1 and carries one solid mask for all its frames; the
        // others store a mask count of 0.
        if (sprite.collisionKind == 1) sprite.masks.push_back(FullMask(sprite.width, sprite.height));
        sprites.push_back(std::move(sprite));
    }
    // Sprites are collected first because the payload starts with their count and offset table;
    // paths and sounds are gathered for a single call in the same way.
    w.AddChunk("SPRT", BuildSpriteChunk(sprites));

    std::vector<std::optional<PathDef>> paths;
    for (int32_t p = 0; p < shape.paths; ++p) {
        PathDef path{.name = Numbered("pth_standin_", p), .kind = p % 2, .closed = p % 3 == 0};
        // The last point, k = 7, is at x = 280 and y = 343 % 300 = 43.
        for (int32_t k = 0; k < 8; ++k)
            path.points.push_back({static_cast<float>(k * 40), static_cast<float>((k * k * 7) % 300), 100.0f});
        paths.push_back(std::move(path));
    }
    w.AddChunk("PATH", BuildPathChunk(paths));

    std::vector<std::optional<SoundDef>> sounds;
    std::vector<std::vector<uint8_t>> audo;
    for (int32_t s = 0; s < shape.sounds; ++s) {
        std::vector<uint8_t> samples(static_cast<size_t>(shape.soundBytes));
        filler.Fill(samples, 0);
        audo.push_back(MakeWave(1, 16, 44100, samples));
        // The sound's index equals the position of its wave in `audo`, since both lists grow by
        // one per pass.
        sounds.push_back(SoundDef{.name = Numbered("snd_standin_", s), .audoIndex = s});
    }
    AddAudioChunks(w, {"audiogroup_default"}, sounds, audo);

    for (int32_t v = 0; v < shape.variables; ++v)
        w.AddVariable({.name = Numbered("standin_var_", v), .kind = v % 3 == 0 ? -5 : -1, .id = v});
    // Every third variable, starting with 0, has kind -5. Dividing by 3 and adding 1 never falls
    // short of their number: 10 variables include four (0, 3, 6, 9) and the count is 4.
    w.variableCounts = {.globals = static_cast<uint32_t>(shape.variables / 3 + 1),
                        .instances = static_cast<uint32_t>(shape.variables),
                        .maxLocals = 16};
    for (const std::string& name : shape.functionNames) w.AddFunction(name);
    // The number keeps the texts distinct from one another.
    for (int32_t s = 0; s < shape.strings; ++s)
        w.AddString("Line " + std::to_string(s) + " of the stand-in game's texts, about as long as a line of dialogue.");
    return w;
}

}  // namespace gamedata
