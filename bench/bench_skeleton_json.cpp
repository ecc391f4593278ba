// Reading a skeleton of about 1 MB (the skeletal kit's JSON reader: parse, then the data made
// from the tree) against json-c parsing the same text and freeing its tree. The skeleton is as
// an exported character rig would be: a bone tree of chains, slots with region and weighted mesh
// attachments in several skins, IK and transform constraints, and animations keying most bones
// with bezier curves, colours, deform keys of the meshes, draw order and events.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdio>
#include <memory>
#include <string>

#include "skeleton/atlas.h"
#include "skeleton/skeleton_json.h"

namespace {

// The rig text below names bones up to bone60 and slots up to slot20 by hand, so kBones must stay
// above 60 and kSlots above 20. The count of 160 bones includes the root.
constexpr int kBones = 160, kSlots = 96, kSkins = 6, kMeshVertices = 48;

// Four significant digits keep the text short: -123.456 becomes -123.5. Rounding happens here, so
// values that are exact in a double are only close in the text.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// A reproducible stream of numbers, so the text is the same every run.
struct Numbers {
    unsigned state = 12345;
    double Next(double lo, double hi) {
        state = state * 1103515245u + 12345u;
        // The state wraps modulo 2^32. Bits 8 to 23 are used because the low bits of such a
        // generator repeat quickly; dividing by 65535 lets both lo and hi come up.
        return lo + (hi - lo) * ((state >> 8) & 0xffff) / 65535.0;
    }
};

// The two texts belong together: the attachment paths in the JSON are region names in the atlas,
// so both are written in the same loop.
struct Rig {
    std::string atlas, json;
};

// Built on the first call and kept for the life of the program, so both benchmarks parse the same
// bytes.
const Rig& MakeRig() {
    static const Rig rig = [] {
        Rig r;
        Numbers n;
        r.atlas = "rig.png\nsize: 2048, 2048\nfilter: Linear, Linear\n";
        std::string& j = r.json;
        j = R"({"skeleton": {"hash": "bench", "spine": "4.0.64", "x": -200, "y": -10, "width": 400, "height": 600},)";
        j += "\n\"bones\": [{\"name\": \"root\"}";
        // Chains of eight bones off the root and off each other.
        for (int b = 1; b < kBones; ++b) {
            // Bones 1, 9, 17 and so on start a chain. Bone 9 hangs from 1 * 3 = bone3, bone 17
            // from bone6, and bone 1 from 0, the root. The parent's number is always below b, so a
            // parent is written before its children.
            const int parent = b % 8 == 1 ? (b / 8) * 3 % b : b - 1;
            j += ",\n{\"name\": \"bone" + std::to_string(b) + "\", \"parent\": \"" +
                 (parent == 0 ? std::string("root") : "bone" + std::to_string(parent)) + "\", \"length\": " +
                 Number(n.Next(10, 80)) + ", \"x\": " + Number(n.Next(-40, 40)) + ", \"y\": " + Number(n.Next(-40, 40)) +
                 ", \"rotation\": " + Number(n.Next(-180, 180)) + (b % 11 == 0 ? ", \"scaleX\": 1.2" : "") + "}";
        }
        j += "],\n\"slots\": [";
        // The bone number spreads the slots over the rig without reaching the root: slot 0 gets
        // bone1, slot 2 gets 1 + 318 / 96 = bone4, and slot 95 gets bone158.
        for (int s = 0; s < kSlots; ++s)
            j += std::string(s ? ",\n" : "") + "{\"name\": \"slot" + std::to_string(s) + "\", \"bone\": \"bone" +
                 std::to_string(1 + s * (kBones - 1) / kSlots) + "\", \"attachment\": \"a" + std::to_string(s) + "\"" +
                 (s % 9 == 0 ? ", \"color\": \"ffeeddff\", \"dark\": \"102030\"" : "") + "}";
        // Each IK pair is a parent and its direct child, as bone10 hangs from bone9 and bone18
        // from bone17.
        j += "],\n\"ik\": [{\"name\": \"leftLeg\", \"order\": 0, \"bones\": [\"bone9\", \"bone10\"], \"target\": \"bone40\"},"
             " {\"name\": \"rightLeg\", \"order\": 1, \"bones\": [\"bone17\", \"bone18\"], \"target\": \"bone48\", "
             "\"bendPositive\": false}],\n"
             "\"transform\": [{\"name\": \"follow\", \"order\": 2, \"bones\": [\"bone30\"], \"target\": \"bone60\", "
             "\"mixRotate\": 0.5, \"mixX\": 0.5}],\n\"skins\": [";
        // Every skin gives each slot an attachment: a region, or every third slot a mesh weighted
        // to two bones a vertex.
        for (int k = 0; k < kSkins; ++k) {
            const std::string skin = k == 0 ? "default" : "outfit" + std::to_string(k);
            j += std::string(k ? ",\n" : "") + "{\"name\": \"" + skin + "\", \"attachments\": {";
            for (int s = 0; s < kSlots; ++s) {
                const std::string region = skin + "_" + std::to_string(s);
                // Cells are 64 pixels apart, 32 to a row, so a skin's 96 slots fill three rows.
                // Slot 40 of skin 2 lies at x 8 * 64 = 512, y (1 + 6) * 64 = 448. The last row
                // ends at 18 * 64 = 1152, inside the 2048 page.
                r.atlas += region + "\nbounds: " + std::to_string(s % 32 * 64) + ", " + std::to_string((s / 32 + 3 * k) * 64) +
                           ", 60, 60\n" + (s % 5 == 0 ? "rotate: 90\n" : "");
                // The key "a" plus the slot number is the same in each skin and matches the slot's
                // own attachment name; only the path differs between skins.
                j += std::string(s ? ",\n" : "") + "\"slot" + std::to_string(s) + "\": {\"a" + std::to_string(s) +
                     "\": {\"path\": \"" + region + "\"";
                if (s % 3 != 0) {
                    j += ", \"x\": " + Number(n.Next(-20, 20)) + ", \"y\": " + Number(n.Next(-20, 20)) +
                         ", \"rotation\": " + Number(n.Next(-90, 90)) + ", \"width\": 60, \"height\": 60}}";
                    continue;
                }
                j += ", \"type\": \"mesh\", \"uvs\": [";
                for (int v = 0; v < kMeshVertices; ++v)
                    j += std::string(v ? ", " : "") + Number(n.Next(0, 1)) + ", " + Number(n.Next(0, 1));
                j += "], \"triangles\": [";
                // A strip of overlapping triangles: 48 vertices give 46 triangles, the last being
                // 45, 46, 47.
                for (int t = 0; t + 2 < kMeshVertices; ++t)
                    j += std::string(t ? ", " : "") + std::to_string(t) + ", " + std::to_string(t + 1) + ", " +
                         std::to_string(t + 2);
                j += "], \"vertices\": [";
                // The same formula as in the slot list, so a mesh is weighted to its slot's bone
                // and the one numbered before it. Vertices refer to bones by position in the list,
                // where the root is 0 and bone b is b, so bone - 1 is valid even for bone 1.
                const int bone = 1 + s * (kBones - 1) / kSlots;
                for (int v = 0; v < kMeshVertices; ++v) {
                    // Drawn once and used twice so that the two weights add up to 1. A vertex
                    // takes nine numbers: the bone count, then index, x, y and weight for each
                    // bone.
                    const double w = n.Next(0.1, 0.9);
                    j += std::string(v ? ", " : "") + "2, " + std::to_string(bone) + ", " + Number(n.Next(-30, 30)) + ", " +
                         Number(n.Next(-30, 30)) + ", " + Number(w) + ", " + std::to_string(bone - 1) + ", " +
                         Number(n.Next(-30, 30)) + ", " + Number(n.Next(-30, 30)) + ", " + Number(1 - w);
                }
                j += "], \"hull\": 12, \"width\": 60, \"height\": 60}}";
            }
            j += "}}";
        }
        j += "],\n\"events\": {\"step\": {\"int\": 1}, \"hit\": {\"string\": \"sword\"}},\n\"animations\": {";
        // Animations until the text reaches 1 MB: most bones rotated and moved by bezier keys,
        // some slots coloured, a mesh deformed, the draw order changed, events.
        for (int a = 0; j.size() < 1000000; ++a) {
            j += std::string(a ? ",\n" : "") + "\"anim" + std::to_string(a) + "\": {\"bones\": {";
            for (int b = 1; b < kBones; b += 2) {
                j += std::string(b > 1 ? ",\n" : "") + "\"bone" + std::to_string(b) + "\": {\"rotate\": [";
                for (int key = 0; key < 8; ++key) {
                    const double t = key * 0.25, value = n.Next(-60, 60);
                    // The curve holds two control points in absolute time and value: a key at 0.5
                    // with value 10 gets 0.58, 15, 0.67, 5, both before the next key at 0.75. The
                    // last key has no curve, as nothing follows it.
                    j += std::string(key ? ", " : "") + "{\"time\": " + Number(t) + ", \"value\": " + Number(value) +
                         (key < 7 ? ", \"curve\": [" + Number(t + 0.08) + ", " + Number(value + 5) + ", " + Number(t + 0.17) +
                                        ", " + Number(value - 5) + "]"
                                  : std::string()) +
                         "}";
                }
                j += "]";
                if (b % 4 == 1) {
                    j += ", \"translate\": [";
                    for (int key = 0; key < 4; ++key) {
                        const double t = key * 0.5;
                        // Two values move here, so the curve has eight numbers, four for x and
                        // then four for y.
                        j += std::string(key ? ", " : "") + "{\"time\": " + Number(t) + ", \"x\": " + Number(n.Next(-5, 5)) +
                             ", \"y\": " + Number(n.Next(-5, 5)) +
                             (key < 3 ? ", \"curve\": [" + Number(t + 0.1) + ", 0, " + Number(t + 0.4) + ", 1, " +
                                            Number(t + 0.1) + ", 0, " + Number(t + 0.4) + ", 1]"
                                      : std::string()) +
                             "}";
                    }
                    j += "], \"scale\": [{\"x\": 1, \"y\": 1}, {\"time\": 1, \"x\": 1.1, \"y\": 0.9}, {\"time\": 2}]";
                }
                j += "}";
            }
            j += "},\n\"slots\": {";
            // Every eighth slot is coloured. The curve has sixteen numbers, four for each of the
            // channels red, green, blue and alpha.
            for (int s = 0; s < kSlots; s += 8)
                j += std::string(s ? ", " : "") + "\"slot" + std::to_string(s) +
                     "\": {\"rgba\": [{\"color\": \"ffffffff\", \"curve\": [0.2, 1, 0.8, 0.5, 0.2, 1, 0.8, 0.5, 0.2, 1, 0.8, "
                     "0.5, 0.2, 1, 0.8, 1]}, {\"time\": 1, \"color\": \"ff8080ff\"}], \"attachment\": [{\"time\": 0.5, "
                     "\"name\": \"a" +
                     std::to_string(s) + "\"}]}";
            // Dividing by 3 and multiplying back rounds down to a multiple of 3, because only
            // those slots hold meshes: animations 3, 4 and 5 all deform slot3.
            j += "},\n\"deform\": {\"default\": {\"slot" + std::to_string(a % kSlots / 3 * 3) + "\": {\"a" +
                 std::to_string(a % kSlots / 3 * 3) + "\": [{\"time\": 0}, {\"time\": 0.5, \"offset\": 8, \"vertices\": [";
            // With the offset of 8 these fill places 8 to 47 of the mesh's 192 deform values (48
            // vertices, two bones each, x and y).
            for (int v = 0; v < 40; ++v) j += std::string(v ? ", " : "") + Number(n.Next(-3, 3));
            // The offsets are listed in slot order and lead to different places: slot3 moves to 8
            // and slot20 to 16.
            j += "], \"curve\": [0.6, 0.2, 0.9, 0.8]}, {\"time\": 1}]}}},\n"
                 "\"drawOrder\": [{\"time\": 0.5, \"offsets\": [{\"slot\": \"slot3\", \"offset\": 5}, {\"slot\": \"slot20\", "
                 "\"offset\": -4}]}, {\"time\": 1.5}],\n"
                 "\"events\": [{\"time\": 0.5, \"name\": \"step\"}, {\"time\": 1.5, \"name\": \"hit\", \"int\": 3}]}";
        }
        j += "}}";
        return r;
    }();
    return rig;
}

// Static because the reader is given its address, so the atlas has to outlive each reader made
// from it.
const skel::Atlas& RigAtlas() {
    static const std::unique_ptr<skel::Atlas> atlas = [] {
        std::string error;
        auto a = skel::Atlas_Read(MakeRig().atlas, "", skel::AtlasCallbacks{}, nullptr, &error);
        if (!a) std::fprintf(stderr, "bench_skeleton_json: the rig's atlas: %s\n", error.c_str());
        return a;
    }();
    return *atlas;
}

void BM_SkeletonJsonRead(benchmark::State& state) {
    const std::string& text = MakeRig().json;
    // The rig and the atlas are both ready before the loop starts, so building them is not timed.
    skel::SkeletonJson reader(&RigAtlas());
    for (auto _ : state) {
        std::unique_ptr<skel::SkeletonData> data = reader.Read(text);
        if (!data) {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // break.
            state.SkipWithError(reader.Error().c_str());
            break;
        }
        // The data is freed at the end of each pass, inside the timing, just as the peer frees its
        // tree.
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The count is fixed at 20 for both benchmarks, so the library does not search for one and the two
// rows average over equally many passes.
BENCHMARK(BM_SkeletonJsonRead)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_JsonCParseSkeleton(benchmark::State& state) {
    const std::string& text = MakeRig().json;
    for (auto _ : state) {
        json_object* json = json_tokener_parse(text.c_str());
        benchmark::DoNotOptimize(json);
        // Drops the only reference, which frees the whole tree; without it each pass would leak
        // one.
        json_object_put(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonCParseSkeleton)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
