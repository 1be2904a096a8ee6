// The compact stores inside entity slots: the short-list store of loops and
// edge uses against std::vector under random edits, the optional id's
// absent state, the value copies of out-of-line records, the entity table's
// blocks with and without a reserve, and the payload each kind holds.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/src/EntitySlot.h"
#include "model/src/EntityTable.h"

namespace {

using model::EntityId;
using model::detail::OptionalId;
using model::detail::SmallIdList;

// Sizes are asserted first, so a mismatch ends this helper before the contents are compared; the
// calling loop still goes on.
template <std::size_t N>
void ExpectSame(const SmallIdList<N>& list, const std::vector<EntityId>& reference) {
    ASSERT_EQ(list.size(), reference.size());
    EXPECT_EQ(list.empty(), reference.empty());
    EXPECT_TRUE(list == reference);
    EXPECT_GE(list.capacity(), list.size());
}

// Random pushes, inserts (of one id, of a run, of a run taken from the list
// itself), erases, pops, resizes, copies and moves, mirrored on a std::vector.
template <std::size_t N>
void RandomEdits(std::uint32_t seed) {
    SCOPED_TRACE("inline capacity " + std::to_string(N) + ", seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The bound is inclusive: pick(9) yields 0 to 9, and pick(size) can yield the end position.
    const auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(random); };
    SmallIdList<N> list;
    std::vector<EntityId> reference;
    // Supplies a fresh id for new elements, so a misplaced or lost one shows up in the comparison.
    // In the single-id cases it advances only on the reference's line, after the list has taken
    // the same value.
    std::uint64_t next = 0;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (pick(9)) {
            case 0:
            case 1: {
                list.push_back(EntityId{next});
                reference.push_back(EntityId{next++});
                break;
            }
            case 2: {
                // May equal the size, which makes the insert an append.
                const std::size_t at = pick(reference.size());
                const auto it = list.insert(list.begin() + at, EntityId{next});
                EXPECT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(at));
                reference.insert(reference.begin() + at, EntityId{next++});
                break;
            }
            case 3: {
                const std::vector<EntityId> run{EntityId{next}, EntityId{next + 1}, EntityId{next + 2}};
                next += 3;
                const std::size_t at = pick(reference.size());
                list.insert(list.begin() + at, run.begin(), run.end());
                reference.insert(reference.begin() + at, run.begin(), run.end());
                break;
            }
            case 4: {
                // With an empty reference, size() - 1 would wrap around to a huge bound.
                if (reference.empty()) break;
                const std::size_t from = pick(reference.size() - 1);
                const std::size_t to = from + pick(reference.size() - from);
                const std::size_t at = pick(reference.size());
                // The reference needs a separate copy of the run, because std::vector does not
                // allow inserting a range of its own elements. The list gets iterators into itself
                // and must cope even when the insert position lies inside the run or the storage
                // has to grow. The run may be empty, when from equals to.
                const std::vector<EntityId> run(reference.begin() + from, reference.begin() + to);
                list.insert(list.begin() + at, list.begin() + from, list.begin() + to);
                reference.insert(reference.begin() + at, run.begin(), run.end());
                break;
            }
            case 5: {
                if (reference.empty()) break;
                const std::size_t from = pick(reference.size() - 1);
                // Erases zero to three ids, never past the end: with 5 ids and from = 4, at most
                // one goes. The returned iterator must stand at the first position erased, even
                // when nothing was.
                const std::size_t to = from + pick(std::min<std::size_t>(3, reference.size() - from));
                const auto it = list.erase(list.begin() + from, list.begin() + to);
                EXPECT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(from));
                reference.erase(reference.begin() + from, reference.begin() + to);
                break;
            }
            case 6: {
                if (reference.empty()) break;
                list.pop_back();
                reference.pop_back();
                break;
            }
            case 7: {
                // Reaches from 0 to 2N + 2, so sizes fall on both sides of the inline capacity: 0
                // to 10 for N = 4. Growing fills with the new id, shrinking drops the tail.
                const std::size_t count = pick(2 * N + 2);
                list.resize(count, EntityId{next});
                reference.resize(count, EntityId{next++});
                break;
            }
            case 8: {
                // A round trip through a copy: the list must end with the contents it began with,
                // and the moved-from copy must be empty.
                SmallIdList<N> copy(list);
                ExpectSame(copy, reference);
                list = std::move(copy);
                EXPECT_TRUE(copy.empty());
                break;
            }
            default: {
                // Assigns over a list that already holds an id, which must vanish. Clearing the
                // source before moving back shows that the two do not share storage.
                SmallIdList<N> other{EntityId{next}};
                other = list;
                list.clear();
                ExpectSame(list, {});
                list = std::move(other);
                break;
            }
        }
        // Compared after each step, so the trace names the first edit that went wrong.
        ExpectSame(list, reference);
    }
}

// Inline capacities 1 and 4 run the same code with different points of overflow. The seeds are
// fixed, so a failing run can be repeated.
TEST(SlotStorage, ShortIdListsMatchAVectorThroughRandomEdits) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        RandomEdits<1>(seed);
        RandomEdits<4>(seed);
    }
}

TEST(SlotStorage, OptionalIdTreatsTheInvalidIdAsAbsent) {
    struct Case {
        const char* name;
        OptionalId id;
        std::optional<EntityId> expected;
    };
    // Absence is marked by the default EntityId, not by zero: id 0 must count as present.
    const Case cases[] = {
        {"default", OptionalId{}, std::nullopt},
        {"nullopt", OptionalId{std::nullopt}, std::nullopt},
        {"invalid id", OptionalId{EntityId{}}, std::nullopt},
        {"engaged optional", OptionalId{std::optional<EntityId>(EntityId{7})}, EntityId{7}},
        {"id 0", OptionalId{EntityId{0}}, EntityId{0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.id.has_value(), c.expected.has_value());
        EXPECT_EQ(static_cast<std::optional<EntityId>>(c.id), c.expected);
        EXPECT_TRUE(c.id == c.expected);
        // The fallback 99 is none of the ids in the table, so a wrong answer cannot pass by
        // chance.
        EXPECT_EQ(c.id.value_or(EntityId{99}), c.expected.value_or(EntityId{99}));
    }
    // Writing the invalid id through the dereference is enough to make the value absent; there is
    // no separate flag to keep in step.
    OptionalId id = EntityId{3};
    *id = EntityId{};
    EXPECT_FALSE(id.has_value());
    EXPECT_THROW((void)id.value(), std::bad_optional_access);
}

TEST(SlotStorage, OutOfLineRecordsCopyAsValues) {
    // Renaming the copy must leave the original "door", so copying the payload has to duplicate
    // the record rather than share it. Assigning back then replaces the record already held.
    model::detail::EntityPayload placement =
        model::detail::PlacementData{"door", EntityId{4}, cgmath::Affine3<double>::Translation({1, 2, 3}), {}, 0};
    model::detail::EntityPayload copy = placement;
    model::detail::GetPayload<model::detail::PlacementData>(copy).name = "window";
    EXPECT_EQ(model::detail::GetPayload<model::detail::PlacementData>(placement).name, "door");
    EXPECT_TRUE(model::detail::HoldsPayload<model::detail::PlacementData>(copy));
    // Asking for a payload of another type yields null instead of failing.
    EXPECT_EQ(model::detail::GetPayloadIf<model::detail::ArcCurveData>(&copy), nullptr);
    placement = copy;
    EXPECT_EQ(model::detail::GetPayload<model::detail::PlacementData>(placement).name, "window");
}

// Slots made after no reserve, a small one, one large enough for huge pages,
// and two in a row stay where they were made, past the reserve and across a
// move of the table, with the payloads they were given.
TEST(SlotStorage, EntityTableKeepsSlotsInPlaceWithAndWithoutAReserve) {
    struct Case {
        std::string name;
        std::vector<std::size_t> reserves;
    };
    const Case cases[] = {
        {"no reserve", {}}, {"small reserve", {100}}, {"large reserve", {60'000}}, {"two reserves", {40'000, 90'000}}};
    // More than the largest reserve of 90,000, so each case also adds slots beyond what was
    // reserved.
    constexpr std::size_t kSlots = 100'000;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model::detail::EntityTable table;
        for (std::size_t count : test.reserves) table.reserve(count);
        std::vector<const model::detail::EntitySlot*> addresses;
        for (std::size_t i = 0; i < kSlots; ++i) {
            // Every thousandth slot holds a placement record and the others a vertex. Each payload
            // carries its own index, as a name or as x, so swapped slots would be noticed.
            if (i % 1000 == 0) {
                table.emplace_record(model::detail::KindValue(model::EntityKind::Group),
                                     model::detail::PlacementData{std::to_string(i), EntityId{i}, {}, {}, 0});
            } else {
                table.emplace_record(model::detail::KindValue(model::EntityKind::Vertex),
                                     model::detail::VertexData{{double(i), 0, 0}});
            }
            // Taken right after the slot is made, so any relocation by later growth shows up as a
            // different pointer below.
            addresses.push_back(table[i].get());
        }
        // Moving the table must hand over the slots themselves; copying them elsewhere would
        // change their addresses.
        const model::detail::EntityTable moved = std::move(table);
        ASSERT_EQ(moved.size(), kSlots);
        for (std::size_t i = 0; i < kSlots; ++i) {
            // Asserted rather than expected, so that one broken table does not report up to
            // 100,000 failures.
            ASSERT_EQ(moved[i].get(), addresses[i]);
            if (i % 1000 == 0) {
                EXPECT_EQ(model::detail::GetPayload<model::detail::PlacementData>(moved[i]->payload).name,
                          std::to_string(i));
            } else {
                EXPECT_EQ(std::get<model::detail::VertexData>(moved[i]->payload).position.x, double(i));
            }
        }
    }
}

TEST(SlotStorage, EachKindMatchesTheOnePayloadItsSlotsHold) {
    using namespace model::detail;
    const EntityPayload payloads[] = {VertexData{},    EdgeData{},    CurveData{},    ArcCurveData{},
                                      LoopData{},      EdgeUseData{}, FaceData{},     ComponentDefinitionData{},
                                      PlacementData{}, MaterialData{}, GuideData{}};
    // Per kind value, the entry of `payloads` its slots hold.
    const std::size_t held[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10};
    // Runs two values past the last kind, 12 and 13, which must match no payload. The size test
    // comes first in the condition below, so held is not read out of range.
    for (std::uint32_t kind = 0; kind < std::size(held) + 2; ++kind) {
        for (std::size_t p = 0; p < std::size(payloads); ++p) {
            EXPECT_EQ(PayloadMatchesKind(kind, payloads[p]), kind < std::size(held) && held[kind] == p)
                << "kind " << kind << ", payload " << p;
        }
    }
}

}  // namespace
