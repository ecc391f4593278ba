/*
 * Runs skeleton texts through SkeletonJson and checks either the SkeletonData that comes out or
 * the exact wording of the error. Each test goes through Load, which reads an atlas, hands it to a
 * reader with a scale and returns atlas, data and error together. The first test turns the whole
 * result into text with List and compares it with a listing written out by hand; later ones look
 * at single fields of small skeletons. Faulty texts are mostly built with Base, WithSkin and
 * WithAnimation, which wrap one another so that a case spells out just the part it is about. The
 * tests share constants and helpers but no changing state, so their order does not matter.
 */
#include "skeleton/skeleton_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "skeleton/atlas.h"
#include "skeleton/curves.h"

namespace skel {
namespace {

std::string FixtureText(const char* name) {
    // Binary mode keeps the bytes as they are on disk, line ends included. A file that cannot be
    // opened gives an empty string and no failure here; the trouble then shows in the Load that is
    // given the text.
    std::ifstream in(std::string(ZANTHER_SKELETON_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page with the regions the small skeletons below name.
constexpr const char* kAtlas =
    "page.png\nsize: 64, 64\n"
    "square\nbounds: 0, 0, 16, 16\n"
    "other\nbounds: 16, 0, 16, 16\n";

// The atlas travels with the data because region and mesh attachments point at regions inside it,
// and List and several tests follow those pointers. It is declared before the data, so it is
// destroyed after it.
struct Loaded {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

// Reads json against atlasText. On failure data is null and error holds the reason; on success
// error is empty. The reader is a local, so its error is copied out before it goes.
Loaded Load(std::string_view json, std::string_view atlasText = kAtlas, float scale = 1) {
    Loaded l;
    std::string atlasError;
    l.atlas = Atlas_Read(atlasText, "", AtlasCallbacks{}, nullptr, &atlasError);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one. The callers check data with ASSERT before they look into it.
    EXPECT_TRUE(l.atlas) << atlasError;
    SkeletonJson reader(l.atlas.get());
    reader.scale = scale;
    l.data = reader.Read(json);
    l.error = reader.Error();
    return l;
}

// ---- a listing of everything read, to compare with the text worked out from the fixture --------

std::string Join(const std::vector<float>& values) {
    // A stream writes floats with six significant digits and no trailing zeros, and the expected
    // listing relies on that: 128 / 255 appears as 0.501961, 10.0f as 10. Differences beyond the
    // sixth digit are not seen by the listing, which is why the tests check some values
    // separately. An empty list gives an empty string.
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
    return out.str();
}
// Serves lists of different integer types, such as bone and triangle indices. The cast to int
// makes the values print as numbers whatever the element type, which a character-sized type would
// not do by itself.
template <typename T>
std::string JoinInts(const std::vector<T>& values) {
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << static_cast<int>(values[i]);
    return out.str();
}
// Channels are printed as the fractions they are stored as, so a byte of 128 in the text reads
// 0.501961 and one of 255 reads 1.
std::string Rgba(const Color& c) {
    std::ostringstream out;
    out << c.r << "," << c.g << "," << c.b << "," << c.a;
    return out.str();
}

// The enum value is used directly as the index, so the names must stand in the order of
// TimelineKind and reach its last value. A kind added to the enum needs its name at the same place
// here, or the later ones are listed under the wrong name.
const char* KindName(TimelineKind k) {
    static const char* const kNames[] = {"rotate", "translate", "translatex", "translatey", "scale", "scalex",
                                         "scaley", "shear", "shearx", "sheary", "rgba", "rgb", "alpha", "rgba2",
                                         "rgb2", "attachment", "deform", "event", "drawOrder", "ik", "transform",
                                         "position", "spacing", "mix"};
    return kNames[static_cast<int>(k)];
}

// The type tag alone decides which class the attachment is cast to, so the tag and the real class
// have to agree. The skeleton is passed along because a clipping attachment stores its end slot as
// an index and the listing shows the name.
std::string ListAttachment(const SkeletonData& d, const Attachment& a) {
    std::ostringstream out;
    // Shared by the kinds that have vertices. An unweighted attachment has no bone list, so
    // nothing follows the word bones and two spaces appear there in the expected text. The world
    // length counts numbers, two a vertex: the weighted mesh of the fixture has three vertices, so
    // 6, although it stores 12 numbers for its four weights.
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
        // A parent is listed for resolved linked meshes; a mesh with its own geometry has none.
        if (m.parentMesh) out << " parent " << m.parentMesh->name;
        // Compares pointers, because a linked mesh can share its name with its parent, as weighted
        // does in the armoured skin. A mesh that follows its own deform keys points at itself and
        // reads own; otherwise the name of the mesh it follows is shown.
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
        // A negative end slot means that none was given and must not be used as an index, so it is
        // listed as a dash.
        out << "clipping " << c.name << " end " << (c.endSlot < 0 ? "-" : d.slots[c.endSlot].name);
        vertices(c);
        out << " color " << Rgba(c.color);
        break;
    }
    // Resolving a linked mesh turns its type into Mesh, so this branch is reached just for one
    // that was left unresolved. No expected line has this wording, so such a mesh makes the
    // comparison fail visibly.
    case AttachmentType::LinkedMesh:
        out << "unresolved linked mesh " << a.name;
        break;
    }
    return out.str();
}

// Writes a line for each item in the order the data holds it. References stored as indices are
// turned back into names, so a wrong index shows as a wrong name. An empty string leaves nothing
// between its spaces, unless it is shown as a dash. The spacing is part of the expected text, so a
// change here needs the same change in the listing.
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
    // The beginning that the three constraint kinds have in common, read through their base. The
    // bool goes through to_string as an int and so prints 0 or 1. Bone names are joined in the
    // order of the constraint's list, which matters to an ik constraint, where the child follows
    // its parent.
    auto bones = [&](const ConstraintData& c) {
        std::string names;
        for (int b : c.bones) names += (names.empty() ? "" : ",") + d.bones[b].name;
        return "order " + std::to_string(c.order) + " skin " + std::to_string(c.skinRequired) + " bones " + names;
    };
    for (const IkConstraintData& c : d.ikConstraints)
        out << "ik " << c.name << " " << bones(c) << " target " << d.bones[c.target].name << " mix " << c.mix
            << " softness " << c.softness << " bend " << c.bendDirection << " compress " << c.compress << " stretch "
            << c.stretch << " uniform " << c.uniform << "\n";
    // The values go in the order rotation, x, y, scale x, scale y, shear y for offsets and mixes
    // alike, so the two groups can be compared place by place.
    for (const TransformConstraintData& c : d.transformConstraints)
        out << "transform " << c.name << " " << bones(c) << " target " << d.bones[c.target].name << " offsets "
            << Join({c.offsetRotation, c.offsetX, c.offsetY, c.offsetScaleX, c.offsetScaleY, c.offsetShearY})
            << " mixes " << Join({c.mixRotate, c.mixX, c.mixY, c.mixScaleX, c.mixScaleY, c.mixShearY}) << " local "
            << c.local << " relative " << c.relative << "\n";
    // The target is looked up among the slots here and not among the bones, since a path
    // constraint follows the path attachment of a slot. The three modes are listed as their enum
    // numbers.
    for (const PathConstraintData& c : d.pathConstraints)
        out << "path " << c.name << " " << bones(c) << " target " << d.slots[c.target].name << " modes "
            << static_cast<int>(c.positionMode) << "," << static_cast<int>(c.spacingMode) << ","
            << static_cast<int>(c.rotateMode) << " rotation " << c.offsetRotation << " position " << c.position
            << " spacing " << c.spacing << " mixes " << Join({c.mixRotate, c.mixX, c.mixY}) << "\n";
    for (const auto& skin : d.skins) {
        // The default mark comes from comparing pointers and not from the name, so it shows that
        // defaultSkin really refers to this entry of the skins list.
        out << "skin " << skin->name << (skin.get() == d.defaultSkin ? " (default)" : "") << " bones";
        for (int b : skin->bones) out << " " << d.bones[b].name;
        out << " constraints";
        for (const ConstraintRef& c : skin->constraints) {
            // Indexed by the value of ConstraintKind, so these must keep the enum's order. The
            // name below is chosen by comparing the kind instead, with path taken for whatever is
            // neither ik nor transform.
            const char* kinds[] = {"ik", "transform", "path"};
            // The index counts within the list of the constraint's own kind, so the same number
            // means different constraints for different kinds: ik:reach is number 1 of the ik
            // list, while transform:follow is number 0 of the transform list.
            const std::string& name = c.kind == ConstraintKind::Ik          ? d.ikConstraints[c.index].name
                                      : c.kind == ConstraintKind::Transform ? d.transformConstraints[c.index].name
                                                                            : d.pathConstraints[c.index].name;
            out << " " << kinds[static_cast<int>(c.kind)] << ":" << name;
        }
        out << "\n";
        // Goes slot by slot, and within a slot in the order Entries gives. The name before the
        // colon is the placeholder the attachment is found by; the attachment's own name follows
        // in its description and may differ, as in body/body with the mesh armour.
        for (int slot = 0; slot < skin->SlotCount(); ++slot)
            for (const Skin::Entry& e : skin->Entries(slot))
                out << "  " << d.slots[slot].name << "/" << e.name << ": " << ListAttachment(d, *e.attachment) << "\n";
    }
    for (const EventData& e : d.events)
        out << "event " << e.name << " int " << e.intValue << " float " << e.floatValue << " string " << e.stringValue
            << " audio " << e.audioPath << " volume " << e.volume << " balance " << e.balance << "\n";
    for (const Animation& a : d.animations) {
        // The count is that of the distinct properties the animation touches and not of its
        // timelines. In walk 24 timelines touch 19 properties, because for example rotate has one
        // of its own while translate and translatex share the x position.
        out << "animation " << a.name << " duration " << a.duration << " properties " << a.propertyIds.size() << "\n";
        for (const Timeline& t : a.timelines) {
            // The target counts within the list the timeline belongs to: bones, slots, or one kind
            // of constraint. It is -1 for the draw order and events, which belong to the whole
            // skeleton. The frames are one flat list, each key's time followed by its values, so
            // 0,10,1,20 for rotate is 10 at time 0 and 20 at time 1.
            out << "  " << KindName(t.kind) << " " << t.target << ": " << Join(t.frames) << " curves";
            // There is one entry a key, the last key included, although nothing follows it to ease
            // towards. Values other than the two named constants stand for a bezier, which is why
            // the numbers themselves are not listed.
            for (uint32_t c : t.curves) out << " " << (c == kCurveLinear ? "linear" : c == kCurveStepped ? "stepped" : "bezier");
            // A key may carry no name, which empties the slot from that time on. It is listed as a
            // dash to tell it from a name that is an empty string.
            for (const auto& name : t.attachmentNames) out << " name " << (name ? *name : "-");
            if (t.attachment) out << " of " << t.attachment->name;
            for (const auto& v : t.deformVertices) out << " vertices " << Join(v);
            // An empty order is how a key says that the slots return to their setup order, so it
            // gets a word of its own instead of an empty list.
            for (const auto& order : t.drawOrders) out << " order " << (order.empty() ? "setup" : JoinInts(order));
            // These are the values held by the key and not those of the event it names. That shows
            // both cases: the key for step has the event's own 1, 0.5 and left, while the key for
            // plain has 2, 3 and x where the event itself has 0, 0 and an empty string.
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
  translatex 1: 0,5,1,9 curves bezier linear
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

// Reads the fixture as a whole and then checks what a listing cannot show: the property ids, the
// size of a key and the shape of the bezier curves.
TEST(SkeletonJson, EveryKeyOfTheFormatIsRead) {
    Loaded l = Load(FixtureText("every_key.json"), FixtureText("every_key.atlas"));
    ASSERT_TRUE(l.data) << l.error;
    EXPECT_EQ(l.error, "");
    // One comparison covers each bone, slot, constraint, skin, event and timeline. As both sides
    // have many lines, a mismatch is reported as a difference by lines.
    EXPECT_EQ(List(*l.data), kEveryKeyListing);

    const SkeletonData& d = *l.data;
    // The timelines are picked by their position in the listing, counted from 0: 1 is rgba, 6
    // rotate, 7 translate and 21 deform. A timeline added to the fixture or read in another order
    // shifts these numbers, here and in the scale test.
    const Animation& walk = d.animations[0];
    // Sorted, one each: the slot's attachment, rgb, alpha and dark rgb; the bone's seven; the
    // five constraint ones; the deform, draw order and event ones.
    EXPECT_TRUE(std::is_sorted(walk.propertyIds.begin(), walk.propertyIds.end()));
    // The draw order has no target of its own, so its property id is made with 0, although the
    // timeline's target is -1.
    for (PropertyId id : {MakePropertyId(Property::Rgb2, 0), MakePropertyId(Property::ShearY, 1),
                          MakePropertyId(Property::PathMix, 0), MakePropertyId(Property::DrawOrder, 0)})
        EXPECT_TRUE(walk.HasProperty(id)) << id;
    // The cast is needed for the id, which belongs to attachments with vertices. It goes into the
    // deform property together with the slot, so that deforming two attachments of one slot counts
    // as two properties.
    const auto* body = static_cast<const VertexAttachment*>(d.defaultSkin->GetAttachment(0, "body"));
    EXPECT_TRUE(walk.HasProperty(MakeDeformPropertyId(0, body->id)));
    // Property ids include the target: walk rotates bone 1, which must not count as rotating bone
    // 0.
    EXPECT_FALSE(walk.HasProperty(MakePropertyId(Property::Rotate, 0)));
    EXPECT_EQ(walk.timelines[21].properties, (std::vector<PropertyId>{MakeDeformPropertyId(0, body->id)}));
    // An rgba timeline counts as the two properties rgb and alpha. That way it overlaps with a
    // timeline of kind rgb or alpha on the same slot, and the three timelines of those kinds add
    // two ids to the animation and not four.
    EXPECT_EQ(walk.timelines[1].properties,
              (std::vector<PropertyId>{MakePropertyId(Property::Rgb, 0), MakePropertyId(Property::Alpha, 0)}));
    // The time and four colour channels make five numbers a key, so the ten frames of this
    // timeline are two keys.
    EXPECT_EQ(walk.timelines[1].entries, 5);

    // The curves as given. The bezier controls sit a quarter and three quarters into the key's
    // time, so the sample at the curve's middle lies at half time with value
    // (v0 + 3 cy1 + 3 cy2 + v1) / 8.
    const Timeline& rotate = walk.timelines[6];
    // Worked out, (10 + 36 + 54 + 20) / 8 = 15. The arguments after the timeline are the key the
    // curve starts from, the value within the key and the time.
    EXPECT_FLOAT_EQ(Timeline_CurveValue(rotate, 0, 0, 0.5f), (10 + 3 * 12 + 3 * 18 + 20) / 8.0f);
    const Timeline& rgba = walk.timelines[1];
    // Red, green, blue and alpha in turn, each with a bezier of its own over the same stretch of
    // time. Blue is 0 at both keys and still reads 3 / 8 half way, which can come from its control
    // values alone. Alpha starts from the byte 128, hence 128 / 255 and not one half.
    const float rgbaAtHalf[] = {(1 + 3 + 3 + 0) / 8.0f, 1 / 8.0f, 3 / 8.0f, (128 / 255.0f + 3 + 3 + 1) / 8.0f};
    for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(Timeline_CurveValue(rgba, 0, v, 0.5f), rgbaAtHalf[v]) << v;
    const Timeline& translate = walk.timelines[7];
    // The first translate key is stepped and the next one is at 1.5, so at 1.4 the x value is
    // still exactly the first key's 1. Hence the exact comparison.
    EXPECT_EQ(Timeline_CurveValue(translate, 0, 0, 1.4f), 1);
    const Timeline& deform = walk.timelines[21];
    // A deform curve gives the share of the way from one key's vertices to the next and not a
    // value, so it runs from 0 to 1. With controls 0.1 and 0.9 that is (0 + 0.3 + 2.7 + 1) / 8 =
    // 0.5.
    EXPECT_FLOAT_EQ(Timeline_CurvePercent(deform, 0, 0.5f), (3 * 0.1f + 3 * 0.9f + 1) / 8);
}

// Positions and lengths are multiplied by the reader's scale as they are read, with the bezier
// control values of scaled timelines; angles, scales, mixes and percents are not.
TEST(SkeletonJson, ScaleAppliesToPositionsAndLengths) {
    // The same fixture at scale 2, so each number here is compared with the one in the listing:
    // lengths and positions are doubled, the rest is unchanged. A factor of 2 is exact in floats,
    // which allows plain equality.
    Loaded l = Load(FixtureText("every_key.json"), FixtureText("every_key.atlas"), 2);
    ASSERT_TRUE(l.data) << l.error;
    const SkeletonData& d = *l.data;
    EXPECT_EQ(d.x, -20);
    EXPECT_EQ(d.height, 120);
    EXPECT_EQ(d.bones[1].length, 20);
    EXPECT_EQ(d.bones[1].x, 2);
    EXPECT_EQ(d.bones[1].rotation, 90);
    EXPECT_EQ(d.bones[1].scaleX, 2);
    // Softness is a distance and is doubled from 2; the mix beside it is a share and stays at 0.5.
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
    // Weighted vertices are stored as x, y and weight, three numbers for each bone of a vertex.
    // Scaling has to skip each third number: 10, 0, 0.5 becomes 20, 0, 0.5. If the weights were
    // doubled too, the bones' shares of a vertex would no longer add up to 1.
    EXPECT_EQ(weighted.vertices, (std::vector<float>{0, 0, 1, 20, 0, 0.5f, 0, 0, 0.5f, 0, 20, 1}));
    // Image fractions say where a vertex lies on the picture and do not depend on the skeleton's
    // size.
    EXPECT_EQ(weighted.regionUVs[2], 1);
    const auto& rail = static_cast<const PathAttachment&>(*d.defaultSkin->GetAttachment(3, "rail"));
    EXPECT_EQ(rail.lengths, (std::vector<float>{200, 400}));
    const Animation& walk = d.animations[0];
    // Each key here is time, x, y. The values 1,2 and 3,0 become 2,4 and 6,0, but the time 1.5
    // stays.
    EXPECT_EQ(walk.timelines[7].frames, (std::vector<float>{0, 2, 4, 1.5f, 6, 0}));
    // The setup vertices and the key's offsets are both scaled before they are added. The second
    // vertex of the listing, 11,1, is the setup 10,0 with 1,1 added, and becomes 22,2. Scaling one
    // part and not the other would give 21,1 or 12,2.
    EXPECT_EQ(walk.timelines[21].deformVertices[0], (std::vector<float>{0, 0, 22, 2, 20, 20, 0, 20}));
    EXPECT_EQ(walk.timelines[16].frames[2], 2);  // ik softness
    EXPECT_EQ(walk.timelines[18].frames[1], 4);  // fixed path position
    // The spacing of this path constraint is in percent, so its keys stay as they are, while the
    // keys of the fixed position just above are doubled. The choice depends on the constraint's
    // mode and not on the kind of timeline.
    EXPECT_EQ(walk.timelines[19].frames[1], 0.5f);
    EXPECT_FLOAT_EQ(Timeline_CurveValue(walk.timelines[6], 0, 0, 0.5f), 15);  // a rotation is not scaled
    // At scale 1 the middle is (5 + 18 + 24 + 9) / 8 = 7, so 14 is expected here. Scaling the key
    // values but not the controls 6 and 8 would give (10 + 18 + 24 + 18) / 8 = 8.75, which the
    // frames alone would not reveal.
    EXPECT_FLOAT_EQ(Timeline_CurveValue(walk.timelines[8], 0, 0, 0.5f), 2 * (5 + 3 * 6 + 3 * 8 + 9) / 8.0f);
}

// Regions and meshes get their page coordinates as they are read; a linked mesh maps its parent's
// image fractions through its own region.
TEST(SkeletonJson, AttachmentsGetTheirPageCoordinates) {
    Loaded l = Load(FixtureText("every_key.json"), FixtureText("every_key.atlas"));
    ASSERT_TRUE(l.data) << l.error;
    const SkeletonData& d = *l.data;
    const auto& head = static_cast<const RegionAttachment&>(*d.defaultSkin->GetAttachment(1, "head"));
    // "head" is (0, 0) to (16, 16) of the 64 x 64 page, upright: corners bottom-right, bottom-left,
    // top-left, top-right.
    const std::vector<float> headUVs(head.uvs, head.uvs + 8);
    // 16 of 64 pixels is 0.25. The page's v runs downwards, so the bottom corners have v 0.25 and
    // the top ones 0.
    EXPECT_EQ(headUVs, (std::vector<float>{0.25f, 0.25f, 0, 0.25f, 0, 0, 0.25f, 0}));
    // Its bottom-right corner (4, -16) at half the width and twice the height, turned 45 degrees
    // about the origin, then moved by (1, 2).
    const float h = std::sqrt(0.5f);
    // Turning (4, -16) by 45 degrees gives x = (4 + 16) h and y = (4 - 16) h, so about 14.142 and
    // -8.485, and moved by (1, 2) about (15.142, -6.485). The order matters: scaling comes first,
    // then the turn, then the move.
    EXPECT_NEAR(head.offset[0], 1 + (4 + 16) * h, 1e-4);
    EXPECT_NEAR(head.offset[1], 2 + (4 - 16) * h, 1e-4);
    // "skin_body" is (32, 0) to (48, 32), upright and not stripped; "head" for the linked mesh.
    const auto& weighted = static_cast<const MeshAttachment&>(*d.defaultSkin->GetAttachment(0, "weighted"));
    // The region spans 32 / 64 to 48 / 64 across and 0 to 32 / 64 down. The mesh's own fractions 0
    // and 1 land on those edges, so 1 across becomes 0.75 and 1 down becomes 0.5.
    EXPECT_EQ(weighted.uvs, (std::vector<float>{0.5f, 0, 0.75f, 0, 0.75f, 0.5f}));
    const auto& linked = static_cast<const MeshAttachment&>(*d.FindSkin("armoured")->GetAttachment(0, "weighted"));
    // The linked mesh has the same fractions as its parent but lies on the region of head, whose
    // edges are at 0 and 0.25. Copying the parent's finished page coordinates would point it at
    // the parent's picture.
    EXPECT_EQ(linked.uvs, (std::vector<float>{0, 0, 0.25f, 0, 0.25f, 0.25f}));
}

// The strip offsets count from the bottom of the original image, for regions and meshes alike:
// a region attachment's corners and a mesh whose vertices sit on those corners, with the image
// fractions of those places, read the same page points, however the region lies on its page.
TEST(SkeletonJson, RegionAndMeshReadTheSamePagePointsOfAStrippedImage) {
    // Original image 18 x 36; packed 16 x 32 with 2 pixels stripped on the left (none on the
    // right) and 3 at the bottom (1 at the top). In bone space, with the attachment at the
    // original size: left -9 + 2 = -7, right 9, bottom -18 + 3 = -15, top 17; as fractions of the
    // image (v down): 2/18 and 1 across, 1/36 and 33/36 down.
    const char* json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {
          "r": {"path": "art", "width": 18, "height": 36},
          "m": {"type": "mesh", "path": "art", "triangles": [0, 1, 2, 2, 3, 0],
                "vertices": [9, -15, -7, -15, -7, 17, 9, 17],
                "uvs": [1, 0.916666667, 0.111111111, 0.916666667, 0.111111111, 0.027777778, 1, 0.027777778]}}}}]})";
    // The bounds and offsets are the same for the four turns and just rotate changes. Since the
    // turn concerns the page alone, the corners in bone space have to stay the same, while the
    // page points move.
    for (int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string atlas = "p.png\nsize: 128, 64\nart\nbounds: 40, 10, 16, 32\noffsets: 2, 3, 18, 36\nrotate: " +
                                  std::to_string(degrees) + "\n";
        Loaded l = Load(json, atlas);
        ASSERT_TRUE(l.data) << l.error;
        const auto& r = static_cast<const RegionAttachment&>(*l.data->defaultSkin->GetAttachment(0, "r"));
        const auto& m = static_cast<const MeshAttachment&>(*l.data->defaultSkin->GetAttachment(0, "m"));
        // x and y of the bottom-right, bottom-left, top-left and top-right corners, the order a
        // region attachment uses. The mesh above lists its vertices in the same order, so the two
        // can be compared index by index.
        const float corners[8] = {9, -15, -7, -15, -7, 17, 9, 17};
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(r.offset[k], corners[k], 1e-5) << k;
            // The mesh is compared with the region and not with fixed page points, so what is
            // checked is that the two ways of computing them agree under each turn. That the
            // corners themselves are right is the check before.
            EXPECT_NEAR(m.uvs[k], r.uvs[k], 1e-6) << k;
        }
    }
}

// The version must be 4.0 as a whole component: 4.0 and 4.0.64 are read, but 4.01 is refused
// although it begins with the same characters, so comparing a prefix is not enough. A version that
// is a number and not a string is refused for its type before its value matters.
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
        // An empty error text begins with the terminating 0, so the right side is true just for
        // the cases that are read. Data and error have to agree: a skeleton comes back exactly
        // when there is no error.
        EXPECT_EQ(l.data != nullptr, *c.error == 0) << c.skeleton;
    }
}

// Five slots a..e in setup order; a key lists the slots it moves and by how much, the others
// keep their setup order in the places left.
TEST(SkeletonJson, DrawOrderKeysHoldTheWholeOrder) {
    // Each order lists slot indices by place, from the first drawn to the last. For c moved by 2
    // and a by 1, c goes from place 2 to 4 and a from 0 to 1; b, d and e then fill the places 0, 2
    // and 3, which gives 1, 0, 3, 4, 2. That case also lists its slots against the setup order,
    // and the one with b alone leaves out the offset, which counts as 0.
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
        // Each text has two keys: the one at 0.5 has the offsets of the case, and the one at 1 has
        // none.
        Loaded l = Load(std::string(R"({"bones": [{"name": "root"}], "slots": [{"name": "a", "bone": "root"},
            {"name": "b", "bone": "root"}, {"name": "c", "bone": "root"}, {"name": "d", "bone": "root"},
            {"name": "e", "bone": "root"}], "animations": {"shuffle": {"drawOrder": [{"time": 0.5, "offsets": )") +
                        c.offsets + "}, {\"time\": 1}]}}}");
        ASSERT_TRUE(l.data) << l.error;
        const Timeline& t = l.data->animations[0].timelines[0];
        ASSERT_EQ(t.drawOrders.size(), 2u);
        EXPECT_EQ(t.drawOrders[0], c.order) << c.offsets;
        // A key without offsets is stored as an empty order, meaning setup. That differs from a
        // key whose list of offsets is present but empty, which is stored as the full order 0 to
        // 4, as the last case shows.
        EXPECT_TRUE(t.drawOrders[1].empty());
        EXPECT_EQ(t.frames, (std::vector<float>{0.5f, 1}));
    }
}

// A linked mesh's parent may be read after it, in another skin, or be a linked mesh itself; each
// takes the geometry of the mesh at the chain's end and follows the deform keys of the parent it
// names when `timelines` (3.x: `deform`) is on.
TEST(SkeletonJson, LinkedMeshesAreResolvedAfterEverySkin) {
    // The order in the text is the hard one: grandchild comes before the child it names, and the
    // skin first comes before the default skin that holds m. The parent of child gives no skin, so
    // it is looked for in the default skin. The chain is own, grandchild, child, m, and m has the
    // only geometry.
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
    // The text gives a bone count for each vertex, then bone, x, y and weight for each of its
    // bones. The reader splits this in two lists: counts and bone indices here, and x, y and
    // weight in the vertices below. The second vertex, 2 bones with 0 and 1, becomes 2, 0, 1 here
    // and 1, 2, 0.25, 3, 4, 0.75 there.
    EXPECT_EQ(m.bones, (std::vector<int>{1, 1, 2, 0, 1, 1, 0}));
    EXPECT_EQ(m.vertices, (std::vector<float>{5, 6, 1, 1, 2, 0.25f, 3, 4, 0.75f, 7, 8, 1}));
    EXPECT_EQ(m.parentMesh, nullptr);
    for (const MeshAttachment* linked : {&child, &grandchild, &own}) {
        EXPECT_EQ(linked->type, AttachmentType::Mesh);
        EXPECT_EQ(linked->bones, m.bones);
        EXPECT_EQ(linked->vertices, m.vertices);
        EXPECT_EQ(linked->regionUVs, m.regionUVs);
        EXPECT_EQ(linked->triangles, m.triangles);
        // The text gives the hull as 3 vertices, but it is stored as a count of numbers, two a
        // vertex, so 6. The world length counts the same way.
        EXPECT_EQ(linked->hullLength, 6);
        EXPECT_EQ(linked->worldVerticesLength, 6);
    }
    EXPECT_EQ(child.parentMesh, &m);
    // The parent is the mesh that was named, one step up, even though the geometry comes from the
    // end of the chain. The deform rule depends on that: grandchild follows what child follows,
    // and child, with its timelines off, follows itself and not m.
    EXPECT_EQ(grandchild.parentMesh, &child);
    EXPECT_EQ(own.parentMesh, &grandchild);
    EXPECT_EQ(child.timelineAttachment, &child);        // timelines off
    EXPECT_EQ(grandchild.timelineAttachment, &child);   // its parent's, which is the parent itself
    EXPECT_EQ(own.timelineAttachment, &own);            // deform off
    // Geometry is shared along the chain, but each linked mesh keeps the region its own path
    // names.
    EXPECT_EQ(grandchild.region, l.atlas->FindRegion("other"));
    EXPECT_EQ(child.region, l.atlas->FindRegion("square"));
}

// A deform key holds the attachment's whole deformed vertices: the setup vertices plus the key's
// offsets from `offset` on, or for a weighted mesh the offsets alone, two a weight.
TEST(SkeletonJson, DeformKeysHoldWholeVertices) {
    // Two attachments in one slot, one plain and one weighted, with keys that cover no vertices,
    // some from an offset on, and some from the start. The weighted mesh has three vertices but
    // four weights, as its first vertex hangs on two bones, so its keys hold 8 numbers and not 6.
    Loaded l = Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
        "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {
          "plain": {"type": "boundingbox", "vertexCount": 3, "vertices": [1, 2, 3, 4, 5, 6]},
          "weighted": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
            "vertices": [2, 0, 1, 1, 0.5, 1, 2, 2, 0.5, 1, 1, 3, 3, 1, 1, 0, 4, 4, 1]}}}}],
        "animations": {"bend": {"deform": {"default": {"s": {
          "plain": [{"time": 0}, {"time": 1, "offset": 3, "vertices": [10, 20, 30]}, {"time": 2, "vertices": [-1]},
                    {"time": 3, "offset": 0, "vertices": [-2, -2]}],
          "weighted": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [1, -1]},
                       {"time": 2, "vertices": [1, 2, 3, 4, 5, 6, 7, 8]}]}}}}}})");
    ASSERT_TRUE(l.data) << l.error;
    const Animation& bend = l.data->animations[0];
    ASSERT_EQ(bend.timelines.size(), 2u);
    const Timeline& plain = bend.timelines[0];
    EXPECT_EQ(plain.attachment, l.data->defaultSkin->GetAttachment(0, "plain"));
    EXPECT_EQ(plain.target, 0);
    // Each key starts again from the setup vertices and not from the key before. The key at 1 adds
    // 10, 20, 30 to the numbers from index 3 on, giving 14, 25, 36; the key at 2 has 4, 5, 6 there
    // again. Numbers the key does not reach keep their setup value.
    EXPECT_EQ(plain.deformVertices, (std::vector<std::vector<float>>{
                                        {1, 2, 3, 4, 5, 6}, {1, 2, 3, 14, 25, 36}, {0, 2, 3, 4, 5, 6}, {-1, 0, 3, 4, 5, 6}}));
    const Timeline& weighted = bend.timelines[1];
    // The same filling up for the weighted mesh, but with 0 in place of the setup: the key at 1
    // puts 1 and -1 at indices 2 and 3 and leaves the rest 0. Adding the setup positions here
    // would put them in twice once the skeleton is posed.
    EXPECT_EQ(weighted.deformVertices, (std::vector<std::vector<float>>{
                                           {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, -1, 0, 0, 0, 0},
                                           {1, 2, 3, 4, 5, 6, 7, 8}}));
    // The duration is the latest key of the whole animation: the plain timeline ends at 3, the
    // weighted one at 2.
    EXPECT_EQ(bend.duration, 3);
}

// Bones root, a, b (a chain), slots s on root and t on a, a region "r" and a mesh "m" in slot s
// of the default skin, an ik constraint "k" and a path constraint "p", then the sections given.
std::string Base(std::string_view rest) {
    // The sections end with a comma, so rest must not be empty. It may repeat a section that is
    // already here, such as slots or ik; the cases that do so expect the error of the repeated
    // one. The bones form a chain because the ik cases need a parent, its child and a bone further
    // down.
    return std::string(R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "a"}],
        "slots": [{"name": "s", "bone": "root"}, {"name": "t", "bone": "a"}],
        "ik": [{"name": "k", "bones": ["a"], "target": "b"}],
        "path": [{"name": "p", "bones": ["a"], "target": "s"}],)") +
           std::string(rest) + "}";
}

std::string WithSkin(std::string_view attachments, std::string_view rest = "") {
    // The given attachments follow a comma, so there has to be at least one, while rest may be
    // empty and then adds no comma. The mesh m has four vertices given by 8 numbers, twice its
    // vertex count, which makes it unweighted. Cases about deform keys count on those 8 numbers.
    return Base(std::string(R"("skins": [{"name": "default", "attachments": {"s": {"r": {"path": "square"},
        "m": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2],
              "vertices": [0, 0, 1, 0, 1, 1, 0, 1]}, )") +
                std::string(attachments) + "}}}]" + (rest.empty() ? "" : ", ") + std::string(rest));
}

std::string WithAnimation(std::string_view animation) {
    // A point serves as the one attachment WithSkin needs, since it takes neither a region nor
    // vertices. The animation is named a like one of the bones, so in the expected errors
    // animation "a" and bone "a" are different things.
    return WithSkin(R"("x": {"type": "point"})", std::string(R"("events": {"e": {}}, "animations": {"a": )") +
                                                     std::string(animation) + "}");
}

// Each case spoils one thing and expects the exact message, because the text is all a user has for
// finding the spot. A message goes from the outside in, such as animation, slot, timeline and key.
// An element whose name is missing is given by its index from 0, and so are keys and list items.
TEST(SkeletonJson, MalformedSkeletonsAreRefusedNamingTheElement) {
    // In the weighted cases the count of numbers decides: one vertex takes 2 plain numbers, so 5
    // numbers must be weighted. In the list 2, 0, 0, 0, 1 the first vertex claims two bones, which
    // needs 8 more numbers where 4 are left, so it does not fit. With 3 bones and 12 numbers after
    // the count, the first of two vertices takes the whole list, and the second has no count to
    // read.
    struct Case {
        // A string and not a pointer, because many texts are put together by the helpers when the
        // table is made. Some are meant to fail late: the deform case with offset 6 and three
        // numbers would reach 9, past the 8 that m has, and can be noticed just after the skins
        // have been read.
        std::string json;
        // For the draw order the place a slot lands on is what counts. In the case where s moves
        // by 1 and t is listed without an offset, s goes from 0 to 1 and t stays at 1, so the
        // message names the second slot as taking the first one's place. With two slots in all, a
        // move by 2 from place 0 leaves the order.
        const char* error;
    } cases[] = {
        // The text and its top level.
        {"not json", "the skeleton is not JSON: null expected at byte 1"},
        {R"({"bones": [)", "the skeleton is not JSON: the text ends inside a value"},
        {R"({"bones": [{"name": "root"}]} {})", "the skeleton is not JSON: text after the value at byte 30"},
        {"[]", "the skeleton is not a JSON object"},
        {"{}", "the skeleton has no bones"},
        {R"({"bones": {}})", "\"bones\" is not an array"},
        {R"({"skeleton": [], "bones": [{"name": "root"}]})", "\"skeleton\" is not an object"},
        // Bones.
        {R"({"bones": [5]})", "bone 0: not an object"},
        {R"({"bones": [{}]})", "bone 0: \"name\" is missing"},
        {R"({"bones": [{"name": 3}]})", "bone 0: \"name\" is not a string"},
        {R"({"bones": [{"name": "root"}, {"name": "root", "parent": "root"}]})", "bone \"root\": the name is used twice"},
        {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "b"}, {"name": "b", "parent": "root"}]})",
         "bone \"a\": parent \"b\" is not a bone before it"},
        {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "a"}]})", "bone \"a\": parent \"a\" is not a bone before it"},
        {R"({"bones": [{"name": "root"}, {"name": "a", "parent": 0}]})", "bone \"a\": \"parent\" is not a string"},
        {R"({"bones": [{"name": "root"}, {"name": "a"}]})", "bone \"a\": only the first bone may be without a parent"},
        {R"({"bones": [{"name": "root", "x": "1"}]})", "bone \"root\": \"x\" is not a number"},
        {R"({"bones": [{"name": "root", "x": 1e39}]})", "bone \"root\": \"x\" is out of range"},
        {R"({"bones": [{"name": "root", "rotation": NaN}]})", "bone \"root\": \"rotation\" is out of range"},
        {R"({"bones": [{"name": "root", "transform": "sideways"}]})", "bone \"root\": unknown transform \"sideways\""},
        {R"({"bones": [{"name": "root", "skin": 1}]})", "bone \"root\": \"skin\" is not true or false"},
        {R"({"bones": [{"name": "root", "color": "ff00"}]})", "bone \"root\": \"color\" is not a colour rrggbbaa: \"ff00\""},
        {R"({"bones": [{"name": "root", "color": "ff00ffgg"}]})",
         "bone \"root\": \"color\" is not a colour rrggbbaa: \"ff00ffgg\""},
        // Slots.
        {Base(R"("slots": [{"name": "u"}])"), "slot \"u\": \"bone\" is missing"},
        {Base(R"("slots": [{"name": "u", "bone": "nobody"}])"), "slot \"u\": bone \"nobody\" is not a bone"},
        {Base(R"("slots": [{"name": "u", "bone": "a", "dark": "ff0000ff"}])"),
         "slot \"u\": \"dark\" is not a colour rrggbb: \"ff0000ff\""},
        {Base(R"("slots": [{"name": "u", "bone": "a", "blend": "overlay"}])"), "slot \"u\": unknown blend \"overlay\""},
        {Base(R"("slots": [{"name": "u", "bone": "a", "attachment": 1}])"), "slot \"u\": \"attachment\" is not a string"},
        // Constraints.
        {Base(R"("ik": [{"name": "j", "bones": [], "target": "root"}])"), "ik constraint \"j\": it constrains no bones"},
        {Base(R"("ik": [{"name": "j", "bones": ["root", "a", "b"], "target": "root"}])"),
         "ik constraint \"j\": it constrains 3 bones, not one or two"},
        {Base(R"("ik": [{"name": "j", "bones": ["a", "root"], "target": "b"}])"),
         "ik constraint \"j\": bone \"root\" is not a child of \"a\""},
        {Base(R"("ik": [{"name": "j", "bones": ["a"]}])"), "ik constraint \"j\": \"target\" is missing"},
        {Base(R"("ik": [{"name": "j", "bones": ["x"], "target": "root"}])"),
         "ik constraint \"j\": constrained bone \"x\" is not a bone"},
        {Base(R"("ik": [{"name": "j", "bones": [1], "target": "root"}])"), "ik constraint \"j\": \"bones\" item 0 is not a string"},
        {Base(R"("ik": [{"name": "j", "bones": ["a"], "target": "root", "order": 1.5}])"),
         "ik constraint \"j\": \"order\" is not a whole number"},
        {Base(R"("ik": [{"name": "j", "bones": ["a"], "target": "root", "order": 3e9}])"),
         "ik constraint \"j\": \"order\" is out of range"},
        {Base(R"("ik": [{"name": "j", "bones": ["a"], "target": "b"}, {"name": "j", "bones": ["a"], "target": "b"}])"),
         "ik constraint \"j\": the name is used twice"},
        {Base(R"("transform": [{"name": "f", "bones": ["a"], "target": "ghost"}])"),
         "transform constraint \"f\": target \"ghost\" is not a bone"},
        {Base(R"("transform": [{"bones": ["a"], "target": "b"}])"), "transform constraint 0: \"name\" is missing"},
        {Base(R"("path": [{"name": "q", "bones": ["a"], "target": "root"}])"),
         "path constraint \"q\": target \"root\" is not a slot"},
        {Base(R"("path": [{"name": "q", "bones": ["a"], "target": "s", "spacingMode": "wide"}])"),
         "path constraint \"q\": unknown spacingMode \"wide\""},
        // Skins and attachments.
        {Base(R"("skins": {})"), "\"skins\" is not an array"},
        {Base(R"("skins": [{"attachments": {}}])"), "skin 0: \"name\" is missing"},
        {Base(R"("skins": [{"name": "default"}, {"name": "default"}])"), "skin \"default\": the name is used twice"},
        {Base(R"("skins": [{"name": "default", "attachments": {"ghost": {}}}])"),
         "skin \"default\": slot \"ghost\" is not a slot"},
        {Base(R"("skins": [{"name": "default", "attachments": {"s": []}}])"), "skin \"default\", slot \"s\": not an object"},
        {Base(R"("skins": [{"name": "default", "bones": ["ghost"]}])"), "skin \"default\": skin bone \"ghost\" is not a bone"},
        {Base(R"("skins": [{"name": "default", "ik": ["ghost"]}])"), "skin \"default\": ik constraint \"ghost\" is not one"},
        {Base(R"("skins": [{"name": "default", "path": ["k"]}])"), "skin \"default\": path constraint \"k\" is not one"},
        {WithSkin(R"("face": {})"), "skin \"default\", slot \"s\", attachment \"face\": region \"face\" is not in the atlas"},
        {WithSkin(R"("face": {"name": "smile", "type": "mesh"})"),
         "skin \"default\", slot \"s\", attachment \"face\": region \"smile\" is not in the atlas"},
        {WithSkin(R"("x": {"type": "sprite"})"), "skin \"default\", slot \"s\", attachment \"x\": unknown type \"sprite\""},
        {WithSkin(R"("x": 1)"), "skin \"default\", slot \"s\", attachment \"x\": not an object"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"uvs\" holds an odd count of numbers"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, "1"], "vertices": [0, 0, 0, 0, 0, 0]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"uvs\" item 5 is not a number"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 0, 0, 0, 0],
                           "triangles": [0, 1, 3]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"triangles\" item 2 is vertex 3, but the mesh has 3"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 0, 0, 0, 0],
                           "triangles": [0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"triangles\" holds 2 indices, not a multiple of 3"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 0, 0, 0, 0],
                           "hull": 4})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"hull\" is out of range"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 0, 0, 0, 0],
                           "edges": [0, 70000]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"edges\" item 1 is out of range"},
        // Weighted vertices: a bone count, then bone, x, y and weight for each of its bones.
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0], "vertices": [1, 7, 0, 0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 1 names bone 7, but the skeleton has 3"},
        {WithSkin(R"("x": {"type": "mesh", "path": "square", "uvs": [0, 0], "vertices": [1, -1, 0, 0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 1 is out of range"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 1, "vertices": [2, 0, 0, 0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 0: weighted vertex 0 of 2 bones does not fit"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 1, "vertices": [0, 0, 0, 0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 0: weighted vertex 0 of 0 bones does not fit"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 1, "vertices": [1.5, 0, 0, 0, 1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 0 is not a whole number"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 0, 0, 0, 1, 5, 5]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" holds more numbers than 1 weighted vertices take"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 0, 0, 0, 1, 5, 5, 5, 5, 5, 5]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 5: weighted vertex 1 of 5 bones does not fit"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 2,
                           "vertices": [3, 0, 0, 0, 0.3, 1, 0, 0, 0.3, 2, 0, 0, 0.4]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" ends before weighted vertex 1"},
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 0, 0, 0, null]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" item 4 is not a number"},
        // Counts the text could not hold are refused before anything is made for them.
        {WithSkin(R"("x": {"type": "boundingbox", "vertexCount": 1000000000, "vertices": [0, 0]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertices\" holds 2 numbers, too few for 1000000000 vertices"},
        {WithSkin(R"("x": {"type": "clipping", "vertexCount": 1e10, "vertices": [0, 0]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertexCount\" is out of range"},
        {WithSkin(R"("x": {"type": "clipping", "vertexCount": -1})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertexCount\" is out of range"},
        {WithSkin(R"("x": {"type": "clipping", "end": "ghost", "vertexCount": 0})"),
         "skin \"default\", slot \"s\", attachment \"x\": end slot \"ghost\" is not a slot"},
        {WithSkin(R"("x": {"type": "path", "vertexCount": 4, "vertices": [0, 0, 0, 0, 0, 0, 0, 0]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"vertexCount\" 4 is not a multiple of 3"},
        {WithSkin(R"("x": {"type": "path", "vertexCount": 6, "vertices": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
                           "lengths": [1]})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"lengths\" holds 1 lengths, not 2"},
        {WithSkin(R"("x": {"type": "linkedmesh", "path": "square"})"),
         "skin \"default\", slot \"s\", attachment \"x\": \"parent\" is missing"},
        {WithSkin(R"("x": {"type": "linkedmesh", "path": "square", "parent": "ghost"})"),
         "skin \"default\", slot \"s\", attachment \"x\": parent \"ghost\" is not in skin \"default\""},
        {WithSkin(R"("x": {"type": "linkedmesh", "path": "square", "parent": "r"})"),
         "skin \"default\", slot \"s\", attachment \"x\": parent \"r\" is not a mesh"},
        {WithSkin(R"("x": {"type": "linkedmesh", "path": "square", "parent": "m", "skin": "ghost"})"),
         "skin \"default\", slot \"s\", attachment \"x\": the parent's skin \"ghost\" is not a skin"},
        {Base(R"("skins": [{"name": "other", "attachments": {"s": {"x": {"type": "linkedmesh", "path": "square", "parent": "m"}}}}])"),
         "skin \"other\", slot \"s\", attachment \"x\": the parent's skin \"default\" is not a skin"},
        {WithSkin(R"("x": {"type": "linkedmesh", "path": "square", "parent": "y"},
                     "y": {"type": "linkedmesh", "path": "square", "parent": "x"})"),
         "skin \"default\", slot \"s\", attachment \"x\": its parent meshes form a cycle"},
        {WithSkin(R"("x": {"type": "linkedmesh", "path": "square", "parent": "x"})"),
         "skin \"default\", slot \"s\", attachment \"x\": its parent meshes form a cycle"},
        // Events.
        {Base(R"("events": {"e": 5})"), "event \"e\": not an object"},
        {Base(R"("events": {"e": {"int": 0.5}})"), "event \"e\": \"int\" is not a whole number"},
        {Base(R"("events": {"e": {"string": 0}})"), "event \"e\": \"string\" is not a string"},
        // Animations.
        {Base(R"("animations": {"a": 5})"), "animation \"a\": not an object"},
        {Base(R"("animations": [])"), "\"animations\" is not an object"},
        {WithAnimation(R"({"bones": {"ghost": {}}})"), "animation \"a\": bone \"ghost\" is not a bone"},
        {WithAnimation(R"({"bones": {"a": {"spin": []}}})"), "animation \"a\", bone \"a\": unknown timeline \"spin\""},
        {WithAnimation(R"({"bones": {"a": {"rotate": {}}}})"), "animation \"a\", bone \"a\", \"rotate\": not an array of keys"},
        {WithAnimation(R"({"bones": {"a": {"rotate": [5]}}})"), "animation \"a\", bone \"a\", \"rotate\", key 0: not an object"},
        {WithAnimation(R"({"bones": {"a": {"rotate": [{"time": 1}, {"time": 0.5}]}}})"),
         "animation \"a\", bone \"a\", \"rotate\", key 1: \"time\" goes back from the key before"},
        {WithAnimation(R"({"bones": {"a": {"rotate": [{"value": "90"}]}}})"),
         "animation \"a\", bone \"a\", \"rotate\", key 0: \"value\" is not a number"},
        {WithAnimation(R"({"bones": {"a": {"rotate": [{"curve": "smooth"}, {"time": 1}]}}})"),
         "animation \"a\", bone \"a\", \"rotate\", key 0: \"curve\" \"smooth\" is not \"stepped\" or a bezier"},
        {WithAnimation(R"({"bones": {"a": {"rotate": [{"curve": 1}, {"time": 1}]}}})"),
         "animation \"a\", bone \"a\", \"rotate\", key 0: \"curve\" is not \"stepped\" or a bezier"},
        {WithAnimation(R"({"bones": {"a": {"rotate": [{"curve": [0.1, 0, 0.9]}, {"time": 1}]}}})"),
         "animation \"a\", bone \"a\", \"rotate\", key 0: \"curve\" holds 3 numbers, not 4"},
        {WithAnimation(R"({"bones": {"a": {"translate": [{"curve": [0.1, 0, 0.9, 1]}, {"time": 1}]}}})"),
         "animation \"a\", bone \"a\", \"translate\", key 0: \"curve\" holds 4 numbers, not 8"},
        {WithAnimation(R"({"bones": {"a": {"scale": [{"curve": [0.1, 0, 0.9, 1, 0.1, 0, 0.9, "1"]}, {"time": 1}]}}})"),
         "animation \"a\", bone \"a\", \"scale\", key 0: \"curve\" item 7 is not a number"},
        {WithAnimation(R"({"slots": {"ghost": {}}})"), "animation \"a\": slot \"ghost\" is not a slot"},
        {WithAnimation(R"({"slots": {"s": {"color": []}}})"), "animation \"a\", slot \"s\": unknown timeline \"color\""},
        {WithAnimation(R"({"slots": {"s": {"rgba": [{"time": 0}]}}})"),
         "animation \"a\", slot \"s\", \"rgba\", key 0: \"color\" is missing"},
        {WithAnimation(R"({"slots": {"s": {"rgb": [{"color": "ffffffff"}]}}})"),
         "animation \"a\", slot \"s\", \"rgb\", key 0: \"color\" is not a colour rrggbb: \"ffffffff\""},
        {WithAnimation(R"({"slots": {"s": {"rgba2": [{"light": "ffffffff"}]}}})"),
         "animation \"a\", slot \"s\", \"rgba2\", key 0: \"dark\" is missing"},
        {WithAnimation(R"({"slots": {"s": {"attachment": [{"name": 5}]}}})"),
         "animation \"a\", slot \"s\", \"attachment\", key 0: \"name\" is not a string"},
        {WithAnimation(R"({"ik": {"ghost": []}})"), "animation \"a\": ik constraint \"ghost\" is not one"},
        {WithAnimation(R"({"ik": {"k": [{"bendPositive": 1}]}})"),
         "animation \"a\", ik constraint \"k\", key 0: \"bendPositive\" is not true or false"},
        {WithAnimation(R"({"transform": {"k": []}})"), "animation \"a\": transform constraint \"k\" is not one"},
        {WithAnimation(R"({"path": {"p": {"rotate": []}}})"), "animation \"a\", path constraint \"p\": unknown timeline \"rotate\""},
        {WithAnimation(R"({"deform": {"ghost": {}}})"), "animation \"a\": skin \"ghost\" is not a skin"},
        {WithAnimation(R"({"deform": {"default": {"t": {"m": []}}}})"),
         "animation \"a\", skin \"default\", slot \"t\": attachment \"m\" is not in the skin"},
        {WithAnimation(R"({"deform": {"default": {"s": {"r": []}}}})"),
         "animation \"a\", skin \"default\", slot \"s\", attachment \"r\": the attachment has no vertices to deform"},
        {WithAnimation(R"({"deform": {"default": {"s": {"m": [{"offset": 6, "vertices": [1, 2, 3]}]}}}})"),
         "animation \"a\", skin \"default\", slot \"s\", attachment \"m\", key 0: \"vertices\" from \"offset\" 6 runs past the "
         "attachment's 8 numbers"},
        {WithAnimation(R"({"deform": {"default": {"s": {"m": [{"offset": -1, "vertices": [1]}]}}}})"),
         "animation \"a\", skin \"default\", slot \"s\", attachment \"m\", key 0: \"offset\" is out of range"},
        {WithAnimation(R"({"drawOrder": [{"offsets": [{"slot": "ghost"}]}]})"),
         "animation \"a\", \"drawOrder\", key 0, offset 0: slot \"ghost\" is not a slot"},
        {WithAnimation(R"({"drawOrder": [{"offsets": [{"slot": "s", "offset": 2}]}]})"),
         "animation \"a\", \"drawOrder\", key 0, offset 0: slot \"s\" moved by 2 leaves the draw order"},
        {WithAnimation(R"({"drawOrder": [{"offsets": [{"slot": "t", "offset": -2}]}]})"),
         "animation \"a\", \"drawOrder\", key 0, offset 0: slot \"t\" moved by -2 leaves the draw order"},
        {WithAnimation(R"({"drawOrder": [{}, {"time": 1, "offsets": [{"slot": "s", "offset": 1}, {"slot": "t"}]}]})"),
         "animation \"a\", \"drawOrder\", key 1, offset 1: slot \"t\" moved by 0 takes the place of slot \"s\""},
        {WithAnimation(R"({"drawOrder": [{"offsets": [{"slot": "s", "offset": 1}, {"slot": "s", "offset": 0}]}]})"),
         "animation \"a\", \"drawOrder\", key 0, offset 1: slot \"s\" is listed twice"},
        {WithAnimation(R"({"events": [{"name": "ghost"}]})"), "animation \"a\", \"events\", key 0: event \"ghost\" is not an event"},
        {WithAnimation(R"({"events": [{"time": 1}]})"), "animation \"a\", \"events\", key 0: \"name\" is missing"},
        // A skin's constraint lists hold names.
        {Base(R"("skins": [{"name": "default", "ik": ["k", 3]}])"), "skin \"default\": \"ik\" item 1 is not a string"},
        {Base(R"("skins": [{"name": "default", "path": [null]}])"), "skin \"default\": \"path\" item 0 is not a string"},
        {Base(R"("skins": [{"name": "default", "path": ["k"]}])"), "skin \"default\": path constraint \"k\" is not one"},
    };
    // The checks are EXPECT, so one wrong message does not hide the others, and the text is added
    // to the failure because the cases have no names.
    for (const Case& c : cases) {
        Loaded l = Load(c.json);
        // An error goes with no data at all: what was read before the fault is not handed out as
        // half a skeleton.
        EXPECT_FALSE(l.data) << c.json;
        EXPECT_EQ(l.error, c.error) << c.json;
    }
}

// An IK key's curve eases its mix and its softness (the softness's control values scaled like
// the softness); the switches hold until the next key.
TEST(SkeletonJson, IkKeysCurveTheirMixAndSoftness) {
    // The curve holds two beziers of four numbers, first for the mix and then for the softness,
    // each as time, value, time, value. Their control values are 0.2 and 0.8 for the mix and 1 and
    // 3 for the softness. The second key leaves out bendPositive and the first leaves out
    // compress, so the defaults are seen as well.
    const std::string json = WithAnimation(
        R"({"ik": {"k": [{"mix": 0, "softness": 0, "bendPositive": false, "curve": [0.25, 0.2, 0.75, 0.8, 0.25, 1, 0.75, 3]},
                         {"time": 1, "mix": 1, "softness": 4, "compress": true}]}})");
    // Scale 1 alone could not tell a scaled control value from an unscaled one, so the same text
    // is read at 2 too.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Loaded l = Load(json, kAtlas, scale);
        ASSERT_TRUE(l.data) << l.error;
        const Timeline& ik = l.data->animations[0].timelines[0];
        ASSERT_EQ(ik.kind, TimelineKind::Ik);
        // Six numbers a key: time, mix, softness, bend direction, compress and stretch. A false
        // bendPositive is stored as -1, and one left out as 1. Of the six just the softness takes
        // the scale, 4 becoming 8.
        EXPECT_EQ(ik.frames, (std::vector<float>{0, 0, 0, -1, 0, 0, 1, 1, 4 * scale, 1, 1, 0}));
        // Half way through the key's time, (v0 + 3 cy1 + 3 cy2 + v1) / 8.
        EXPECT_FLOAT_EQ(Timeline_CurveValue(ik, 0, 0, 0.5f), (0 + 0.6f + 2.4f + 1) / 8);
        // The sum is 16, so 2 at scale 1 and 4 at scale 2. With unscaled controls the second would
        // be (0 + 3 + 9 + 8) / 8 = 2.5. The mix in the check before is 0.5 at both scales.
        EXPECT_FLOAT_EQ(Timeline_CurveValue(ik, 0, 1, 0.5f), (0 + 3 + 9 + 4) * scale / 8);
    }
}

// A text longer than the JSON reader takes is refused by its length, before any of it is read.
TEST(SkeletonJson, TextsOver2GBAreRefusedUnread) {
    static const char kText[] = "{}";
    // The view claims 2147483648 bytes over an array of three, so no such text has to be made. The
    // reader must therefore decide by the length alone: touching the bytes first would run past
    // the array. The cast comes before adding 1, because INT_MAX + 1 would overflow an int.
    Loaded l = Load(std::string_view(kText, static_cast<size_t>(INT_MAX) + 1));
    EXPECT_FALSE(l.data);
    EXPECT_EQ(l.error, "the skeleton text is larger than 2 GB");
}

// A skeleton without its "skeleton" header has the header's defaults: 30 frames a second, no
// position, size, version or folders.
TEST(SkeletonJson, ASkeletonWithoutItsHeaderHasTheDefaults) {
    // The empty events section is there because Base needs something after its last comma.
    Loaded l = Load(Base(R"("events": {})"));
    ASSERT_TRUE(l.data) << l.error;
    EXPECT_EQ(l.data->fps, 30);
    EXPECT_EQ(l.data->x, 0);
    EXPECT_EQ(l.data->width, 0);
    EXPECT_EQ(l.data->version, "");
    EXPECT_EQ(l.data->imagesPath, "");
}

// A path may hold no vertices at all (and then no lengths).
TEST(SkeletonJson, APathOfNoVerticesIsRead) {
    // The count of 0 is given but the vertices themselves are left out, which is accepted for no
    // vertices. A path has one length for each three vertices, so the empty lengths list is the
    // right size too.
    Loaded l = Load(WithSkin(R"("x": {"type": "path", "vertexCount": 0, "lengths": []})"));
    ASSERT_TRUE(l.data) << l.error;
    const Attachment* x = l.data->defaultSkin->GetAttachment(l.data->FindSlot("s"), "x");
    ASSERT_NE(x, nullptr);
    // The type is checked with ASSERT before the cast below, which does no check of its own.
    ASSERT_EQ(x->type, AttachmentType::Path);
    const auto* path = static_cast<const PathAttachment*>(x);
    EXPECT_TRUE(path->vertices.empty());
    EXPECT_EQ(path->worldVerticesLength, 0);
    EXPECT_TRUE(path->lengths.empty());
}

// A mesh indexes its vertices with 16 bits: one with more is refused.
TEST(SkeletonJson, MeshesOfMoreThan65535VerticesAreRefused) {
    // The two sides of the limit: the largest count that is read and the first one that is
    // refused.
    for (int count : {65535, 65536}) {
        std::string uvs;
        // One pair of zeros a vertex. The string serves as both uvs and vertices, so the two have
        // equally many numbers and the mesh is taken as unweighted.
        for (int i = 0; i < count; ++i) uvs += i ? ",0,0" : "0,0";
        // The last triangle index is the last vertex. For the larger mesh that is 65535, which
        // still fits in 16 bits, so it is the count of vertices that gets refused and not an
        // index.
        Loaded l = Load(WithSkin(R"("big": {"type": "mesh", "path": "square", "uvs": [)" + uvs + "], \"vertices\": [" + uvs +
                                 "], \"triangles\": [0, 1, " + std::to_string(count - 1) + "]}"));
        if (count == 65535) {
            ASSERT_TRUE(l.data) << l.error;
            const auto& big = static_cast<const MeshAttachment&>(*l.data->defaultSkin->GetAttachment(0, "big"));
            EXPECT_EQ(big.worldVerticesLength, 2 * 65535);
            // Index 65534 has to come through as it is; a narrower or signed 16-bit type would
            // change it.
            EXPECT_EQ(big.triangles[2], 65534);
        } else {
            EXPECT_FALSE(l.data);
            EXPECT_EQ(l.error, "skin \"default\", slot \"s\", attachment \"big\": the mesh has 65536 vertices, more than 65535");
        }
    }
}

// Keys that copy whole vertices (a deform key without vertices is the whole setup) may not take
// more than the skeleton's size allows: 64 floats a byte of text, over a floor of 2^20.
TEST(SkeletonJson, VertexCopiesAreBoundedByTheTextSize) {
    // 10000 vertices, so the mesh has 20000 numbers, and each of the 2000 keys below costs 2
    // characters and a comma but asks for a copy of all 20000. A short text could so demand 40
    // million floats, which is what the limit is for.
    std::string numbers;
    for (int i = 0; i < 10000; ++i) numbers += i ? ",0,0" : "0,0";
    std::string keys;
    for (int i = 0; i < 2000; ++i) keys += i ? ",{}" : "{}";
    const std::string json = Base(R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh",
        "path": "square", "uvs": [)" + numbers + "], \"vertices\": [" + numbers + R"(]}}}}],
        "animations": {"a": {"deform": {"default": {"s": {"m": [)" + keys + "]}}}}}");
    // The limit is worked out from the finished text, the same way the reader does it. The text is
    // roughly 86 thousand bytes, which allows about 6.6 million floats, or some 330 keys. Changing
    // the constants in the reader means changing them here.
    const size_t budget = (size_t{1} << 20) + 64 * json.size();
    // Keys count from 0, so by the end of key k there are k + 1 copies. The copies before key
    // budget / 20000 still fit and that key's own copy goes over. Nothing else in this skeleton is
    // copied, since it has no draw order keys.
    const size_t firstRefused = budget / 20000;
    // Makes sure the limit falls within the 2000 keys; otherwise the skeleton would be read and
    // the expected key would not exist.
    ASSERT_LT(firstRefused, 2000u);
    Loaded l = Load(json);
    EXPECT_FALSE(l.data);
    EXPECT_EQ(l.error, "animation \"a\", skin \"default\", slot \"s\", attachment \"m\", key " + std::to_string(firstRefused) +
                           ": the copies of vertices and draw orders outgrow what a skeleton of this size may hold");
    // The same skeleton with half as many keys is read.
    keys.resize(firstRefused / 2 * 3 - 1);
    // The text is built again, as the first one already contains the longer list. n keys with
    // commas between them take 3n - 1 characters, so the cut above falls after a whole key. A
    // shorter text also has a lower limit, but the bytes removed lower it by fewer than 20 keys,
    // so half as many keys stay well inside it.
    Loaded fewer = Load(Base(R"("skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh",
        "path": "square", "uvs": [)" + numbers + "], \"vertices\": [" + numbers + R"(]}}}}],
        "animations": {"a": {"deform": {"default": {"s": {"m": [)" + keys + "]}}}}}"));
    EXPECT_TRUE(fewer.data) << fewer.error;
}

}  // namespace
}  // namespace skel
