// Folding a later change log into an earlier one: the merge walks both logs in
// key order and moves entries as nodes; checked here against folding them in
// one at a time by key, over logs dense and sparse in one another.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "model/src/ChangeLog.h"

namespace {

using model::detail::ChangeLog;
using model::detail::MembershipChange;
using model::detail::MembershipKey;
using model::detail::SlotChange;

// A slot change whose before image carries `mark` as its vertex's x, or none
// (a created entity) when `mark` is negative.
SlotChange Change(double mark) {
    if (mark < 0) return {};
    return {model::detail::EntitySlot{0, 0, model::detail::VertexData{{mark, 0, 0}}}, std::nullopt};
}

std::optional<double> Mark(const SlotChange& change) {
    if (!change.before) return std::nullopt;
    return std::get<model::detail::VertexData>(change.before->payload).position.x;
}

// A log of about `count` slots and memberships with keys below `range`; the
// marks name the log (`log`) so that the test can tell whose image stayed.
ChangeLog RandomLog(std::mt19937& random, std::size_t count, std::uint64_t range, double log) {
    std::uniform_int_distribution<std::uint64_t> key(0, range - 1);
    std::uniform_int_distribution<int> bit(0, 1);
    ChangeLog changes;
    for (std::size_t i = 0; i < count; ++i) {
        changes.slot_changes.emplace(key(random), Change(bit(random) != 0 ? log : -1));
        const auto before = static_cast<std::uint8_t>(bit(random));
        const MembershipKey membership{key(random) % 3, static_cast<std::int32_t>(key(random) % 4), key(random)};
        changes.membership_changes.emplace(membership, MembershipChange{before, static_cast<std::uint8_t>(1 - before)});
    }
    return changes;
}

// The merge as its contract states it, entry by entry.
ChangeLog MergedOneByOne(const ChangeLog& into, const ChangeLog& from) {
    ChangeLog merged = into;
    for (const auto& [id, change] : from.slot_changes) merged.slot_changes.try_emplace(id, change);
    for (const auto& [key, change] : from.membership_changes) {
        const auto [it, inserted] = merged.membership_changes.try_emplace(key, change);
        if (inserted) continue;
        it->second.after = change.after;
        if (it->second.after == it->second.before) merged.membership_changes.erase(it);
    }
    return merged;
}

void ExpectSameLog(const ChangeLog& actual, const ChangeLog& expected) {
    ASSERT_EQ(actual.slot_changes.size(), expected.slot_changes.size());
    for (auto a = actual.slot_changes.begin(), e = expected.slot_changes.begin(); a != actual.slot_changes.end();
         ++a, ++e) {
        EXPECT_EQ(a->first, e->first);
        EXPECT_EQ(Mark(a->second), Mark(e->second)) << "slot " << a->first;
    }
    ASSERT_EQ(actual.membership_changes.size(), expected.membership_changes.size());
    for (auto a = actual.membership_changes.begin(), e = expected.membership_changes.begin();
         a != actual.membership_changes.end(); ++a, ++e) {
        EXPECT_EQ(a->first, e->first);
        EXPECT_EQ(a->second.before, e->second.before);
        EXPECT_EQ(a->second.after, e->second.after);
    }
}

// Two logs' sizes and the key range both draw from.
struct LogPair {
    const char* name;
    std::size_t into_count;
    std::size_t from_count;
    std::uint64_t range;
};

TEST(ChangeLogMerge, MatchesFoldingInEachEntryByKey) {
    constexpr LogPair kPairs[] = {
        {"into empty", 0, 200, 400},
        {"from empty", 200, 0, 400},
        {"dense in each other", 300, 300, 400},
        {"a few among many", 2000, 20, 5000},
        {"many among a few", 20, 2000, 5000},
        {"far apart", 500, 500, 1000000},
    };
    std::mt19937 random(7);
    for (const LogPair& c : kPairs) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 5; ++round) {
            ChangeLog into = RandomLog(random, c.into_count, c.range, 1);
            const ChangeLog from = RandomLog(random, c.from_count, c.range, 2);
            const ChangeLog expected = MergedOneByOne(into, from);
            ChangeLog::Merge(into, ChangeLog(from));
            ExpectSameLog(into, expected);
        }
    }
}

}  // namespace
