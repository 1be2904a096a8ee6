// The legacy archive's slot map: running slot numbers sit in one run, other
// numbers in a side map until the run reaches them; look-ups, replacement and
// iteration answer as one map of slot numbers would.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "openskp/LegacyArchive.h"

namespace {

using openskp::LegacySlot;
using openskp::LegacySlotMap;

std::map<std::uint64_t, std::string> Contents(const LegacySlotMap& slots) {
    std::map<std::uint64_t, std::string> contents;
    for (const auto& [slot, entry] : slots) EXPECT_TRUE(contents.emplace(slot, entry.class_name).second);
    return contents;
}

// A slot named ahead of the run (as a class slot read before its turn) is
// replaced when the run reaches it, and is then found in the run.
TEST(LegacySlotMap, TheRunTakesOverASlotNamedAheadOfIt) {
    LegacySlotMap slots;
    slots.insert_or_assign(100, LegacySlot{false, "CVertex", 0, nullptr});
    slots.insert_or_assign(102, LegacySlot{true, "CEdge", 0, nullptr});
    slots.insert_or_assign(7, LegacySlot{true, "CLayer", 0, nullptr});
    slots.insert_or_assign(101, LegacySlot{false, "CFace", 0, nullptr});
    EXPECT_TRUE(slots.at(102).is_class);
    slots.insert_or_assign(102, LegacySlot{false, "CLoop", 0, nullptr});
    EXPECT_FALSE(slots.at(102).is_class);
    EXPECT_EQ(Contents(slots), (std::map<std::uint64_t, std::string>{{7, "CLayer"}, {100, "CVertex"}, {101, "CFace"}, {102, "CLoop"}}));
    EXPECT_EQ(slots.size(), 4u);
    EXPECT_FALSE(slots.contains(103));
    EXPECT_THROW(slots.at(99), std::out_of_range);
    EXPECT_EQ(slots[99].class_name, "");
    EXPECT_TRUE(slots.contains(99));
}

// Random writes in and around a run, checked against an ordered map.
TEST(LegacySlotMap, RandomWritesAnswerAsAnOrderedMap) {
    std::mt19937_64 random(17);
    for (int round = 0; round < 20; ++round) {
        LegacySlotMap slots;
        std::map<std::uint64_t, std::string> expected;
        std::uint64_t next = 1000;
        for (int step = 0; step < 400; ++step) {
            const std::uint64_t choice = random() % 4;
            const std::uint64_t slot = choice == 0 ? next++ : choice == 1 ? next + random() % 5
                                                          : choice == 2 ? random() % 2000
                                                                        : 990 + random() % 20;
            const std::string name = "C" + std::to_string(step);
            slots.insert_or_assign(slot, LegacySlot{false, name, 0, nullptr});
            expected[slot] = name;
        }
        EXPECT_EQ(Contents(slots), expected);
        for (std::uint64_t slot = 0; slot < 2100; ++slot) {
            const auto found = expected.find(slot);
            ASSERT_EQ(slots.contains(slot), found != expected.end()) << slot;
            if (found != expected.end()) {
                EXPECT_EQ(slots.at(slot).class_name, found->second);
            }
        }
    }
}

}  // namespace
