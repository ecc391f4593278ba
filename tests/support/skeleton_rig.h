// A small skeleton of the tests' own, in the skeletal kit's 4.0 JSON and atlas forms: a root with
// an 8 x 8 body and a 20 x 20 bounding square, and an arm bone (10 long, along +x) showing a
// 10 x 4 region tinted, with a dark colour, in multiply mode. Two skins: "default", and "red",
// whose body is the same region in red. Two animations: "walk" (1 s: the arm turns from 0 to 90
// degrees, linearly; a "hop" event at 0.25 s with its own values, a "step" event at 0.5 s whose
// string is its data's) and "rest" (2 s, the arm held at 0).
#pragma once

#include <string>
#include <vector>

#include "assets/sprite.h"
#include "data/temp_folders.h"
#include "render/png_writer.h"

namespace testrig {

inline const char* const kAtlas = "rig.png\nsize: 32, 16\nfilter: Linear, Linear\n"
                                  "body\nbounds: 0, 0, 8, 8\narm\nbounds: 8, 0, 10, 4\n";

inline std::string Json(const char* version = "4.0.64") {
    return std::string(R"({"skeleton": {"spine": ")") + version + R"("},
"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10}],
"slots": [
  {"name": "body", "bone": "root", "attachment": "body"},
  {"name": "arm", "bone": "arm", "attachment": "arm", "color": "ff8040c0", "dark": "204060", "blend": "multiply"},
  {"name": "hitbox", "bone": "root", "attachment": "hitbox"}
],
"skins": [
  {"name": "default", "attachments": {
    "body": {"body": {"width": 8, "height": 8}},
    "arm": {"arm": {"x": 5, "width": 10, "height": 4}},
    "hitbox": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}
  }},
  {"name": "red", "attachments": {
    "body": {"body": {"name": "body_red", "path": "body", "color": "ff0000ff", "width": 8, "height": 8}},
    "arm": {"claw": {"path": "arm", "x": 6, "width": 12, "height": 4}}
  }}
],
"events": {"step": {"string": "stomp"}, "hop": {"int": 1}},
"animations": {
  "walk": {
    "bones": {"arm": {"rotate": [{"value": 0}, {"time": 1, "value": 90}]}},
    "events": [{"time": 0.25, "name": "hop", "int": 3, "float": 1.5, "string": "up"}, {"time": 0.5, "name": "step"}]
  },
  "rest": {"bones": {"arm": {"rotate": [{"value": 0}, {"time": 2, "value": 0}]}}}
}})";
}

// Writes rig.json, rig.atlas and its page (32 x 16, white) to the program folder and adds the
// sprite of rig.json (origin 0, 0): its index, -1 when it did not load.
inline int32_t AddSprite(TempFolders& folders) {
    folders.WriteProgram("rig.json", Json());
    folders.WriteProgram("rig.atlas", kAtlas);
    const std::vector<uint8_t> png = testpng::WriteRgba(32, 16, std::vector<uint8_t>(32 * 16 * 4, 0xFF));
    folders.WriteProgram("rig.png", std::string(png.begin(), png.end()));
    return Sprite_Add((folders.Program() + "rig.json").c_str(), 1, false, false, false, 0, 0);
}

}  // namespace testrig
