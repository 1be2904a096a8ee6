// The structure check of a project buffer: the FlatBuffers verifier with our
// limits, then one walk over every drawing context that the verifier's
// release does not cover (element alignment) and that keeps every later pass
// linear in the file (the element budget).
#include <algorithm>
#include <cstdint>

#include "ProjectRules.h"

namespace project::detail {
namespace {

// Nesting of tables and vectors the verifier follows.
constexpr flatbuffers::uoffset_t kMaxVerifierDepth = 64;
// Table visits allowed whatever the file's size; larger files allow one per 4 bytes.
constexpr std::size_t kMinTableLimit = 1'000'000;
// Bytes a table takes at least (its offset to the vtable).
constexpr std::size_t kSmallestTableSize = 4;

// Walks the contexts as the later passes will (a shared table once per
// reference) and counts what they will visit: each element of each vector and
// each byte of each name. A file that shares nothing stores every counted item
// in at least one byte of its own, so the count stays within the file's size;
// a file that shares tables to multiply the work of validating and building
// (definitions sharing one huge context, loops sharing one huge list of edge
// uses, placements sharing a long name) goes past it and is refused.
//
// The verifier of this FlatBuffers release checks a vector's 4-byte length
// for alignment but not its elements, so vectors of f64 values and of Vec3
// structs are checked here: the buffer starts on an 8-byte boundary, so their
// elements' addresses must be multiples of 8 (an empty vector is not read).
class StructureWalk {
public:
    explicit StructureWalk(std::size_t budget) : budget_(budget) {}

    bool Project(const schema::Project& project) {
        for (const schema::Material* material : *project.materials()) Spend(1 + material->name()->size());
        if (!Entities(*project.entities())) return false;
        for (const schema::ComponentDefinition* definition : *project.definitions()) {
            Spend(1 + definition->name()->size());
            if (!Entities(*definition->entities())) return false;
        }
        return within_budget_;
    }

private:
    template <typename Vector>
    static bool HasAlignedElements(const Vector& vector) {
        return vector.size() == 0 || reinterpret_cast<std::uintptr_t>(vector.Data()) % alignof(double) == 0;
    }

    void Spend(std::uint64_t count) {
        spent_ += count;
        within_budget_ = within_budget_ && spent_ <= budget_;
    }

    bool Entities(const schema::Entities& entities) {
        if (!HasAlignedElements(*entities.vertices())) return false;
        Spend(entities.vertices()->size() + entities.edges()->size());
        for (const schema::Curve* curve : *entities.curves()) Spend(1 + curve->edges()->size());
        for (const schema::Loop* loop : *entities.loops()) Spend(1 + loop->edge_uses()->size());
        for (const schema::Face* face : *entities.faces()) Spend(1 + face->loops()->size());
        for (const schema::Placement* placement : *entities.placements()) {
            if (!HasAlignedElements(*placement->transform())) return false;
            Spend(1 + placement->name()->size() + placement->transform()->size());
        }
        if (const auto* guides = entities.guides()) Spend(guides->size());
        // Stop early: past the budget the rest need not be walked.
        return within_budget_;
    }

    std::uint64_t budget_;
    std::uint64_t spent_ = 0;
    bool within_budget_ = true;
};

}  // namespace

bool VerifyProjectStructure(const std::uint8_t* data, std::size_t size) {
    flatbuffers::Verifier::Options options;
    options.max_depth = kMaxVerifierDepth;
    options.max_tables = static_cast<flatbuffers::uoffset_t>(std::max(kMinTableLimit, size / kSmallestTableSize));
    options.check_alignment = true;
    flatbuffers::Verifier verifier(data, size, options);
    if (!schema::VerifySizePrefixedProjectBuffer(verifier)) return false;
    // The walk visits no more tables than the verifier did.
    return StructureWalk(size).Project(*schema::GetSizePrefixedProject(data));
}

}  // namespace project::detail
