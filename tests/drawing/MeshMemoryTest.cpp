// Mesh lists of every size: small ones on the heap, larger ones in mapped
// blocks that are kept and handed out again after they are freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "drawing/MeshMemory.h"
#include "drawing/MeshResource.h"

namespace {

using drawing::MeshList;
using drawing::MeshVertex;

MeshVertex VertexNumbered(std::size_t i) {
    MeshVertex vertex;
    vertex.position = {static_cast<float>(i), 1, 2};
    vertex.front_has_material = static_cast<std::uint8_t>(i % 2);
    return vertex;
}

bool Numbered(const MeshList<MeshVertex>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].position.x != static_cast<float>(i) || list[i].front_has_material != i % 2 ||
            list[i].back_color[3] != 1) {
            return false;
        }
    }
    return true;
}

// Vertex counts around the size classes: heap, mapped pages, huge pages.
constexpr std::size_t kCounts[] = {0, 1, 1023, 1024, 1025, 20000, 131071, 131072, 131073, 400000};

TEST(MeshMemory, ListsOfEverySizeKeepTheirItemsThroughGrowthCopiesAndReuse) {
    drawing::detail::ReleaseKeptMeshMemory();
    const std::size_t mapped_before = drawing::detail::MappedMeshBytes();
    for (const std::size_t count : kCounts) {
        SCOPED_TRACE(count);
        for (int round = 0; round < 2; ++round) {  // the second round reuses the first one's blocks
            MeshList<MeshVertex> pushed;
            for (std::size_t i = 0; i < count; ++i) pushed.push_back(VertexNumbered(i));
            MeshList<MeshVertex> sized;
            sized.resize(count);
            for (std::size_t i = 0; i < count; ++i) sized[i] = VertexNumbered(i);
            const MeshList<MeshVertex> copied = sized;
            EXPECT_TRUE(Numbered(pushed));
            EXPECT_TRUE(Numbered(sized));
            EXPECT_TRUE(Numbered(copied));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sized.data()) % alignof(MeshVertex), 0u);
            MeshList<std::uint32_t> indices(count, 7u);
            EXPECT_EQ(std::count(indices.begin(), indices.end(), 7u), static_cast<std::ptrdiff_t>(count));
        }
    }
    // Everything is freed: only kept blocks remain mapped, and releasing them
    // gives all of it back.
    drawing::detail::ReleaseKeptMeshMemory();
    EXPECT_EQ(drawing::detail::MappedMeshBytes(), mapped_before);
}

TEST(MeshMemory, AFreedBlockServesTheNextListOfItsSize) {
    drawing::detail::ReleaseKeptMeshMemory();
    const std::size_t mapped_before = drawing::detail::MappedMeshBytes();
    const MeshVertex* first_block = nullptr;
    {
        MeshList<MeshVertex> list(100000);
        first_block = list.data();
    }
    const std::size_t mapped_after_free = drawing::detail::MappedMeshBytes();
    MeshList<MeshVertex> again(100000);
    if (mapped_after_free == mapped_before) {
        GTEST_SKIP() << "mesh lists come from the heap in this build";
    }
    EXPECT_EQ(again.data(), first_block);
    EXPECT_EQ(drawing::detail::MappedMeshBytes(), mapped_after_free);  // nothing new was mapped
}

}  // namespace
