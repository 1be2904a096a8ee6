// libFuzzer target for the SketchUp reader: any bytes must parse or be refused
// with a standard exception, never crash, leak, overrun or hang; a parsed
// model must keep its invariants.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "FuzzInput.h"
#include "openskp/Reader.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "parsed model breaks an invariant: %s\n", what);
    std::abort();
}

void CheckInvariants(const openskp::ParsedModel& model) {
    if (model.root.id != 0) Broken("root id");
    for (const auto& [id, definition] : model.definitions) {
        if (id != definition.id) Broken("definition key");
        for (const auto& [face_id, face] : definition.faces) {
            if (face_id != face.id || !face.normal) Broken("face");
        }
    }
    for (const auto& [id, index] : model.material_index_by_id) {
        if (index >= model.materials.size()) Broken("material index");
        if (!model.materials[index].id || *model.materials[index].id > id) Broken("material id");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto kind = static_cast<skp_fuzz::InputKind>(data[0] % skp_fuzz::kInputKinds);
    const skp_test::Bytes file = skp_fuzz::FileFor(kind, skp_test::Bytes(data + 1, data + size));
    try {
        CheckInvariants(openskp::parse_bytes(file));
    } catch (const std::exception&) {
        // Refused with a message: fine. Anything else leaves and is reported.
    }
    return 0;
}
