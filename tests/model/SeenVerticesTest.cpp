// The vertex memory of a ring walk must answer "new?" exactly as a set of the
// ids met since the last reset would, for short rings (linear scan) and long
// ones (open-addressing table), also past the size announced at the reset and
// for the id value that marks a free table place.
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "model/src/SeenVertices.h"

namespace {

using model::EntityId;

struct RingCase {
    const char* name;
    std::size_t expected;  // announced at the reset
    std::size_t inserts;
    std::uint64_t id_range;  // ids drawn from [0, id_range); small ranges repeat often
    bool with_invalid_id;
};

TEST(SeenVertices, AnswersAsASetOfTheIdsMetSinceTheReset) {
    const RingCase cases[] = {
        {"short ring", 4, 4, 6, false},
        {"short ring, many repeats", 16, 16, 3, false},
        {"at the scan limit", 64, 64, 80, false},
        {"just past the scan limit", 65, 65, 70, false},
        {"long ring, few repeats", 300, 300, 1u << 30, false},
        {"long ring, many repeats", 300, 300, 50, false},
        {"long ring holding the free mark's id", 200, 200, 150, true},
        {"more vertices than announced", 70, 5000, 1u << 20, true},
        {"large ids", 100, 100, ~std::uint64_t{0} - 1, false},
    };
    std::mt19937_64 random(7);
    model::detail::SeenVertices seen;  // one memory for all cases, as a reader keeps it
    for (const RingCase& ring : cases) {
        SCOPED_TRACE(ring.name);
        for (int round = 0; round < 3; ++round) {
            seen.Reset(ring.expected);
            std::set<std::uint64_t> reference;
            std::uniform_int_distribution<std::uint64_t> pick(0, ring.id_range - 1);
            for (std::size_t i = 0; i < ring.inserts; ++i) {
                std::uint64_t value = pick(random);
                if (ring.with_invalid_id && i % 37 == 5) value = EntityId::kInvalidValue;
                const bool is_new = reference.insert(value).second;
                ASSERT_EQ(seen.Insert(EntityId{value}), is_new) << "insert " << i << " of id " << value;
            }
        }
    }
}

}  // namespace
