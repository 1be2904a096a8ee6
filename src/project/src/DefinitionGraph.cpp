// Cycle, depth and size check of the definitions' placements: an iterative
// depth-first walk, so that no file can run it off the call stack, that also
// counts the occurrences the placements make before any model is built.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/Occurrences.h"
#include "project/ProjectValidation.h"

namespace project {
namespace {

enum class Visit : std::uint8_t { Unvisited, OnStack, Done };

constexpr const char* kNestingTooDeep = "Project component nesting exceeds the supported depth of 256";

}  // namespace

std::optional<std::string> ValidateProjectDefinitionGraph(const schema::Project& project) {
    const auto& definitions = *project.definitions();
    const std::uint32_t count = definitions.size();
    std::vector<Visit> state(count, Visit::Unvisited);
    // Length of the longest chain that starts at the definition, itself included.
    std::vector<std::size_t> depth(count, 1);
    // Occurrences the definition's placements make, nested ones included.
    std::vector<std::uint64_t> copies(count, 0);
    // (definition, number of its placements already followed)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
    stack.reserve(kMaxDefinitionNesting);

    for (std::uint32_t root = 0; root < count; ++root) {
        if (state[root] != Visit::Unvisited) continue;
        stack.emplace_back(root, 0);
        state[root] = Visit::OnStack;
        while (!stack.empty()) {
            auto& [definition, followed] = stack.back();
            const auto& placements = *definitions.Get(definition)->entities()->placements();
            if (followed == placements.size()) {
                for (const schema::Placement* placement : placements) {
                    depth[definition] = std::max(depth[definition], depth[placement->definition()] + 1);
                    model::AddPlacedCopies(copies[definition], copies[placement->definition()]);
                }
                if (depth[definition] > kMaxDefinitionNesting) return kNestingTooDeep;
                state[definition] = Visit::Done;
                stack.pop_back();
                continue;
            }
            const std::uint32_t child = placements.Get(followed++)->definition();
            // The geometry rules run first and refuse such a reference; checked
            // again so that the walk never indexes past its arrays.
            if (child >= count) return "Project contains an invalid placement reference or transform";
            if (state[child] == Visit::OnStack) return "Project contains cyclic component definitions";
            if (state[child] == Visit::Unvisited) {
                if (stack.size() >= kMaxDefinitionNesting) return kNestingTooDeep;
                // `definition` and `followed` refer into the stack: nothing uses them after this.
                stack.emplace_back(child, 0);
                state[child] = Visit::OnStack;
            }
        }
    }

    std::uint64_t placed = 0;
    for (const schema::Placement* placement : *project.entities()->placements()) {
        if (placement->definition() >= count) return "Project contains an invalid placement reference or transform";
        model::AddPlacedCopies(placed, copies[placement->definition()]);
    }
    if (placed > model::kMaxPlacedCopies) return model::PlacedCopiesMessage(placed);
    return std::nullopt;
}

}  // namespace project
