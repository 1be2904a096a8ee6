// The legacy slot map: the run of running slot numbers and its side map.
#include "openskp/LegacySlotMap.h"

#include <stdexcept>
#include <utility>

namespace openskp {

// Slots in the run are found by index, others in the side map. With first_ 10 and five entries,
// slot 14 is index 4 and slot 15 goes to the side map. The comparison with first_ comes before the
// subtraction, which would wrap for smaller slots.
const LegacySlot* LegacySlotMap::find(std::uint64_t slot) const {
    if (slot >= first_ && slot - first_ < run_.size()) return &run_[static_cast<std::size_t>(slot - first_)];
    if (side_.empty()) return nullptr;
    const auto found = side_.find(slot);
    return found == side_.end() ? nullptr : &found->second;
}

LegacySlot* LegacySlotMap::find(std::uint64_t slot) {
    return const_cast<LegacySlot*>(std::as_const(*this).find(slot));
}

const LegacySlot& LegacySlotMap::at(std::uint64_t slot) const {
    const LegacySlot* entry = find(slot);
    if (entry == nullptr) throw std::out_of_range("legacy slot not found");
    return *entry;
}

LegacySlot& LegacySlotMap::at(std::uint64_t slot) { return const_cast<LegacySlot&>(std::as_const(*this).at(slot)); }

// Creates an empty entry for an unknown slot; use find or at to look without inserting.
LegacySlot& LegacySlotMap::operator[](std::uint64_t slot) {
    if (LegacySlot* entry = find(slot)) return *entry;
    return insert_or_assign(slot, LegacySlot{});
}

LegacySlot& LegacySlotMap::insert_or_assign(std::uint64_t slot, LegacySlot entry) {
    // Replacing in place first keeps a slot from existing in both stores.
    if (LegacySlot* existing = find(slot)) return *existing = std::move(entry);
    if (run_.empty()) first_ = slot;
    if (slot >= first_ && slot - first_ == run_.size()) {
        // The run takes the slot over from the side map.
        if (!side_.empty()) side_.erase(slot);
        return run_.emplace_back(std::move(entry));
    }
    return side_.insert_or_assign(slot, std::move(entry)).first->second;
}

}  // namespace openskp
