// Writes the project fuzzer's seed corpus: the encoder's output for a few
// models that together hold every kind of stored data.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fixtures/ModelFixtures.h"
#include "project/ProjectCodec.h"
#include "project/ProjectModels.h"

namespace {

// Builds fixture models, encodes each with its optional camera and writes the bytes as one seed.
// No kind byte goes in front, since the project fuzzer passes its whole input to DecodeProject. A
// model that does not encode is reported and leaves no file, and main turns that into exit code 1.
bool WriteSeed(const std::filesystem::path& folder, const std::string& name, const model::Model& model,
               const std::optional<drawing::Camera>& camera) {
    const auto bytes = project::EncodeProject(model, camera);
    if (!bytes) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), bytes.error().c_str());
        return false;
    }
    std::ofstream(folder / (name + ".zelt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    bool ok = WriteSeed(folder, "representative", project_test::MakeRepresentativeModel(),
                        project_test::MakeOrthographicCamera());
    // The call stands left of && so that it runs even when ok is already false: one failure does
    // not stop the later seeds, yet ok stays false to the end. The seeds vary the camera too:
    // orthographic, default and none.
    ok = WriteSeed(folder, "group-with-instance", fixtures::MakeGroupWithInstance().model, drawing::Camera()) && ok;
    ok = WriteSeed(folder, "circle", fixtures::MakeCircle24().model, std::nullopt) && ok;
    ok = WriteSeed(folder, "square-with-hole", fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite).model,
                   std::nullopt) && ok;
    ok = WriteSeed(folder, "cube", fixtures::MakeUnitCube().model, drawing::Camera()) && ok;
    return ok ? 0 : 1;
}
