#include "tools/gamedata/sequence_chunk.h"

#include <utility>

namespace gamedata {

namespace {

void KeyframeHead(PayloadBuilder& b, float frame, float length, bool stretch, bool disabled, size_t channels) {
    b.F32(frame);
    b.F32(length);
    b.Bool32(stretch);
    b.Bool32(disabled);
    b.I32(static_cast<int32_t>(channels));
}

void WriteKey(PayloadBuilder& b, int32_t kind, const SeqKey& k) {
    b.I32(k.channel);
    switch (kind) {
        case SEQ_AUDIO:
            b.I32(k.index);
            b.I32(k.emitter);
            b.I32(k.mode);
            break;
        case SEQ_REAL:
        case SEQ_COLOUR:
            if (kind == SEQ_REAL) b.F32(k.value);
            else b.U32(k.colour);
            b.I32(k.curve ? 1 : 0);
            b.I32(k.curveIndex);
            if (k.curve) WriteSeqCurve(b, *k.curve);
            break;
        case SEQ_BOOL:
            b.U32(k.word);
            break;
        case SEQ_STRING:
            b.StringOrNone(k.text);
            break;
        case SEQ_TEXT:
            b.StringOrNone(k.text);
            b.I32(k.wrap);
            b.I32(k.alignment);
            b.I32(k.font);
            break;
        default:  // graphic, sequence, sprite frames, instance, particle: one index
            b.I32(k.index);
            break;
    }
}

bool HasKeyframes(int32_t kind) {
    switch (kind) {
        case SEQ_GRAPHIC: case SEQ_AUDIO: case SEQ_REAL: case SEQ_COLOUR: case SEQ_BOOL: case SEQ_STRING:
        case SEQ_SEQUENCE: case SEQ_SPRITE_FRAMES: case SEQ_INSTANCE: case SEQ_TEXT: case SEQ_PARTICLE:
            return true;
        default:
            return false;
    }
}

void WriteTrack(PayloadBuilder& b, const SeqTrack& t) {
    const std::string type = t.typeName ? *t.typeName : SeqTrackTypeName(t.kind);
    if (type.empty()) b.U32(0);
    else b.String(type);
    b.StringOrNone(t.name);
    b.I32(t.parameter);
    b.I32(t.traits);
    b.Bool32(t.creation);
    b.I32(static_cast<int32_t>(t.tags.size()));
    b.I32(static_cast<int32_t>(t.resources.size()));
    b.I32(static_cast<int32_t>(t.tracks.size()));
    for (const SeqTag& tag : t.tags) {
        b.I32(tag.type);
        if (tag.type == 0) b.I32(tag.target);
    }
    for (const SeqResource& r : t.resources) {
        b.StringOrNone(r.type);
        if (r.curve) WriteSeqCurve(b, *r.curve);
    }
    for (const SeqTrack& sub : t.tracks) WriteTrack(b, sub);
    if (!HasKeyframes(t.kind)) return;
    // Keyframe blocks start on a multiple of 4 from the file start (payloads start on one).
    while (b.Size() % 4 != 0) b.U8(0xEE);
    if (t.kind == SEQ_REAL || t.kind == SEQ_COLOUR) b.I32(t.interpolation);
    b.I32(static_cast<int32_t>(t.keyframes.size()));
    for (const SeqKeyframe& k : t.keyframes) {
        KeyframeHead(b, k.frame, k.length, k.stretch, k.disabled, k.keys.size());
        for (const SeqKey& key : k.keys) WriteKey(b, t.kind, key);
    }
}

void WriteEventKeyframes(PayloadBuilder& b, const std::vector<SeqMessageKeyframe>& keyframes) {
    b.I32(static_cast<int32_t>(keyframes.size()));
    for (const SeqMessageKeyframe& k : keyframes) {
        KeyframeHead(b, k.frame, k.length, k.stretch, k.disabled, k.channels.size());
        for (const SeqMessageKeyframe::Channel& c : k.channels) {
            b.I32(c.channel);
            b.I32(static_cast<int32_t>(c.texts.size()));
            for (const auto& text : c.texts) b.StringOrNone(text);
        }
    }
}

}  // namespace

std::string SeqTrackTypeName(int32_t kind) {
    const char* name = nullptr;
    switch (kind) {
        case SEQ_GRAPHIC: name = "GraphicTrack"; break;
        case SEQ_AUDIO: name = "AudioTrack"; break;
        case SEQ_REAL: name = "RealTrack"; break;
        case SEQ_COLOUR: name = "ColourTrack"; break;
        case SEQ_BOOL: name = "BoolTrack"; break;
        case SEQ_STRING: name = "StringTrack"; break;
        case SEQ_SEQUENCE: name = "SequenceTrack"; break;
        case SEQ_CLIPMASK: name = "ClipMaskTrack"; break;
        case SEQ_CLIPMASK_MASK: name = "ClipMask_Mask"; break;
        case SEQ_CLIPMASK_SUBJECT: name = "ClipMask_Subject"; break;
        case SEQ_GROUP: name = "GroupTrack"; break;
        case SEQ_SPRITE_FRAMES: name = "SpriteFramesTrack"; break;
        case SEQ_INSTANCE: name = "InstanceTrack"; break;
        case SEQ_TEXT: name = "TextTrack"; break;
        case SEQ_PARTICLE: name = "ParticleTrack"; break;
        default: return std::string();
    }
    return std::string("ZN") + name;
}

void WriteSeqCurve(PayloadBuilder& b, const SeqCurve& curve) {
    b.U32(curve.word0);
    b.I32(static_cast<int32_t>(curve.channels.size()));
    for (const SeqCurveChannel& c : curve.channels) {
        b.StringOrNone(c.name);
        b.I32(c.type);
        b.I32(c.iterations);
        b.I32(static_cast<int32_t>(c.points.size()));
        for (const SeqCurvePoint& p : c.points) {
            for (float f : {p.x, p.value, p.inDx, p.inDy, p.outDx, p.outDy}) b.F32(f);
        }
    }
}

void WriteSequenceRecord(PayloadBuilder& b, const SequenceDef& s) {
    b.StringOrNone(s.name);
    b.I32(s.playbackMode);
    b.F32(s.playbackSpeed);
    b.I32(s.speedType);
    b.F32(s.length);
    b.I32(s.xorigin);
    b.I32(s.yorigin);
    b.F32(s.volume);
    WriteEventKeyframes(b, s.messages);
    b.I32(static_cast<int32_t>(s.tracks.size()));
    for (const SeqTrack& t : s.tracks) WriteTrack(b, t);
    b.I32(static_cast<int32_t>(s.functions.size()));
    for (const SeqFunction& f : s.functions) {
        b.I32(f.event);
        b.StringOrNone(f.name);
    }
    WriteEventKeyframes(b, s.moments);
}

void AddSequenceChunk(GameDataWriter& writer, const std::vector<std::optional<SequenceDef>>& sequences) {
    PayloadBuilder b;
    b.U32(1);
    b.U32(static_cast<uint32_t>(sequences.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < sequences.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i]) continue;
        b.Align(4);
        for (int32_t k = 0; k < sequences[i]->padBefore; ++k) b.U8(0xEE);
        b.Label("SEQN/" + std::to_string(i));
        b.PointHere(slots[i]);
        WriteSequenceRecord(b, *sequences[i]);
    }
    writer.AddChunk("SEQN", std::move(b));
}

}  // namespace gamedata
