// Vertex positions, placement transforms and their composition.
#include "openskp/Transforms.h"

#include "openskp/ReadBudget.h"

namespace openskp {
namespace {

constexpr std::size_t kTransformNumbers = 13;
constexpr std::size_t kFactorIndex = 12;

std::string IdText(const TlvNode& block) { return hex_upper(tlv_id_bytes(block.payload)); }

std::vector<double> Widen(const std::vector<double>& t) {
    std::vector<double> wide(kTransformNumbers, 0.0);
    for (std::size_t i = 0; i < t.size() && i < kTransformNumbers; ++i) wide[i] = t[i];
    if (t.size() < kTransformNumbers) wide[kFactorIndex] = 1.0;
    return wide;
}

void WalkTransforms(const TlvNode& node, const std::vector<double>& parent, InstanceTransforms& transforms) {
    if (node.tag != "6419") {
        for (const TlvNode& child : node.children) WalkTransforms(child, parent, transforms);
        return;
    }
    std::optional<std::string> key;
    if (const TlvNode* data = find_tlv(node.children, "D007")) {
        if (const TlvNode* block = find_tlv(data->children, "DC05")) key = IdText(*block);
    }
    std::vector<double> own = parent;
    const TlvNode* local = find_tlv(node.children, "6619");
    if (local != nullptr && local->payload.size() == kTransformNumbers * 8) {
        std::vector<double> numbers;
        for (std::size_t i = 0; i < kTransformNumbers; ++i) numbers.push_back(read_f64(local->payload, i * 8));
        own = compose_transforms(parent, numbers);
    }
    if (key) {
        // The map's node, the key text and the numbers, with allocator slack.
        charge_read_cost(128 + key->size() + own.size() * sizeof(double), ParseStage::tlv_walk);
        transforms[*key] = own;
    }
    for (const TlvNode& child : node.children) WalkTransforms(child, own, transforms);
}

}  // namespace

void scan_vertex_positions(const TlvNode& root, VertexPositions& positions) {
    if (root.tag == "C409") {
        const TlvNode* block = find_tlv(root.children, "DC05");
        const TlvNode* position = find_tlv(root.children, "C509");
        if (block != nullptr && position != nullptr && position->payload.size() == 24) {
            charge_read_cost(112 + block->payload.size() * 2, ParseStage::tlv_walk);  // node, key text, position
            positions[IdText(*block)] = Triple{read_f64(position->payload, 0), read_f64(position->payload, 8),
                                               read_f64(position->payload, 16)};
        }
    }
    for (const TlvNode& child : root.children) scan_vertex_positions(child, positions);
}

void scan_instance_transforms(const TlvNode& root, InstanceTransforms& transforms) {
    WalkTransforms(root, {}, transforms);
}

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
    if (t.size() < 12) return p;
    Triple out{};
    for (std::size_t row = 0; row < 3; ++row) {
        out[row] = t[3 * row] * p[0] + t[3 * row + 1] * p[1] + t[3 * row + 2] * p[2] + t[9 + row];
    }
    return out;
}

}  // namespace openskp
