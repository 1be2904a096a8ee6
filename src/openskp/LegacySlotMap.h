// The slots of a legacy archive by number: which class or object each running
// slot number names. Only the archive and the collection of its entities use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace openskp {

struct LegacyObject;

struct LegacySlot {
    bool is_class = false;
    std::string class_name;
    std::uint32_t schema = 0;  // 0 for objects and classes registered from an expected class
    std::shared_ptr<LegacyObject> object;
};

// The archive's slots by number. Slots handed out one after another (the
// archive's running numbers) sit in one vector from the first of them; any
// other number (a class slot named before its turn, slots set by hand) lives
// in a small ordered side map, until the run reaches it and takes it over.
// Look-ups cost O(1) in the run, O(log n) in the side map. Iteration gives
// (slot, entry) pairs: the run in ascending slots, then the side map's.
class LegacySlotMap {
public:
    // ---- Look-up ----------------------------------------------------------------
    const LegacySlot* find(std::uint64_t slot) const;
    LegacySlot* find(std::uint64_t slot);
    bool contains(std::uint64_t slot) const { return find(slot) != nullptr; }
    // std::out_of_range "legacy slot not found" when absent.
    const LegacySlot& at(std::uint64_t slot) const;
    LegacySlot& at(std::uint64_t slot);
    bool empty() const { return run_.empty() && side_.empty(); }
    std::size_t size() const { return run_.size() + side_.size(); }

    // ---- Editing ----------------------------------------------------------------
    // The entry of `slot`, made empty when absent.
    LegacySlot& operator[](std::uint64_t slot);
    // Puts `entry` at `slot`, replacing what was there.
    LegacySlot& insert_or_assign(std::uint64_t slot, LegacySlot entry);

    // ---- Iteration ----------------------------------------------------------------
    using SideMap = std::map<std::uint64_t, LegacySlot>;
    template <bool Const>
    class Iterator {
    public:
        using Map = std::conditional_t<Const, const LegacySlotMap, LegacySlotMap>;
        using Side = std::conditional_t<Const, SideMap::const_iterator, SideMap::iterator>;
        using value_type = std::pair<std::uint64_t, std::conditional_t<Const, const LegacySlot&, LegacySlot&>>;
        Iterator(Map* map, std::size_t run_index, Side side) : map_(map), run_index_(run_index), side_(side) {}
        value_type operator*() const {
            if (run_index_ < map_->run_.size()) return {map_->first_ + run_index_, map_->run_[run_index_]};
            return {side_->first, side_->second};
        }
        Iterator& operator++() {
            if (run_index_ < map_->run_.size()) {
                ++run_index_;
            } else {
                ++side_;
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return run_index_ == other.run_index_ && side_ == other.side_; }

    private:
        Map* map_;
        std::size_t run_index_;
        Side side_;
    };
    Iterator<true> begin() const { return {this, 0, side_.begin()}; }
    Iterator<true> end() const { return {this, run_.size(), side_.end()}; }
    Iterator<false> begin() { return {this, 0, side_.begin()}; }
    Iterator<false> end() { return {this, run_.size(), side_.end()}; }

private:
    std::uint64_t first_ = 0;          // the slot of run_[0]
    std::vector<LegacySlot> run_;      // slots first_, first_ + 1, ...
    SideMap side_;
};

}  // namespace openskp
