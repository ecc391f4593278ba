#include "anim/skeleton/skeleton_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "anim/skeleton/atlas.h"
#include "anim/skeleton/curves.h"

namespace skel {
namespace {

std::string FixtureText(const char* name) {
    std::ifstream in(std::string(ZANTHER_SKELETON_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page with the regions the small skeletons below name.
constexpr const char* kAtlas =
    "page.png\nsize: 64, 64\n"
    "square\nbounds: 0, 0, 16, 16\n"
    "other\nbounds: 16, 0, 16, 16\n";

struct Loaded {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

Loaded Load(std::string_view json, std::string_view atlasText = kAtlas, float scale = 1) {
    Loaded l;
    std::string atlasError;
    l.atlas = Atlas_Read(atlasText, "", AtlasCallbacks{}, nullptr, &atlasError);
    EXPECT_TRUE(l.atlas) << atlasError;
    SkeletonJson reader(l.atlas.get());
    reader.scale = scale;
    l.data = reader.Read(json);
    l.error = reader.Error();
    return l;
}

// ---- a listing of everything read, to compare with the text worked out from the fixture --------

std::string Join(const std::vector<float>& values) {
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    return out.str();
}
template <typename T>
std::string JoinInts(const std::vector<T>& values) {
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << static_cast<int>(values[i]);
    return out.str();
}
std::string Rgba(const Color& c) {
    std::ostringstream out;
    out << c.r << "," << c.g << "," << c.b << "," << c.a;
    return out.str();
}

const char* KindName(TimelineKind k) {
    static const char* const kNames[] = {"rotate", "translate", "translatex", "translatey", "scale", "scalex",
                                         "scaley", "shear", "shearx", "sheary", "rgba", "rgb", "alpha", "rgba2",
                                         "rgb2", "attachment", "deform", "event", "drawOrder", "ik", "transform",
                                         "position", "spacing", "mix"};
    return kNames[static_cast<int>(k)];
}

std::string ListAttachment(const SkeletonData& d, const Attachment& a) {
    std::ostringstream out;
    auto vertices = [&](const VertexAttachment& v) {
        out << " vertices " << Join(v.vertices) << " bones " << JoinInts(v.bones) << " world " << v.worldVerticesLength;
    };
    switch (a.type) {
    case AttachmentType::Region: {
        const auto& r = static_cast<const RegionAttachment&>(a);
        out << "region " << r.name << " path " << r.path << " region " << r.region->name << " at " << r.x << "," << r.y
            << " scale " << r.scaleX << "," << r.scaleY << " rotation " << r.rotation << " size " << r.width << "x"
            << r.height << " color " << Rgba(r.color);
        break;
    }
    case AttachmentType::Mesh: {
        const auto& m = static_cast<const MeshAttachment&>(a);
        out << "mesh " << m.name << " path " << m.path << " region " << m.region->name;
        vertices(m);
        out << " uvs " << Join(m.regionUVs) << " triangles " << JoinInts(m.triangles) << " hull " << m.hullLength
            << " edges " << JoinInts(m.edges) << " size " << m.width << "x" << m.height << " color " << Rgba(m.color);
        if (m.parentMesh) out << " parent " << m.parentMesh->name;
        out << " timelines " << (m.timelineAttachment == &m ? "own" : m.timelineAttachment->name);
        break;
    }
    case AttachmentType::BoundingBox: {
        const auto& b = static_cast<const BoundingBoxAttachment&>(a);
        out << "boundingbox " << b.name;
        vertices(b);
        out << " color " << Rgba(b.color);
        break;
    }
    case AttachmentType::Path: {
        const auto& p = static_cast<const PathAttachment&>(a);
        out << "path " << p.name << " closed " << p.closed << " constantSpeed " << p.constantSpeed << " lengths "
            << Join(p.lengths);
        vertices(p);
        out << " color " << Rgba(p.color);
        break;
    }
    case AttachmentType::Point: {
        const auto& p = static_cast<const PointAttachment&>(a);
        out << "point " << p.name << " at " << p.x << "," << p.y << " rotation " << p.rotation << " color "
            << Rgba(p.color);
        break;
    }
    case AttachmentType::Clipping: {
        const auto& c = static_cast<const ClippingAttachment&>(a);
        out << "clipping " << c.name << " end " << (c.endSlot < 0 ? "-" : d.slots[c.endSlot].name);
        vertices(c);
        out << " color " << Rgba(c.color);
        break;
    }
    case AttachmentType::LinkedMesh:
        out << "unresolved linked mesh " << a.name;
        break;
    }
    return out.str();
}

std::string List(const SkeletonData& d) {
    std::ostringstream out;
    out << "skeleton " << d.version << " hash " << d.hash << " at " << d.x << "," << d.y << " size " << d.width << "x"
        << d.height << " fps " << d.fps << " images " << d.imagesPath << " audio " << d.audioPath << "\n";
    for (const BoneData& b : d.bones)
        out << "bone " << b.index << " " << b.name << " parent " << (b.parent < 0 ? "-" : d.bones[b.parent].name)
            << " length " << b.length << " at " << b.x << "," << b.y << " rotation " << b.rotation << " scale "
            << b.scaleX << "," << b.scaleY << " shear " << b.shearX << "," << b.shearY << " inherit "
            << static_cast<int>(b.inherit) << " skin " << b.skinRequired << " color " << Rgba(b.color) << "\n";
    for (const SlotData& s : d.slots)
        out << "slot " << s.index << " " << s.name << " bone " << d.bones[s.bone].name << " color " << Rgba(s.color)
            << " dark " << (s.hasDark ? Rgba(s.dark) : "-") << " attachment "
            << (s.attachmentName.empty() ? "-" : s.attachmentName) << " blend " << static_cast<int>(s.blend) << "\n";
    auto bones = [&](const ConstraintData& c) {
        std::string names;
        for (int b : c.bones) names += (names.empty() ? "" : ",") + d.bones[b].name;
        return "order " + std::to_string(c.order) + " skin " + std::to_string(c.skinRequired) + " bones " + names;
    };
    for (const IkConstraintData& c : d.ikConstraints)
        out << "ik " << c.name << " " << bones(c) << " target " << d.bones[c.target].name << " mix " << c.mix
            << " softness " << c.softness << " bend " << c.bendDirection << " compress " << c.compress << " stretch "
            << c.stretch << " uniform " << c.uniform << "\n";
    for (const TransformConstraintData& c : d.transformConstraints)
        out << "transform " << c.name << " " << bones(c) << " target " << d.bones[c.target].name << " offsets "
            << Join({c.offsetRotation, c.offsetX, c.offsetY, c.offsetScaleX, c.offsetScaleY, c.offsetShearY})
            << " mixes " << Join({c.mixRotate, c.mixX, c.mixY, c.mixScaleX, c.mixScaleY, c.mixShearY}) << " local "
            << c.local << " relative " << c.relative << "\n";
    for (const PathConstraintData& c : d.pathConstraints)
        out << "path " << c.name << " " << bones(c) << " target " << d.slots[c.target].name << " modes "
            << static_cast<int>(c.positionMode) << "," << static_cast<int>(c.spacingMode) << ","
            << static_cast<int>(c.rotateMode) << " rotation " << c.offsetRotation << " position " << c.position
            << " spacing " << c.spacing << " mixes " << Join({c.mixRotate, c.mixX, c.mixY}) << "\n";
    for (const auto& skin : d.skins) {
        out << "skin " << skin->name << (skin.get() == d.defaultSkin ? " (default)" : "") << " bones";
        for (int b : skin->bones) out << " " << d.bones[b].name;
        out << " constraints";
        for (const ConstraintRef& c : skin->constraints) {
            const char* kinds[] = {"ik", "transform", "path"};
            const std::string& name = c.kind == ConstraintKind::Ik          ? d.ikConstraints[c.index].name
                                      : c.kind == ConstraintKind::Transform ? d.transformConstraints[c.index].name
                                                                            : d.pathConstraints[c.index].name;
            out << " " << kinds[static_cast<int>(c.kind)] << ":" << name;
        }
        out << "\n";
        for (int slot = 0; slot < skin->SlotCount(); ++slot)
            for (const Skin::Entry& e : skin->Entries(slot))
                out << "  " << d.slots[slot].name << "/" << e.name << ": " << ListAttachment(d, *e.attachment) << "\n";
    }
    for (const EventData& e : d.events)
        out << "event " << e.name << " int " << e.intValue << " float " << e.floatValue << " string " << e.stringValue
            << " audio " << e.audioPath << " volume " << e.volume << " balance " << e.balance << "\n";
    for (const Animation& a : d.animations) {
        out << "animation " << a.name << " duration " << a.duration << " properties " << a.propertyIds.size() << "\n";
        for (const Timeline& t : a.timelines) {
            out << "  " << KindName(t.kind) << " " << t.target << ": " << Join(t.frames) << " curves";
            for (uint32_t c : t.curves) out << " " << (c == kCurveLinear ? "linear" : c == kCurveStepped ? "stepped" : "bezier");
            for (const auto& name : t.attachmentNames) out << " name " << (name ? *name : "-");
            if (t.attachment) out << " of " << t.attachment->name;
            for (const auto& v : t.deformVertices) out << " vertices " << Join(v);
            for (const auto& order : t.drawOrders) out << " order " << (order.empty() ? "setup" : JoinInts(order));
            for (const Event& e : t.events)
                out << " event " << e.data->name << "@" << e.time << " " << e.intValue << " " << e.floatValue << " "
                    << e.stringValue << " " << e.volume << " " << e.balance;
            out << "\n";
        }
    }
    return out.str();
}

// Worked out from the fixture's text: every key it gives, every default it leaves out (bones'
// colour 0.61 grey, mixY = mixX, a linked mesh's geometry from its parent), colours as bytes / 255.
constexpr const char* kEveryKeyListing = R"(skeleton 4.0.64 hash h4sh at -10,-5 size 40x60 fps 24 images ./images/ audio ./audio/
bone 0 root parent - length 0 at 0,0 rotation 0 scale 1,1 shear 0,0 inherit 0 skin 0 color 0.61,0.61,0.61,1
bone 1 hip parent root length 10 at 1,2 rotation 90 scale 2,3 shear 4,5 inherit 1 skin 0 color 1,0,0,0.501961
bone 2 thigh parent hip length 3 at 0,0 rotation 0 scale 1,1 shear 0,0 inherit 2 skin 0 color 0.61,0.61,0.61,1
bone 3 shin parent thigh length 4 at 3,0 rotation 0 scale 1,1 shear 0,0 inherit 3 skin 0 color 0.61,0.61,0.61,1
bone 4 foot parent shin length 0 at 0,0 rotation 0 scale 1,1 shear 0,0 inherit 4 skin 0 color 0.61,0.61,0.61,1
bone 5 target parent root length 0 at 5,0 rotation 0 scale 1,1 shear 0,0 inherit 0 skin 0 color 0.61,0.61,0.61,1
bone 6 cape parent root length 0 at 0,0 rotation 0 scale 1,1 shear 0,0 inherit 0 skin 1 color 0.61,0.61,0.61,1
slot 0 body bone hip color 1,0.501961,0,1 dark 0.0627451,0.12549,0.188235,1 attachment body blend 1
slot 1 head bone hip color 1,1,1,1 dark - attachment head blend 2
slot 2 mask bone root color 1,1,1,1 dark - attachment clip blend 3
slot 3 rail bone root color 1,1,1,1 dark - attachment rail blend 0
slot 4 hitbox bone root color 1,1,1,1 dark - attachment - blend 0
ik leg order 2 skin 0 bones thigh,shin target target mix 0.5 softness 2 bend -1 compress 1 stretch 1 uniform 1
ik reach order 0 skin 1 bones foot target target mix 1 softness 0 bend 1 compress 0 stretch 0 uniform 0
transform follow order 1 skin 1 bones foot target target offsets 10,1,2,0.5,0.25,3 mixes 0.5,0.25,0.25,0.75,0.75,0.125 local 1 relative 1
path along order 3 skin 1 bones cape target rail modes 0,2,2 rotation 15 position 2 spacing 0.5 mixes 0.5,0.25,0.75
skin default (default) bones constraints
  body/body: mesh body path body region body vertices 0,0,10,0,10,10,0,10 bones  world 8 uvs 0,0,1,0,1,1,0,1 triangles 0,1,2,2,3,0 hull 8 edges 0,2,2,4,4,6,6,0 size 10x10 color 1,1,1,0.501961 timelines own
  body/weighted: mesh weighted path skin_body region skin_body vertices 0,0,1,10,0,0.5,0,0,0.5,0,10,1 bones 1,1,2,1,2,1,2 world 6 uvs 0,0,1,0,1,1 triangles 0,1,2 hull 0 edges  size 32x32 color 1,1,1,1 timelines own
  head/head: region head path head region head at 1,2 scale 0.5,2 rotation 45 size 16x16 color 0,1,0,1
  head/socket: point socket at 3,4 rotation 30 color 0,0,1,1
  mask/clip: clipping clip end head vertices 0,0,10,0,0,10 bones  world 6 color 0.807843,0.227451,0.227451,1
  rail/rail: path rail closed 1 constantSpeed 0 lengths 100,200 vertices 0,0,1,1,2,2,3,3,4,4,5,5 bones  world 12 color 1,0.498039,0,1
  hitbox/box: boundingbox box vertices 0,0,4,0,4,4,0,4 bones  world 8 color 0.376471,0.941176,0,1
skin armoured bones cape constraints ik:reach transform:follow path:along
  body/body: mesh armour path skin_body region skin_body vertices 0,0,10,0,10,10,0,10 bones  world 8 uvs 0,0,1,0,1,1,0,1 triangles 0,1,2,2,3,0 hull 8 edges 0,2,2,4,4,6,6,0 size 12x14 color 0.501961,0.501961,0.501961,1 parent body timelines own
  body/weighted: mesh weighted path head region head vertices 0,0,1,10,0,0.5,0,0,0.5,0,10,1 bones 1,1,2,1,2,1,2 world 6 uvs 0,0,1,0,1,1 triangles 0,1,2 hull 0 edges  size 32x32 color 1,1,1,1 parent weighted timelines weighted
event step int 1 float 0.5 string left audio step.ogg volume 0.75 balance -0.5
event plain int 0 float 0 string  audio  volume 1 balance 0
animation walk duration 1.5 properties 19
  attachment 0: 0,0.5 curves linear linear name weighted name -
  rgba 0: 0,1,0,0,0.501961,1,0,1,0,1 curves bezier linear
  rgb 0: 0,0,0,1 curves linear
  alpha 0: 0,0.5 curves linear
  rgba2 0: 0,1,1,1,1,0,0,0 curves linear
  rgb2 0: 0,1,0,0,0,1,0 curves linear
  rotate 1: 0,10,1,20 curves bezier linear
  translate 1: 0,1,2,1.5,3,0 curves stepped linear
  translatex 1: 0,5 curves linear
  translatey 1: 0,6 curves linear
  scale 1: 0,2,1 curves linear
  scalex 1: 0,3 curves linear
  scaley 1: 0,1 curves linear
  shear 1: 0,0,7 curves linear
  shearx 1: 0,8 curves linear
  sheary 1: 0,9 curves linear
  ik 0: 0,0.5,1,-1,1,1 curves linear
  transform 0: 0,0.5,0.25,0.25,0.75,0.75,0 curves linear
  position 0: 0,2 curves linear
  spacing 0: 0,0.5 curves linear
  mix 0: 0,0.5,0.25,0.25 curves linear
  deform 0: 0,1 curves bezier linear of body vertices 0,0,11,1,10,10,0,10 vertices 0,0,10,0,10,10,0,10
  drawOrder -1: 0.25,0.75 curves linear linear order 4,0,1,2,3 order setup
  event -1: 0.5,0.75 curves linear linear event step@0.5 1 0.5 left 0.75 -0.5 event plain@0.75 2 3 x 0.5 0.25
animation idle duration 0 properties 0
)";

TEST(SkeletonJson, EveryKeyOfTheFormatIsRead) {
    Loaded l = Load(FixtureText("every_key.json"), FixtureText("every_key.atlas"));
    ASSERT_TRUE(l.data) << l.error;
    EXPECT_EQ(l.error, "");
    EXPECT_EQ(List(*l.data), kEveryKeyListing);

    const SkeletonData& d = *l.data;
    const Animation& walk = d.animations[0];
    // Sorted, one each: the slot's attachment, rgb, alpha and dark rgb; the bone's seven; the
    // five constraint ones; the deform, draw order and event ones.
    EXPECT_TRUE(std::is_sorted(walk.propertyIds.begin(), walk.propertyIds.end()));
    for (PropertyId id : {MakePropertyId(Property::Rgb2, 0), MakePropertyId(Property::ShearY, 1),
                          MakePropertyId(Property::PathMix, 0), MakePropertyId(Property::DrawOrder, 0)})
        EXPECT_TRUE(walk.HasProperty(id)) << id;
    const auto* body = static_cast<const VertexAttachment*>(d.defaultSkin->GetAttachment(0, "body"));
    EXPECT_TRUE(walk.HasProperty(MakeDeformPropertyId(0, body->id)));
    EXPECT_FALSE(walk.HasProperty(MakePropertyId(Property::Rotate, 0)));
    EXPECT_EQ(walk.timelines[21].properties, (std::vector<PropertyId>{MakeDeformPropertyId(0, body->id)}));
    EXPECT_EQ(walk.timelines[1].properties,
              (std::vector<PropertyId>{MakePropertyId(Property::Rgb, 0), MakePropertyId(Property::Alpha, 0)}));
    EXPECT_EQ(walk.timelines[1].entries, 5);

    // The curves as given. The bezier controls sit a quarter and three quarters into the key's
    // time, so the sample at the curve's middle lies at half time with value
    // (v0 + 3 cy1 + 3 cy2 + v1) / 8.
    const Timeline& rotate = walk.timelines[6];
    EXPECT_FLOAT_EQ(Timeline_CurveValue(rotate, 0, 0, 0.5f), (10 + 3 * 12 + 3 * 18 + 20) / 8.0f);
    const Timeline& rgba = walk.timelines[1];
    const float rgbaAtHalf[] = {(1 + 3 + 3 + 0) / 8.0f, 1 / 8.0f, 3 / 8.0f, (128 / 255.0f + 3 + 3 + 1) / 8.0f};
    for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(Timeline_CurveValue(rgba, 0, v, 0.5f), rgbaAtHalf[v]) << v;
    const Timeline& translate = walk.timelines[7];
    EXPECT_EQ(Timeline_CurveValue(translate, 0, 0, 1.4f), 1);
    const Timeline& deform = walk.timelines[21];
    EXPECT_FLOAT_EQ(Timeline_CurvePercent(deform, 0, 0.5f), (3 * 0.1f + 3 * 0.9f + 1) / 8);
}

// Positions and lengths are multiplied by the reader's scale as they are read, with the bezier
// control values of scaled timelines; angles, scales, mixes and percents are not.
TEST(SkeletonJson, ScaleAppliesToPositionsAndLengths) {
    Loaded l = Load(FixtureText("every_key.json"), FixtureText("every_key.atlas"), 2);
    ASSERT_TRUE(l.data) << l.error;
    const SkeletonData& d = *l.data;
    EXPECT_EQ(d.x, -20);
    EXPECT_EQ(d.height, 120);
    EXPECT_EQ(d.bones[1].length, 20);
    EXPECT_EQ(d.bones[1].x, 2);
    EXPECT_EQ(d.bones[1].rotation, 90);
    EXPECT_EQ(d.bones[1].scaleX, 2);
    EXPECT_EQ(d.ikConstraints[0].softness, 4);
    EXPECT_EQ(d.ikConstraints[0].mix, 0.5f);
    EXPECT_EQ(d.transformConstraints[0].offsetY, 4);
    EXPECT_EQ(d.transformConstraints[0].offsetScaleX, 0.5f);
    EXPECT_EQ(d.pathConstraints[0].position, 4);   // fixed: units
    EXPECT_EQ(d.pathConstraints[0].spacing, 0.5f);  // percent
    const auto& region = static_cast<const RegionAttachment&>(*d.defaultSkin->GetAttachment(1, "head"));
    EXPECT_EQ(region.x, 2);
    EXPECT_EQ(region.width, 32);
    EXPECT_EQ(region.scaleX, 0.5f);
    const auto& weighted = static_cast<const MeshAttachment&>(*d.defaultSkin->GetAttachment(0, "weighted"));
    EXPECT_EQ(weighted.vertices, (std::vector<float>{0, 0, 1, 20, 0, 0.5f, 0, 0, 0.5f, 0, 20, 1}));
    EXPECT_EQ(weighted.regionUVs[2], 1);
    const auto& rail = static_cast<const PathAttachment&>(*d.defaultSkin->GetAttachment(3, "rail"));
    EXPECT_EQ(rail.lengths, (std::vector<float>{200, 400}));
    const Animation& walk = d.animations[0];
    EXPECT_EQ(walk.timelines[7].frames, (std::vector<float>{0, 2, 4, 1.5f, 6, 0}));
    EXPECT_EQ(walk.timelines[21].deformVertices[0], (std::vector<float>{0, 0, 22, 2, 20, 20, 0, 20}));
    EXPECT_EQ(walk.timelines[16].frames[2], 2);  // ik softness
    EXPECT_EQ(walk.timelines[18].frames[1], 4);  // fixed path position
    EXPECT_EQ(walk.timelines[19].frames[1], 0.5f);
    EXPECT_FLOAT_EQ(Timeline_CurveValue(walk.timelines[6], 0, 0, 0.5f), 15);  // a rotation is not scaled
}

TEST(SkeletonJson, OnlyVersionFourZeroExportsAreRead) {
    struct Case {
        const char* skeleton;
        const char* error;  // empty: read
    } cases[] = {
        {R"("skeleton": {"spine": "4.0.64"},)", ""},
        {R"("skeleton": {"spine": "4.0"},)", ""},
        {R"("skeleton": {"hash": "x"},)", ""},  // no version: taken as 4.0
        {"", ""},
        {R"("skeleton": {"spine": "4.1.23"},)",
         "the skeleton was exported by version 4.1.23 of the editor; only 4.0 exports can be read"},
        {R"("skeleton": {"spine": "3.8.99"},)",
         "the skeleton was exported by version 3.8.99 of the editor; only 4.0 exports can be read"},
        {R"("skeleton": {"spine": "4.01"},)",
         "the skeleton was exported by version 4.01 of the editor; only 4.0 exports can be read"},
        {R"("skeleton": {"spine": 4.0},)", "\"skeleton\": \"spine\" is not a string"},
    };
    for (const Case& c : cases) {
        Loaded l = Load(std::string("{") + c.skeleton + R"("bones": [{"name": "root"}]})");
        EXPECT_EQ(l.error, c.error) << c.skeleton;
        EXPECT_EQ(l.data != nullptr, *c.error == 0) << c.skeleton;
    }
}

// Five slots a..e in setup order; a key lists the slots it moves and by how much, the others
// keep their setup order in the places left.
TEST(SkeletonJson, DrawOrderKeysHoldTheWholeOrder) {
    struct Case {
        const char* offsets;
        std::vector<int> order;
    } cases[] = {
        {R"([{"slot": "e", "offset": -4}])", {4, 0, 1, 2, 3}},
        {R"([{"slot": "a", "offset": 4}])", {1, 2, 3, 4, 0}},
        {R"([{"slot": "a", "offset": 1}, {"slot": "b", "offset": -1}])", {1, 0, 2, 3, 4}},
        {R"([{"slot": "c", "offset": 2}, {"slot": "a", "offset": 1}])", {1, 0, 3, 4, 2}},
        {R"([{"slot": "b"}])", {0, 1, 2, 3, 4}},
        {"[]", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Loaded l = Load(std::string(R"({"bones": [{"name": "root"}], "slots": [{"name": "a", "bone": "root"},
            {"name": "b", "bone": "root"}, {"name": "c", "bone": "root"}, {"name": "d", "bone": "root"},
            {"name": "e", "bone": "root"}], "animations": {"shuffle": {"drawOrder": [{"time": 0.5, "offsets": )") +
                        c.offsets + "}, {\"time\": 1}]}}}");
        ASSERT_TRUE(l.data) << l.error;
        const Timeline& t = l.data->animations[0].timelines[0];
        ASSERT_EQ(t.drawOrders.size(), 2u);
        EXPECT_EQ(t.drawOrders[0], c.order) << c.offsets;
        EXPECT_TRUE(t.drawOrders[1].empty());
        EXPECT_EQ(t.frames, (std::vector<float>{0.5f, 1}));
    }
}

// A linked mesh's parent may be read after it, in another skin, or be a linked mesh itself; each
// takes the geometry of the mesh at the chain's end and follows the deform keys of the parent it
// names when `timelines` (3.x: `deform`) is on.
TEST(SkeletonJson, LinkedMeshesAreResolvedAfterEverySkin) {
    Loaded l = Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
        "slots": [{"name": "s", "bone": "root"}],
        "skins": [
          {"name": "first", "attachments": {"s": {
            "grandchild": {"type": "linkedmesh", "parent": "child", "skin": "first", "path": "other"},
            "child": {"type": "linkedmesh", "parent": "m", "path": "square", "timelines": false},
            "own": {"type": "linkedmesh", "parent": "grandchild", "skin": "first", "path": "square", "deform": false}}}},
          {"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "square",
            "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "hull": 3,
            "vertices": [1, 1, 5, 6, 1, 2, 0, 1, 2, 0.25, 1, 3, 4, 0.75, 1, 0, 7, 8, 1]}}}}]})");
    ASSERT_TRUE(l.data) << l.error;
    const Skin& first = *l.data->FindSkin("first");
    const auto& m = static_cast<const MeshAttachment&>(*l.data->defaultSkin->GetAttachment(0, "m"));
    const auto& child = static_cast<const MeshAttachment&>(*first.GetAttachment(0, "child"));
    const auto& grandchild = static_cast<const MeshAttachment&>(*first.GetAttachment(0, "grandchild"));
    const auto& own = static_cast<const MeshAttachment&>(*first.GetAttachment(0, "own"));
    EXPECT_EQ(m.bones, (std::vector<int>{1, 1, 2, 0, 1, 1, 0}));
    EXPECT_EQ(m.vertices, (std::vector<float>{5, 6, 1, 1, 2, 0.25f, 3, 4, 0.75f, 7, 8, 1}));
    EXPECT_EQ(m.parentMesh, nullptr);
    for (const MeshAttachment* linked : {&child, &grandchild, &own}) {
        EXPECT_EQ(linked->type, AttachmentType::Mesh);
        EXPECT_EQ(linked->bones, m.bones);
        EXPECT_EQ(linked->vertices, m.vertices);
        EXPECT_EQ(linked->regionUVs, m.regionUVs);
        EXPECT_EQ(linked->triangles, m.triangles);
        EXPECT_EQ(linked->hullLength, 6);
        EXPECT_EQ(linked->worldVerticesLength, 6);
    }
    EXPECT_EQ(child.parentMesh, &m);
    EXPECT_EQ(grandchild.parentMesh, &child);
    EXPECT_EQ(own.parentMesh, &grandchild);
    EXPECT_EQ(child.timelineAttachment, &child);        // timelines off
    EXPECT_EQ(grandchild.timelineAttachment, &child);   // its parent's, which is the parent itself
    EXPECT_EQ(own.timelineAttachment, &own);            // deform off
    EXPECT_EQ(grandchild.region, l.atlas->FindRegion("other"));
    EXPECT_EQ(child.region, l.atlas->FindRegion("square"));
}

// A deform key holds the attachment's whole deformed vertices: the setup vertices plus the key's
// offsets from `offset` on, or for a weighted mesh the offsets alone, two a weight.
TEST(SkeletonJson, DeformKeysHoldWholeVertices) {
    Loaded l = Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
        "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {
          "plain": {"type": "boundingbox", "vertexCount": 3, "vertices": [1, 2, 3, 4, 5, 6]},
          "weighted": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
            "vertices": [2, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 1, 3, 3, 1, 1, 0, 4, 4, 1]}}}}],
        "animations": {"bend": {"deform": {"default": {"s": {
          "plain": [{"time": 0}, {"time": 1, "offset": 3, "vertices": [10, 20, 30]}, {"time": 2, "vertices": [-1]}],
          "weighted": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [1, -1]},
                       {"time": 2, "vertices": [1, 2, 3, 4, 5, 6, 7, 8]}]}}}}}})");
    ASSERT_TRUE(l.data) << l.error;
    const Animation& bend = l.data->animations[0];
    ASSERT_EQ(bend.timelines.size(), 2u);
    const Timeline& plain = bend.timelines[0];
    EXPECT_EQ(plain.attachment, l.data->defaultSkin->GetAttachment(0, "plain"));
    EXPECT_EQ(plain.target, 0);
    EXPECT_EQ(plain.deformVertices, (std::vector<std::vector<float>>{
                                        {1, 2, 3, 4, 5, 6}, {1, 2, 3, 14, 25, 36}, {0, 2, 3, 4, 5, 6}}));
    const Timeline& weighted = bend.timelines[1];
    EXPECT_EQ(weighted.deformVertices, (std::vector<std::vector<float>>{
                                           {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, -1, 0, 0, 0, 0},
                                           {1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(bend.duration, 2);
}

}  // namespace
}  // namespace skel
