/*
 * Implements the name and slot lookups of the skeleton data and the editing of skins. The `Find`
 * methods for lists held by value go through one linear search that gives an index or -1, which
 * some of them turn into a pointer into the list. A skin keeps one entry list per slot index,
 * grown when a slot is first set; reads beyond it count as empty. AddSkin merges through
 * SetAttachment, so both follow the same replacement rule.
 */
#include "skeleton/skeleton_data.h"

#include <algorithm>
#include <atomic>

namespace skel {

namespace {

// Relaxed order is enough, as ids must differ but order nothing else. The first vertex attachment
// gets 1.
std::atomic<int> g_nextVertexAttachmentId{1};

template <typename List>
int FindByName(const List& list, std::string_view name) {
    // With duplicate names the lowest index wins.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

VertexAttachment::VertexAttachment(AttachmentType t, std::string n)
    : Attachment(t, std::move(n)), id(g_nextVertexAttachmentId.fetch_add(1, std::memory_order_relaxed)) {}

// ---- skins ------------------------------------------------------------------------------------

void Skin::SetAttachment(int slot, std::string_view placeholder, std::shared_ptr<Attachment> attachment) {
    if (slot < 0) return;
    // Setting slot 5 in an empty skin makes six lists, 0 to 4 empty, so SlotCount counts lists,
    // not filled slots.
    if (slot >= static_cast<int>(bySlot_.size())) bySlot_.resize(slot + 1);
    for (Entry& e : bySlot_[slot]) {
        if (e.name == placeholder) {
            // Replacing keeps the entry's place in the slot's order.
            e.attachment = std::move(attachment);
            return;
        }
    }
    bySlot_[slot].push_back(Entry{slot, std::string(placeholder), std::move(attachment)});
}

Attachment* Skin::GetAttachment(int slot, std::string_view placeholder) const {
    if (slot < 0 || slot >= static_cast<int>(bySlot_.size())) return nullptr;
    for (const Entry& e : bySlot_[slot])
        if (e.name == placeholder) return e.attachment.get();
    return nullptr;
}

void Skin::RemoveAttachment(int slot, std::string_view placeholder) {
    if (slot < 0 || slot >= static_cast<int>(bySlot_.size())) return;
    auto& entries = bySlot_[slot];
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == placeholder; }),
                  entries.end());
}

void Skin::AddSkin(const Skin& other) {
    for (int bone : other.bones)
        if (std::find(bones.begin(), bones.end(), bone) == bones.end()) bones.push_back(bone);
    for (const ConstraintRef& c : other.constraints)
        if (std::find(constraints.begin(), constraints.end(), c) == constraints.end()) constraints.push_back(c);
    for (const auto& entries : other.bySlot_)
        for (const Entry& e : entries) SetAttachment(e.slot, e.name, e.attachment);
}

const std::vector<Skin::Entry>& Skin::Entries(int slot) const {
    // Static, so that the returned reference stays valid after the call.
    static const std::vector<Entry> kNone;
    if (slot < 0 || slot >= static_cast<int>(bySlot_.size())) return kNone;
    return bySlot_[slot];
}

// ---- animations and the whole -----------------------------------------------------------------

bool Animation::HasProperty(PropertyId id) const {
    // Needs `propertyIds` sorted; in an unsorted list present ids could be missed.
    return std::binary_search(propertyIds.begin(), propertyIds.end(), id);
}

int SkeletonData::FindBone(std::string_view name) const { return FindByName(bones, name); }
int SkeletonData::FindSlot(std::string_view name) const { return FindByName(slots, name); }
int SkeletonData::FindIkConstraint(std::string_view name) const { return FindByName(ikConstraints, name); }
int SkeletonData::FindTransformConstraint(std::string_view name) const {
    return FindByName(transformConstraints, name);
}
int SkeletonData::FindPathConstraint(std::string_view name) const { return FindByName(pathConstraints, name); }

const Skin* SkeletonData::FindSkin(std::string_view name) const {
    for (const auto& skin : skins)
        if (skin->name == name) return skin.get();
    return nullptr;
}

const EventData* SkeletonData::FindEvent(std::string_view name) const {
    const int i = FindByName(events, name);
    return i < 0 ? nullptr : &events[i];
}

const Animation* SkeletonData::FindAnimation(std::string_view name) const {
    const int i = FindByName(animations, name);
    // Points into the vector, so it holds until the list is changed.
    return i < 0 ? nullptr : &animations[i];
}

}  // namespace skel
