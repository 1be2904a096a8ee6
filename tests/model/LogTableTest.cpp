// A change log's record table against an ordered map: random writes, finds
// and removals, in small tables searched along their records or sorted in
// place and in large ones found through the index, must leave the same
// records, read in key order.
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/src/ChangeLog.h"

namespace {

using model::detail::MembershipHash;
using model::detail::MembershipKey;
using Table = model::detail::LogTable<MembershipKey, int, MembershipHash>;
using Reference = std::map<MembershipKey, int>;

void ExpectSame(const Table& table, const Reference& reference) {
    ASSERT_EQ(table.size(), reference.size());
    auto expected = reference.begin();
    for (const auto& [key, value] : table) {
        ASSERT_EQ(key, expected->first);
        EXPECT_EQ(value, expected->second);
        ++expected;
    }
}

struct Workload {
    const char* name;
    int steps;
    std::uint64_t ids;       // keys are drawn below this id
    int removals_in_ten;     // of ten steps, how many remove a found key
    int ordered_read_every;  // steps between reads in key order
};

TEST(LogTable, MatchesAnOrderedMapOverRandomWrites) {
    constexpr Workload kWorkloads[] = {
        {"small, below the index", 200, 6, 3, 7},
        {"small, indexed", 400, 30, 3, 5},
        {"dense keys", 5000, 300, 3, 500},
        {"sparse keys", 5000, 1000000, 2, 1000},
        {"mostly removals", 5000, 200, 6, 50},
        {"ascending appends", 3000, 0, 0, 100},
    };
    std::mt19937 random(11);
    for (const Workload& w : kWorkloads) {
        SCOPED_TRACE(w.name);
        Table table;
        Reference reference;
        std::uniform_int_distribution<int> ten(0, 9);
        for (int step = 0; step < w.steps; ++step) {
            const std::uint64_t id =
                w.ids == 0 ? static_cast<std::uint64_t>(step) : std::uniform_int_distribution<std::uint64_t>(0, w.ids - 1)(random);
            const MembershipKey key{id % 3, static_cast<std::int32_t>(id % 5) - 1, id};
            if (ten(random) < w.removals_in_ten) {
                const auto found = table.find(key);
                ASSERT_EQ(found != table.end(), reference.contains(key));
                if (found != table.end()) {
                    EXPECT_EQ(found->second, reference.at(key));
                    table.erase(found);
                    reference.erase(key);
                }
            } else {
                const auto [entry, inserted] = table.try_emplace(key, step);
                const auto [expected, expected_inserted] = reference.try_emplace(key, step);
                ASSERT_EQ(inserted, expected_inserted);
                EXPECT_EQ(entry->second, expected->second);
                if (!inserted) {
                    entry->second += 1;
                    expected->second += 1;
                }
            }
            if (step % w.ordered_read_every == 0) ExpectSame(table, reference);
        }
        ExpectSame(table, reference);
        for (const auto& [key, value] : reference) EXPECT_EQ(table.at(key), value);
        Table copied = table;
        ExpectSame(copied, reference);
    }
}

}  // namespace
