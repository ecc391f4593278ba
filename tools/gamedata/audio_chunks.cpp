/*
 * Lays out sound tables and sound data as a count, an offset table and the entries, through a
 * payload builder for the main data and by hand for a separate group file. Both reserve the table
 * first and fill a slot when its entry is written. Sounds refer to their data by index, so an
 * empty entry keeps its place in the table instead of being dropped. The wave helpers produce
 * bytes that can serve as such entries.
 */
#include "tools/gamedata/audio_chunks.h"

#include <cstring>

namespace gamedata {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

void AddAudioChunks(GameDataWriter& writer, const std::vector<std::string>& groups,
                    const std::vector<std::optional<SoundDef>>& sounds, const std::vector<std::vector<uint8_t>>& audo) {
    if (!groups.empty()) {
        PayloadBuilder b;
        b.U32(static_cast<uint32_t>(groups.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < groups.size(); ++i) slots.push_back(b.Placeholder());
        for (size_t i = 0; i < groups.size(); ++i) {
            b.PointHere(slots[i]);
            b.String(groups[i]);
        }
        writer.AddChunk("AGRP", std::move(b));
    }
    {
        PayloadBuilder b;
        b.U32(static_cast<uint32_t>(sounds.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < sounds.size(); ++i) slots.push_back(b.Placeholder());
        for (size_t i = 0; i < sounds.size(); ++i) {
            // Skipping leaves the placeholder unpatched but keeps the slot, so later sounds keep
            // their indices.
            if (!sounds[i]) continue;
            const SoundDef& s = *sounds[i];
            b.PointHere(slots[i]);
            b.String(s.name);
            b.I32(s.kind);
            b.U32(0);
            b.String(s.fileName.empty() ? s.name : s.fileName);
            b.U32(0);
            b.F32(s.volume);
            b.F32(1.0f);
            b.I32(s.group);
            b.I32(s.audoIndex);
        }
        writer.AddChunk("SOND", std::move(b));
    }
    {
        PayloadBuilder b;
        b.U32(static_cast<uint32_t>(audo.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < audo.size(); ++i) slots.push_back(b.Placeholder());
        for (size_t i = 0; i < audo.size(); ++i) {
            if (audo[i].empty()) continue;
            b.PointHere(slots[i]);
            // The length is the data's own and leaves out the padding added below: a 5-byte entry
            // stores 5 and is followed by 3 filler bytes.
            b.U32(static_cast<uint32_t>(audo[i].size()));
            b.Bytes(audo[i].data(), audo[i].size());
            b.Align(4);
        }
        writer.AddChunk("AUDO", std::move(b));
    }
}

std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
    // Payload offsets are from the start of this file; the payload starts at byte 16.
    std::vector<uint8_t> payload;
    PutU32(payload, static_cast<uint32_t>(entries.size()));
    const size_t table = payload.size();
    payload.resize(table + 4 * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].empty()) continue;
        // The 16 covers two tags and two size words of 4 bytes each. With a single entry the count
        // and table take 8 bytes, so its offset is 24, where its length word stands.
        const uint32_t at = static_cast<uint32_t>(16 + payload.size());
        std::memcpy(&payload[table + 4 * i], &at, 4);
        PutU32(payload, static_cast<uint32_t>(entries[i].size()));
        payload.insert(payload.end(), entries[i].begin(), entries[i].end());
        while (payload.size() % 4) payload.push_back(0);
    }
    std::vector<uint8_t> out;
    PutTag(out, "FORM");
    // The outer size counts the inner chunk's 8-byte header and payload but not its own tag and
    // size word.
    PutU32(out, static_cast<uint32_t>(payload.size() + 8));
    PutTag(out, "AUDO");
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> MakeWave(int32_t channels, int32_t bits, int32_t rate, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // 36 is the 4-byte WAVE tag, the 24-byte format chunk with its header, and the 8-byte header
    // of the data chunk.
    PutU32(out, static_cast<uint32_t>(36 + samples.size()));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    // Format tag 1 means plain PCM.
    PutU16(out, 1);
    PutU16(out, static_cast<uint16_t>(channels));
    PutU32(out, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame across the channels: 22050 Hz mono at 16 bits gives
    // 44100 and 2.
    PutU32(out, static_cast<uint32_t>(rate * channels * bits / 8));
    PutU16(out, static_cast<uint16_t>(channels * bits / 8));
    PutU16(out, static_cast<uint16_t>(bits));
    PutTag(out, "data");
    PutU32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

}  // namespace gamedata
