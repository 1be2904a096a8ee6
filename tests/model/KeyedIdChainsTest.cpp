// The flat id chains of the sweep's vertex pool and edge finder must answer as a map from
// key to the ids added under it, in the order added: with and without room made up front,
// for few keys with long chains and many keys with short ones, and stopping where the
// visitor says so.
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/src/KeyedIdChains.h"

namespace {

struct ModHash {
    // A poor hash on purpose: the table must spread the keys itself.
    std::size_t operator()(std::uint64_t key) const { return static_cast<std::size_t>(key % 7); }
};

std::vector<std::uint64_t> IdsOf(const model::detail::KeyedIdChains<std::uint64_t, ModHash>& chains,
                                 std::uint64_t key) {
    std::vector<std::uint64_t> ids;
    chains.ForEach(key, [&](std::uint64_t id) {
        ids.push_back(id);
        return true;
    });
    return ids;
}

struct ChainCase {
    const char* name;
    std::size_t reserved;
    std::size_t adds;
    std::uint64_t key_range;
};

TEST(KeyedIdChains, AnswersAsAMapOfTheIdsAddedUnderEachKey) {
    const ChainCase cases[] = {
        {"nothing reserved, few keys", 0, 500, 5},
        {"nothing reserved, many keys", 0, 5000, 1u << 20},
        {"room made up front", 3000, 3000, 2000},
        {"more than the room made", 10, 4000, 1u << 30},
    };
    std::mt19937_64 random(11);
    for (const ChainCase& chain_case : cases) {
        SCOPED_TRACE(chain_case.name);
        model::detail::KeyedIdChains<std::uint64_t, ModHash> chains;
        chains.Reserve(chain_case.reserved);
        std::map<std::uint64_t, std::vector<std::uint64_t>> expected;
        std::uniform_int_distribution<std::uint64_t> key_of(0, chain_case.key_range - 1);
        for (std::uint64_t id = 0; id < chain_case.adds; ++id) {
            const std::uint64_t key = key_of(random);
            chains.Add(key, id * 3);
            expected[key].push_back(id * 3);
        }
        for (const auto& [key, ids] : expected) ASSERT_EQ(IdsOf(chains, key), ids);
        for (int probe = 0; probe < 200; ++probe) {
            const std::uint64_t key = key_of(random) + chain_case.key_range;  // never added
            ASSERT_TRUE(IdsOf(chains, key).empty());
        }
    }
}

TEST(KeyedIdChains, StopsWhereTheVisitorSays) {
    model::detail::KeyedIdChains<std::uint64_t, ModHash> chains;
    for (std::uint64_t id = 0; id < 10; ++id) chains.Add(id % 2, id);
    std::vector<std::uint64_t> seen;
    chains.ForEach(1, [&](std::uint64_t id) {
        seen.push_back(id);
        return id < 5;
    });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 3, 5}));
    const model::detail::KeyedIdChains<std::uint64_t, ModHash> empty;
    EXPECT_TRUE(IdsOf(empty, 0).empty());
}

}  // namespace
