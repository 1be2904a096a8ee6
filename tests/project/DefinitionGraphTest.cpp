// Cycles, nesting depth and the number of occurrences of the definitions' placements.
#include <gtest/gtest.h>

#include <functional>

#include "ProjectBuffers.h"
#include "model/Occurrences.h"
#include "project/ProjectValidation.h"

namespace project_test {
namespace {

constexpr const char* kCycle = "Project contains cyclic component definitions";
constexpr const char* kTooDeep = "Project component nesting exceeds the supported depth of 256";

// `count` empty definitions, then `edges` as (placing, placed) pairs.
std::unique_ptr<schema::ProjectT> Graph(std::uint32_t count,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
    auto project = EmptyProject();
    for (std::uint32_t i = 0; i < count; ++i) AddDefinition(*project, "D" + std::to_string(i));
    for (const auto& [from, to] : edges) AddPlacement(*project->definitions[from]->entities, to);
    return project;
}

// Definition i places definition i + 1, for `length` definitions.
std::unique_ptr<schema::ProjectT> Chain(std::uint32_t length) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t i = 0; i + 1 < length; ++i) edges.emplace_back(i, i + 1);
    return Graph(length, edges);
}

// The same chain listed bottom first: definition i places definition i - 1, so
// the walk finishes the lower part of the chain before it reaches the top and
// the depth rule, not the stack rule, must catch it.
std::unique_ptr<schema::ProjectT> ChainBottomFirst(std::uint32_t length) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t i = 1; i < length; ++i) edges.emplace_back(i, i - 1);
    return Graph(length, edges);
}

std::string GraphError(const schema::ProjectT& project) {
    const std::vector<std::uint8_t> bytes = Pack(project);
    return project::ValidateProjectDefinitionGraph(*schema::GetSizePrefixedProject(bytes.data())).value_or("");
}

TEST(ProjectDefinitionGraph, CyclesAndDepth) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<schema::ProjectT>()> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no definitions", [] { return Graph(0, {}); }, ""},
        {"A places B, B places A", [] { return Graph(2, {{0, 1}, {1, 0}}); }, kCycle},
        {"A places itself", [] { return Graph(1, {{0, 0}}); }, kCycle},
        {"a cycle below an acyclic start", [] { return Graph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}); }, kCycle},
        {"diamond: A places B and C, both place D", [] { return Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}); }, ""},
        {"one definition placed twice by another", [] { return Graph(2, {{0, 1}, {0, 1}}); }, ""},
        {"chain of 256 from the top", [] { return Chain(256); }, ""},
        {"chain of 257 from the top (stack rule)", [] { return Chain(257); }, kTooDeep},
        {"chain of 256 bottom first", [] { return ChainBottomFirst(256); }, ""},
        {"chain of 257 bottom first (depth rule)", [] { return ChainBottomFirst(257); }, kTooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphError(*c.make()), c.message);
    }
}

// The root's placements are no part of the graph: the root placing a chain of
// 256 adds no level.
TEST(ProjectDefinitionGraph, RootPlacementsAddNoLevel) {
    auto project = Chain(256);
    AddPlacement(*project->entities, 0);
    EXPECT_EQ(GraphError(*project), "");
}

// `levels` definitions, each placing the next `fan` times, the root placing the first `fan` times.
std::unique_ptr<schema::ProjectT> Fan(std::uint32_t levels, std::uint32_t fan) {
    auto project = EmptyProject();
    for (std::uint32_t level = 0; level < levels; ++level) {
        schema::EntitiesT& entities = AddDefinition(*project, "L" + std::to_string(level));
        if (level + 1 == levels) AddPolygon(entities, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    }
    for (std::uint32_t level = 0; level < levels; ++level) {
        schema::EntitiesT& placing = level == 0 ? *project->entities : *project->definitions[level - 1]->entities;
        for (std::uint32_t i = 0; i < fan; ++i) AddPlacement(placing, level);
    }
    return project;
}

// A file of a few kilobytes whose levels each place the next ten times asked the
// scene for 10^6 copies of a triangle (gigabytes) at six levels and ended the program
// when memory ran out; seven levels ask for 10^7. Counted on the file's graph, such a
// file is refused before any model is built.
TEST(ProjectDefinitionGraph, TooManyPlacedCopiesAreRefusedBeforeBuilding) {
    struct Case {
        const char* name;
        std::uint32_t levels;
        std::uint32_t fan;
        std::string message;
    };
    const Case cases[] = {
        {"six levels of ten", 6, 10, ""},
        {"seven levels of ten", 7, 10,
         "The model places 11111110 copies of its geometry; at most 5000000 can be shown."},
        {"twenty levels of ten saturate", 20, 10, model::PlacedCopiesMessage(UINT64_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = Fan(c.levels, c.fan);
        EXPECT_EQ(GraphError(*project), c.message);
        EXPECT_EQ(DecodeError(Pack(*project)), c.message);
    }
}

}  // namespace
}  // namespace project_test
