// A project file written once by this encoder and kept under tests/project/data:
// it must keep decoding to the same model (the format must not drift), every
// prefix of it is a truncated file, and no single changed byte may crash the
// decoder or give a message outside the decoder's own.
#include <gtest/gtest.h>

#include <numbers>

#include "ProjectModels.h"
#include "ScratchFiles.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "project/ProjectCodec.h"
#include "project/ProjectFiles.h"

namespace project_test {
namespace {

// The disabled writer and the readers below share this path, so a rewritten file is what the next
// run decodes.
const std::filesystem::path kGoldenFile = std::filesystem::path(ZELTRAV_PROJECT_TEST_DATA) / "golden.zelt";

// Units {centimetres, 2 decimals, suffix}; material "Oak"; definition "Leg"
// holding a triangle face; the root holds a unit square painted Oak on both
// sides, a quarter arc of radius 1 in 3 edges, a group "Legs" of Leg moved by
// (0, 0, 1) and a guide point; the camera looks from (3, -3, 2) at (0.5, 0.5, 0).
model::Model MakeGoldenModel() {
    model::ModelBuilder builder(3);
    // The values fill length_unit, decimals and show_unit_suffix in that order, the "units 3 2 1"
    // of the expected text. A refusal throws because gtest's ASSERT macros work only in functions
    // that return void.
    if (!builder.SetUnitSettings({3, 2, 1})) throw std::logic_error("unit settings refused");
    const model::Material oak = builder.AddMaterial("Oak", {0.6f, 0.4f, 0.2f, 1});
    const model::ComponentDefinition leg = builder.AddComponentDefinition("Leg");
    fixtures::AddPolygonFace(builder, leg.GetEntities(), {{{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}}});
    const model::Entities root = builder.GetEntities();
    // Added before the arc, so the square takes vertices 0 to 3 and edges 0 to 3 in the expected
    // text, and the arc starts at 4. Reordering these builder calls would renumber that text.
    fixtures::AddSquare(builder, root, {0, 0, 0}, {oak, oak});
    std::vector<cgmath::Point3<double>> points;
    // Three edges need four points, hence <=. The angles are 0, 30, 60 and 90 degrees about (3, 0,
    // 0), which gives (4, 0), (3.866, 0.5), (3.5, 0.866) and (3, 1).
    for (int i = 0; i <= 3; ++i) {
        const double angle = std::numbers::pi / 2 * i / 3;
        points.push_back({3 + std::cos(angle), std::sin(angle), 0});
    }
    const auto vertices = fixtures::AddVertices(builder, root, points);
    std::vector<model::Edge> edges;
    // The arc is open, so there is no edge from the last vertex back to the first.
    for (int i = 0; i < 3; ++i) edges.push_back(builder.AddEdge(root, vertices[i], vertices[i + 1]));
    model::ModelBuilder::ArcGeometry arc;
    arc.center = {3, 0, 0};
    // Centre, radius and end angle must describe the same circle as the points computed above,
    // because the vertices and the analytic arc are stored side by side and the decoder has
    // messages for a mismatch.
    arc.radius = 1;
    arc.end_angle = std::numbers::pi / 2;
    builder.AddArcCurve(root, edges, arc);
    builder.AddGroup(root, "Legs", leg, cgmath::Affine3<double>::Translation({0, 0, 1}));
    builder.AddGuide(root, {2, 2, 0}, {0, 0, 0});
    return fixtures::Finish(builder);
}

drawing::Camera GoldenCamera() { return drawing::Camera({3, -3, 2}, {0.5, 0.5, 0}, {0, 0, 1}, true, 45); }

// A file that cannot be opened reads as empty. The size check in DecodesToTheSameModel and the
// refused count in ChangedBytesGiveOnlyDecoderMessages turn that into a failure. Copying char to
// uint8_t wraps modulo 256, so a signed -1 becomes 0xFF and no byte is altered.
std::vector<std::uint8_t> GoldenBytes() {
    const std::string text = ReadFile(kGoldenFile);
    return {text.begin(), text.end()};
}

// Run by hand (--gtest_also_run_disabled_tests) only when the format changes
// on purpose; the file is then committed with the change.
TEST(ProjectGoldenFile, DISABLED_Write) {
    // Encoding is asserted before the write, so a refused model leaves the existing file as it
    // was.
    const auto bytes = project::EncodeProject(MakeGoldenModel(), GoldenCamera());
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_TRUE(project::WriteProjectFileAtomically(kGoldenFile, *bytes));
}

// Compares against literal text rather than MakeGoldenModel, so the result does not depend on what
// this machine's sine and cosine return. Only the disabled writer calls that function.
TEST(ProjectGoldenFile, DecodesToTheSameModel) {
    const std::vector<std::uint8_t> bytes = GoldenBytes();
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_LT(bytes.size(), 2048u);
    const auto decoded = project::DecodeProject(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    // Doubles are pinned to their last bit: the computed sine of 30 degrees is
    // 0.49999999999999994, not 0.5. Indices are local to a context, which is why the edges of
    // 'Leg' start again at 0.
    EXPECT_EQ(Describe(decoded->model), R"(units 3 2 1
material 'Oak' 0.6 0.4 0.2 1
root
  vertex 0 0 0
  vertex 1 0 0
  vertex 1 1 0
  vertex 0 1 0
  vertex 4 0 0
  vertex 3.866025403784439 0.49999999999999994 0
  vertex 3.5 0.8660254037844386 0
  vertex 3 1 0
  edge 0 1 material - soft false smooth false hidden false
  edge 1 2 material - soft false smooth false hidden false
  edge 2 3 material - soft false smooth false hidden false
  edge 3 0 material - soft false smooth false hidden false
  edge 4 5 material - soft false smooth false hidden false
  edge 5 6 material - soft false smooth false hidden false
  edge 6 7 material - soft false smooth false hidden false
  curve 4 5 6 arc centre 3 0 0 radius 1 normal 0 0 1 x 1 0 0 angles 0 1.5707963267948966 circle false
  loop +0 +1 +2 +3
  face 0 front Oak back Oak hidden false
  guide 2 2 0 direction 0 0 0
  group 'Legs' of 'Leg' material - hidden false transform 1 0 0 0 1 0 0 0 1 0 0 1
definition 'Leg'
  vertex 0 0 0
  vertex 0.1 0 0
  vertex 0 0.1 0
  edge 0 1 material - soft false smooth false hidden false
  edge 1 2 material - soft false smooth false hidden false
  edge 2 0 material - soft false smooth false hidden false
  loop +0 +1 +2
  face 0 front - back - hidden false
)");
    EXPECT_EQ(decoded->camera, GoldenCamera());
    EXPECT_EQ(fixtures::ValidationError(decoded->model), "");
    // Today's encoder still writes the same bytes.
    const auto encoded = project::EncodeProject(decoded->model, decoded->camera);
    // Encodes the decoded model, so equality needs both a lossless decode and an encoder whose
    // output depends only on the model and camera.
    ASSERT_TRUE(encoded) << encoded.error();
    EXPECT_EQ(*encoded, bytes);
}

TEST(ProjectGoldenFile, EveryPrefixIsTruncated) {
    const std::vector<std::uint8_t> bytes = GoldenBytes();
    // Lengths run from 0 to size - 1; the full length is left out because it must decode. The
    // truncation message has to win over the structural one at each length, so a cut anywhere
    // reads as a short file.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const auto decoded = project::DecodeProject(std::span(bytes.data(), length));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), "Invalid project size; the file may be truncated");
    }
}

// Every message the decoder gives for a file (the geometry rules' included).
bool IsDecoderMessage(const std::string& message) {
    // Static because the byte test asks once for each refused change. A message reworded or added
    // in the decoder must be matched here too, or a changed byte that reaches it fails that test.
    static const std::vector<std::string> kMessages = {
        "Invalid project size; the file may be truncated",
        "Invalid ZELT project structure or identifier",
        "Project contains invalid unit settings",
        "Project contains a material name with invalid UTF-8",
        "Project contains invalid material color",
        "Project contains a definition name with invalid UTF-8",
        "Project contains an invalid camera",
        "Project contains a nonfinite vertex",
        "Project contains an invalid edge reference",
        "Project contains an empty curve",
        "Project contains invalid or shared curve membership",
        "Project contains invalid arc geometry",
        "Project contains an invalid analytic arc frame or angle range",
        "Project arc vertices do not match its analytic circle",
        "Project arc endpoints do not match its analytic angles",
        "Project contains an empty loop",
        "Project contains an invalid loop edge",
        "Project contains invalid face data",
        "Project contains invalid or shared face loops",
        "Project contains unowned loops",
        "Project contains an invalid placement reference or transform",
        "Project contains a placement name with invalid UTF-8",
        "Project contains a singular placement transform",
        "Project contains invalid guide geometry",
        "Project contains cyclic component definitions",
        "Project component nesting exceeds the supported depth of 256",
        "Coordinates must be within ±1e15 m",
    };
    if (std::find(kMessages.begin(), kMessages.end(), message) != kMessages.end()) return true;
    // These messages carry text that varies, so only their fixed parts are compared. The version
    // message is checked at both ends because the varying part sits in the middle.
    const auto starts = [&](std::string_view prefix) { return message.starts_with(prefix); };
    return (starts("Unsupported project version ") && message.ends_with("; update Zeltrav")) ||
           starts("Invalid project geometry: ") || starts("The model places ");
}

TEST(ProjectGoldenFile, ChangedBytesGiveOnlyDecoderMessages) {
    const std::vector<std::uint8_t> bytes = GoldenBytes();
    int refused = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // XOR with a nonzero mask always changes the byte: 0x05 becomes 0xFA (all bits), 0x04
        // (lowest bit) and 0x85 (highest bit).
        for (std::uint8_t change : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            std::vector<std::uint8_t> changed = bytes;
            changed[i] ^= change;
            const auto decoded = project::DecodeProject(changed);
            // A change may still leave a valid file, for instance a slightly different coordinate,
            // so acceptance is no failure.
            if (decoded) continue;
            ++refused;
            if (!IsDecoderMessage(decoded.error())) ADD_FAILURE() << "byte " << i << ": " << decoded.error();
        }
    }
    // Guards against a vacuous pass in which no change was refused and no message was looked at.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace project_test
