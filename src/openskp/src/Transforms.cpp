// Vertex positions, placement transforms and their composition.
#include "openskp/Transforms.h"

#include "openskp/ReadBudget.h"

#include "FlatTlv.h"

namespace openskp {
namespace {

// Reads vertex positions and placement transforms out of a flattened tag tree and does the matrix
// arithmetic on them. The two public scans flatten the node tree and hand it to the index-based
// scans in `detail`. While walking, each placement composes its own numbers onto those inherited
// from above, so a stored transform maps straight to the root's space. A transform holds a
// row-major 3x3 matrix at 0 to 8, an offset at 9 to 11 and a separate factor at 12; an empty
// vector acts as the identity.
constexpr std::size_t kTransformNumbers = 13;
constexpr std::size_t kFactorIndex = 12;

using detail::FindBelow;
using detail::FlatTree;
using detail::kNoNode;
using detail::Tag;

std::string IdText(ByteView block) { return hex_upper(tlv_id_bytes(block)); }

// A 12-number transform gets factor 1.0, so composing with it leaves the other side's factor
// unchanged.
std::vector<double> Widen(const std::vector<double>& t) {
    std::vector<double> wide(kTransformNumbers, 0.0);
    for (std::size_t i = 0; i < t.size() && i < kTransformNumbers; ++i) wide[i] = t[i];
    if (t.size() < kTransformNumbers) wide[kFactorIndex] = 1.0;
    return wide;
}

void WalkTransforms(const FlatTree& tree, std::uint32_t node, const std::vector<double>& parent,
                    InstanceTransforms& transforms) {
    // Nodes with other tags hand the inherited transform down unchanged, so wrappers between two
    // placements do not break the chain.
    if (tree[node].tag != Tag("6419")) {
        detail::ForEachChild(tree, node, [&](std::uint32_t child) { WalkTransforms(tree, child, parent, transforms); });
        return;
    }
    std::optional<std::string> key;
    if (const std::uint32_t data = FindBelow(tree, node, Tag("D007")); data != kNoNode) {
        if (const std::uint32_t block = FindBelow(tree, data, Tag("DC05")); block != kNoNode) {
            key = IdText(tree[block].payload);
        }
    }
    std::vector<double> own = parent;
    const std::uint32_t local = FindBelow(tree, node, Tag("6619"));
    // Exactly 104 bytes are accepted; with another size, or no such node, the placement keeps its
    // parent's transform.
    if (local != kNoNode && tree[local].payload.size() == kTransformNumbers * 8) {
        std::vector<double> numbers;
        for (std::size_t i = 0; i < kTransformNumbers; ++i) numbers.push_back(read_f64(tree[local].payload, i * 8));
        own = compose_transforms(parent, numbers);
    }
    if (key) {
        // The map's node, the key text and the numbers, with allocator slack.
        charge_read_cost(128 + key->size() + own.size() * sizeof(double), ParseStage::tlv_walk);
        // If a key occurs again, the placement walked later replaces the earlier one.
        transforms[*key] = own;
    }
    detail::ForEachChild(tree, node, [&](std::uint32_t child) { WalkTransforms(tree, child, own, transforms); });
}

}  // namespace

void scan_vertex_positions(const TlvNode& root, VertexPositions& positions) {
    const FlatTree tree = detail::FlattenTree(root);
    detail::ScanVertexPositionsFlat(tree, 0, positions, true);
}

void scan_instance_transforms(const TlvNode& root, InstanceTransforms& transforms) {
    const FlatTree tree = detail::FlattenTree(root);
    detail::ScanInstanceTransformsFlat(tree, 0, transforms);
}

namespace detail {

void ScanVertexPositionsFlat(const FlatTree& tree, std::uint32_t root, VertexPositions& positions, bool keep) {
    // A subtree is the contiguous index range from its root up to `end`, so a plain loop reaches
    // nested nodes without recursion.
    for (std::uint32_t node = root; node < tree[root].end; ++node) {
        if (tree[node].tag != Tag("C409")) continue;
        const std::uint32_t block = FindBelow(tree, node, Tag("DC05"));
        const std::uint32_t position = FindBelow(tree, node, Tag("C509"));
        if (block == kNoNode || position == kNoNode || tree[position].payload.size() != 24) continue;
        const ByteView p = tree[position].payload;
        charge_read_cost(112 + tree[block].payload.size() * 2, ParseStage::tlv_walk);  // node, key text, position
        // With `keep` false the cost is still charged but nothing is stored.
        if (keep) positions[IdText(tree[block].payload)] = Triple{read_f64(p, 0), read_f64(p, 8), read_f64(p, 16)};
    }
}

void ScanInstanceTransformsFlat(const FlatTree& tree, std::uint32_t root, InstanceTransforms& transforms) {
    WalkTransforms(tree, root, {}, transforms);
}

}  // namespace detail

// The result applies `local` first and `parent` second. With a parent that scales by 2 and moves x
// by 10, and a local that moves x by 1, r[9] is 2 * 1 + 10 = 12.
std::vector<double> compose_transforms(const std::vector<double>& parent, const std::vector<double>& local) {
    if (parent.empty()) return local;
    if (local.empty()) return parent;
    const std::vector<double> p = Widen(parent);
    const std::vector<double> l = Widen(local);
    std::vector<double> r(kTransformNumbers, 0.0);
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t col = 0; col < 3; ++col) {
            r[3 * row + col] = p[3 * row] * l[col] + p[3 * row + 1] * l[3 + col] + p[3 * row + 2] * l[6 + col];
        }
        r[9 + row] = p[3 * row] * l[9] + p[3 * row + 1] * l[10] + p[3 * row + 2] * l[11] + p[9 + row];
    }
    r[kFactorIndex] = p[kFactorIndex] * l[kFactorIndex];
    return r;
}

Triple transform_point(const std::vector<double>& t, const Triple& p) {
    // Needs only the matrix and offset; the factor at 12 is not applied here.
    if (t.size() < 12) return p;
    Triple out{};
    for (std::size_t row = 0; row < 3; ++row) {
        out[row] = t[3 * row] * p[0] + t[3 * row + 1] * p[1] + t[3 * row + 2] * p[2] + t[9 + row];
    }
    return out;
}

}  // namespace openskp
