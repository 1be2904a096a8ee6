// libFuzzer target for the SketchUp reader: any bytes must parse or be refused
// with a standard exception, never crash, leak, overrun or hang; a parsed
// model must keep its invariants. A parsed model that converts into a model
// must also save as a project file that reads back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include "FuzzInput.h"
#include "drawing/Camera.h"
#include "openskp/Reader.h"
#include "project/ProjectCodec.h"
#include "project/SkpImport.h"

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

// Every imported model must save and read back: the import's promise to the user.
void CheckSavesAndReopens(const openskp::ParsedModel& parsed) {
    std::optional<project::SkpImportResult> imported;
    try {
        auto converted = project::ConvertSkpModel(parsed);
        if (!converted) return;  // refused with an error value: fine
        imported.emplace(std::move(*converted));
    } catch (const std::exception&) {
        return;  // the import reports these as parse failures
    }
    std::optional<drawing::Camera> camera;
    if (imported->camera) {
        const project::SkpImportCamera& c = *imported->camera;
        camera = drawing::Camera(c.eye, c.target, c.up, c.perspective, c.field_of_view);
    }
    auto bytes = project::EncodeProject(imported->model, camera);
    if (!bytes) {
        std::fprintf(stderr, "imported model does not save: %s\n", bytes.error().c_str());
        std::abort();
    }
    auto decoded = project::DecodeProject(*bytes);
    if (!decoded) {
        std::fprintf(stderr, "saved import does not read back: %s\n", decoded.error().c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto kind = static_cast<skp_fuzz::InputKind>(data[0] % skp_fuzz::kInputKinds);
    const skp_test::Bytes file = skp_fuzz::FileFor(kind, skp_test::Bytes(data + 1, data + size));
    std::optional<openskp::ParsedModel> parsed;
    try {
        parsed = openskp::parse_bytes(file);
    } catch (const std::exception&) {
        return 0;  // refused with a message: fine; anything else leaves and is reported
    }
    CheckInvariants(*parsed);
    CheckSavesAndReopens(*parsed);
    return 0;
}
