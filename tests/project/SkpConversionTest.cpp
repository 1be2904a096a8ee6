// Conversion of parsed SketchUp models (built here by hand) into models: geometry
// in metres, placements, materials, units, notes, the starting camera, and the
// refusals with their kinds. Every converted model is checked by the validator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "fixtures/ModelFixtures.h"
#include "SkpImportSupport.h"
#include "model/Component.h"
#include "project/SkpConversion.h"
#include "project/SkpImport.h"

namespace {

using project::ConvertSkpModel;
using project::SkpImportError;
using namespace skp_import_test;

// NaN makes every ordered comparison false, so a range check written as below or above a limit
// lets it through. The opacity, field of view and eye cases below use it for that reason.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Converts `parsed`, which must succeed and validate.
project::SkpImportResult Convert(const openskp::ParsedModel& parsed) {
    // The helper returns a value, so it cannot use ASSERT macros, which return nothing. It records
    // the failure with the kind and message, then throws, so that no caller goes on with a result
    // that does not exist.
    auto converted = ConvertSkpModel(parsed);
    if (!converted) {
        ADD_FAILURE() << converted.error().kind << ": " << converted.error().message;
        throw std::runtime_error("conversion failed");
    }
    // An empty string means that the validator found nothing. The check does not stop the test, so
    // the caller's own expectations still run and are reported beside it.
    EXPECT_EQ(fixtures::ValidationError(converted->model), "");
    // The name converted is an expected holding the result, so returning *converted without the
    // move would ask for a copy.
    return std::move(*converted);
}

TEST(SkpConversion, AnEmptyParsedModelGivesAnEmptyModel) {
    const project::SkpImportResult result = Convert(openskp::ParsedModel{});
    EXPECT_EQ(CountsOf(result.model.GetEntities()), Counts{});
    EXPECT_TRUE(result.model.GetDefinitions().empty());
    EXPECT_TRUE(result.model.GetMaterials().empty());
    EXPECT_TRUE(result.notes.empty());
    EXPECT_FALSE(result.camera.has_value());
    // With no units text the length unit is code 0, the same as for the absent text in
    // UnitTextsChooseTheDisplayUnit.
    EXPECT_EQ(result.model.GetLengthUnit(), 0u);
}

// Ids need not be consecutive; positions and translations go from inches to
// metres, the linear part of a placement stays as stored (rows in the file).
TEST(SkpConversion, PositionsAndTranslationsInMetresLinearPartsAsStored) {
    openskp::ParsedModel parsed;
    AddSquare(parsed.root, 40, 100, 0, 50);  // ids 40..43, first corner at x = 100 in
    parsed.definitions[7] = SquareDefinition(7, "Door");
    // Rotation by 90 degrees about z, stored by rows: x axis (0, 1, 0), y axis (-1, 0, 0).
    parsed.root.instances.push_back(Instance("Door#1", 7, {0, -1, 0, 1, 0, 0, 0, 0, 1, 10, 20, 30, 1}));
    const project::SkpImportResult result = Convert(parsed);

    const model::Entities root = result.model.GetEntities();
    EXPECT_EQ(CountsOf(root), (Counts{4, 4, 1, 1, 1}));
    // The expected x is written as the product 100 * 0.0254 so that the comparison can hold to the
    // last bit. The next check against the literal 2.54 uses EXPECT_DOUBLE_EQ, which allows a few
    // units of rounding.
    EXPECT_EQ(root.GetVertices().front().GetPosition(), (cgmath::Point3<double>{100 * 0.0254, 0, 0}));
    EXPECT_DOUBLE_EQ(root.GetVertices().front().GetPosition().x, 2.54);
    const model::ComponentInstance door = root.GetComponentInstances().front();
    EXPECT_EQ(door.GetName(), "Door#1");
    EXPECT_EQ(door.GetDefinition().GetName(), "Door");
    // The nine stored values are the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), so the first column is
    // (0, 1, 0). Taking the rows as columns would turn the door by -90 degrees and fail here. The
    // translation becomes 0.254, 0.508 and 0.762 m.
    const cgmath::Affine3<double> expected =
        cgmath::Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10 * 0.0254, 20 * 0.0254, 30 * 0.0254});
    EXPECT_EQ(door.GetTransformation(), expected);
    EXPECT_EQ(CountsOf(door.GetDefinition().GetEntities()), (Counts{4, 4, 1, 1, 0}));
}

TEST(SkpConversion, ThirteenAndSixteenValuesPlaceAlike) {
    for (std::size_t count : {13u, 16u}) {
        SCOPED_TRACE(count);
        openskp::ParsedModel parsed;
        parsed.definitions[3] = SquareDefinition(3, "Box");
        std::vector<double> transform = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3};
        // Thirteen values end in one 7 and sixteen in four. If the thirteenth were used as a
        // divisor, the translation or the scale of 2 would come out changed, so equal results for
        // both lengths show that the filler has no effect.
        transform.resize(count, 7.0);  // the values after the twelfth are not read
        parsed.root.instances.push_back(Instance("Box", 3, transform));
        const project::SkpImportResult result = Convert(parsed);
        EXPECT_EQ(result.model.GetEntities().GetComponentInstances().front().GetTransformation(),
                  cgmath::Affine3<double>::FromColumns({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0.0254, 2 * 0.0254, 3 * 0.0254}));
    }
}

// The definition id is tried first and the guid is the fallback. One placement has no id and the
// other has id 55, which no definition carries, so both reach the guid.
TEST(SkpConversion, InstancesFindTheirDefinitionByGuidWhenTheIdFails) {
    openskp::ParsedModel parsed;
    parsed.definitions[3] = SquareDefinition(3, "Older");
    parsed.definitions[9] = SquareDefinition(9, "Newer");
    // Both definitions carry the same guid, so the lookup is ambiguous on purpose: of ids 3 and 9,
    // the definition with id 9 has to win.
    parsed.definitions[3].guid = parsed.definitions[9].guid = "shared";
    for (std::optional<std::int64_t> id : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{55}}) {
        openskp::ParsedInstance instance = Instance("Door", id);
        instance.definition_guid = "shared";
        parsed.root.instances.push_back(instance);
    }
    const project::SkpImportResult result = Convert(parsed);
    for (const model::ComponentInstance& instance : result.model.GetEntities().GetComponentInstances()) {
        EXPECT_EQ(instance.GetDefinition().GetName(), "Newer");  // the greater id
    }
    // The loop above would pass on an empty list, so this count makes sure that both placements
    // arrived.
    EXPECT_EQ(CountsOf(result.model.GetEntities()), (Counts{0, 0, 0, 0, 2}));
}

// Each case pairs a parsed model with its exact list of notes, so an extra note fails as surely as
// a missing one. The clean model shows that an ordinary import reports nothing.
TEST(SkpConversion, Notes) {
    // Three placements at the root and two inside a definition.
    openskp::ParsedModel placed;
    placed.definitions[1] = SquareDefinition(1, "Leaf");
    placed.definitions[2] = SquareDefinition(2, "Branch");
    for (int i = 0; i < 2; ++i) placed.definitions[2].instances.push_back(Instance("Leaf", 1, Translation(20.0 * i, 0, 0)));
    // The note counts placements as they are stored, not as they appear when nested. Three at the
    // root and two in Branch make 5, although the model shows Leaf six times.
    for (int i = 0; i < 3; ++i) placed.root.instances.push_back(Instance("Branch", 2, Translation(0, 50.0 * i, 0)));

    // One face whose two holes overlap: the repair merges them.
    openskp::ParsedModel holed;
    // The outer square spans 0 to 100 in, and the two holes span 20 to 50 and 40 to 70 on both
    // axes. They therefore overlap between 40 and 50 and cross at (50, 40) and (40, 50).
    AddSquare(holed.root, 1, 0, 0, 100);
    AddSquare(holed.root, 11, 20, 20, 30);
    AddSquare(holed.root, 21, 40, 40, 30);
    auto& outer = holed.root.faces.at(1);
    outer.loops.push_back(holed.root.faces.at(11).loops.front());
    outer.loops.push_back(holed.root.faces.at(21).loops.front());
    // The two inner faces go once their loops have been lent to the outer face. Their vertices and
    // edges stay, because the hole loops refer to those edges by id.
    holed.root.faces.erase(11);
    holed.root.faces.erase(21);

    openskp::ParsedModel clean;
    AddSquare(clean.root, 1, 0, 0, 10);

    struct Case {
        const char* name;
        const openskp::ParsedModel* parsed;
        std::vector<project::SkpImportNote> notes;
        // The order is vertices, edges, loops, faces and component instances. For the holes, 12
        // corners and 2 crossings give 14 vertices, and 12 sides with 4 of them split give 16
        // edges. The outer boundary and the merged hole are 2 loops of 1 face.
        Counts root;
    };
    const Case cases[] = {
        {"placements",
         &placed,
         {{0, "5 placement(s) could not be classified as components or groups; imported as components."}},
         {0, 0, 0, 0, 3}},
        {"holes",
         &holed,
         {{1, "1 face(s) contained overlapping or nested holes; their hole interiors were merged during import."}},
         {14, 16, 2, 1, 0}},  // the two holes cross at two new vertices
        {"clean", &clean, {}, {4, 4, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const project::SkpImportResult result = Convert(*c.parsed);
        EXPECT_EQ(result.notes, c.notes);
        EXPECT_EQ(CountsOf(result.model.GetEntities()), c.root);
    }
}

// What a placement's record says it is decides what it becomes: a group's
// record a group, an instance's or an image's a component instance (an
// image's definition also takes twelve values); only placements whose record
// says nothing are reported as unclassified.
TEST(SkpConversion, PlacementKindsChooseGroupOrComponentAndOnlyUnknownOnesAreReported) {
    using Kind = openskp::PlacementKind;
    openskp::ParsedModel parsed;
    parsed.definitions[1] = SquareDefinition(1, "Figure");
    parsed.definitions[2] = SquareDefinition(2, "Picture");
    // This flag belongs to the definition, not to the placement, and it widens the accepted
    // transform lengths to 12, 13 or 16. Without it a transform of twelve values is refused, as
    // the Refusals cases show.
    parsed.definitions.at(2).flag_c = true;
    const auto add = [&](Kind kind, std::int64_t definition, std::vector<double> transform) {
        openskp::ParsedInstance instance = Instance("p", definition, std::move(transform));
        instance.kind = kind;
        parsed.root.instances.push_back(instance);
    };
    // The order of these calls fixes the indices checked below. Groups are listed apart from
    // component instances, so the group at 40 in is group 1, and the image at 60 in is component
    // instance 1, between the plain component and the unknown placement.
    add(Kind::component, 1, Translation(0, 0, 0));
    add(Kind::group, 1, Translation(20, 0, 0));
    add(Kind::group, 1, Translation(40, 0, 0));
    add(Kind::image, 2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 60, 0, 0});
    add(Kind::unknown, 1, Translation(80, 0, 0));
    const project::SkpImportResult result = Convert(parsed);
    const model::Entities root = result.model.GetEntities();
    EXPECT_EQ(root.GetComponentInstances().size(), 3u);
    // This has to be an ASSERT, because the next line reads the second group.
    ASSERT_EQ(root.GetGroups().size(), 2u);
    EXPECT_EQ(root.GetGroups()[1].GetTransformation(), cgmath::Affine3<double>::Translation({40 * 0.0254, 0, 0}));
    EXPECT_EQ(root.GetComponentInstances()[1].GetTransformation(),
              cgmath::Affine3<double>::Translation({60 * 0.0254, 0, 0}));
    EXPECT_EQ(result.notes,
              (std::vector<project::SkpImportNote>{
                  {0, "1 placement(s) could not be classified as components or groups; imported as components."}}));
}

// Each refusal ends the import with its kind and message; no model comes back.
// Vertex and edge ids are looked up whether they lie close together or far
// apart (the two ways the conversion keeps them): a square whose ids follow a
// layout converts to the same square, and a reference to an id inside the
// spread that the definition does not hold is refused.
TEST(SkpConversion, IdsCloseTogetherOrFarApartResolveAlike) {
    // The last layout reaches from the smallest to the largest 64-bit id. That spread is 2^64 - 1,
    // which a signed 64-bit subtraction cannot hold, so code that measures how far apart the ids
    // lie must not compute it that way.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::array<std::int64_t, 4> vertices;
        std::array<std::int64_t, 4> edges;
        // It must be missing among the vertices and among the edges, since it is used in place of
        // both. It must not be 0 either, because 0 tells the square builder to leave that
        // reference intact.
        std::int64_t absent;  // an id inside the spread that names nothing
    };
    const Case cases[] = {
        {"consecutive", {1, 2, 3, 4}, {5, 6, 7, 8}, 9},
        {"with gaps", {3, 5, 8, 13}, {21, 34, 55, 89}, 50},
        {"far apart", {10, 100000, 200000, 300000}, {-5000000, 0, 7, 9000000000}, 150000},
        {"at the ends of the id range", {kMin, -1, 1, kMax}, {kMin + 1, 0, 2, kMax - 1}, 3},
    };
    const openskp::Triple corners[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the square with at most one broken reference of each sort; passing 0 for an
        // argument keeps that sort whole. The damage always falls on the second edge's start
        // vertex or the third edge use of the loop.
        const auto square = [&](std::int64_t missing_vertex, std::int64_t missing_edge) {
            openskp::ParsedModel parsed;
            std::vector<openskp::RawLoopUse> loop;
            for (std::size_t i = 0; i < 4; ++i) {
                parsed.root.vertices[c.vertices[i]] = {c.vertices[i], corners[i]};
                openskp::ParsedEdge edge;
                edge.id = c.edges[i];
                edge.start_vertex = i == 1 && missing_vertex != 0 ? missing_vertex : c.vertices[i];
                // The remainder closes the outline: the edge at index 3 runs from corner 3 back to
                // corner 0.
                edge.end_vertex = c.vertices[(i + 1) % 4];
                parsed.root.edges[edge.id] = edge;
                loop.push_back({i == 2 && missing_edge != 0 ? missing_edge : c.edges[i], 1});
            }
            openskp::ParsedFace face;
            // Faces have ids of their own. In the consecutive layout vertex 1 and face 1 stand
            // side by side without a clash.
            face.id = 1;
            face.loops = {loop};
            parsed.root.faces[face.id] = face;
            return parsed;
        };
        const project::SkpImportResult result = Convert(square(0, 0));
        const model::Entities root = result.model.GetEntities();
        EXPECT_EQ(CountsOf(root), (Counts{4, 4, 1, 1, 0}));
        for (std::size_t i = 0; i < 4; ++i) {
            // In each layout the vertex ids ascend with the corner number, so corner i is expected
            // at index i whichever way the ids are kept.
            EXPECT_EQ(root.GetVertices()[i].GetPosition(),
                      (cgmath::Point3<double>{corners[i][0] * 0.0254, corners[i][1] * 0.0254, 0}));
        }
        EXPECT_EQ(ConvertSkpModel(square(c.absent, 0)).error(),
                  (SkpImportError{2, "edge " + std::to_string(c.edges[1]) + " references a missing vertex"}));
        EXPECT_EQ(ConvertSkpModel(square(0, c.absent)).error(), (SkpImportError{2, "face 1 references a missing edge"}));
    }
}

// Each case damages a fresh copy of one sound model in one place and names the refusal it must
// cause. Cases with two faults at once fix which of them is reported first.
TEST(SkpConversion, Refusals) {
    struct Case {
        const char* name;
        std::function<void(openskp::ParsedModel&)> damage;
        // An empty message means that any text will do as long as there is some, which is how the
        // singular transform and the self-placing definition are checked. The kind is compared in
        // every case.
        SkpImportError error;
    };
    const Case cases[] = {
        {"missing end vertex", [](openskp::ParsedModel& m) { m.root.edges.at(7).end_vertex = 99; },
         {2, "edge 7 references a missing vertex"}},
        {"another definition's vertex",
         [](openskp::ParsedModel& m) { m.root.edges.at(7).start_vertex = 500; },
         {2, "edge 7 references a missing vertex"}},
        {"absent start", [](openskp::ParsedModel& m) { m.root.edges.at(7).start_vertex.reset(); },
         {2, "edge 7 references a missing vertex"}},
        {"missing edge", [](openskp::ParsedModel& m) { m.root.faces.at(9).loops[0][1].edge_id = 77; },
         {2, "face 9 references a missing edge"}},
        {"missing edge before orientation",
         [](openskp::ParsedModel& m) { m.root.faces.at(9).loops[0][1] = {77, 0}; },
         {2, "face 9 references a missing edge"}},
        {"orientation 0", [](openskp::ParsedModel& m) { m.root.faces.at(9).loops[0][1].orientation = 0; },
         {3, "face 9 has an invalid edge orientation"}},
        {"orientation 2", [](openskp::ParsedModel& m) { m.root.faces.at(9).loops[0][0].orientation = 2; },
         {3, "face 9 has an invalid edge orientation"}},
        {"back material after the front",
         [](openskp::ParsedModel& m) {
             // Material 20 exists, so the front passes and the missing back material 12 is the one
             // reported.
             m.root.faces.at(9).front_material_id = 20;
             m.root.faces.at(9).back_material_id = 12;
         },
         {2, "face back references missing material 12"}},
        {"front material first",
         [](openskp::ParsedModel& m) {
             // Both materials are missing and the front one must be named. The negative id is
             // reported as missing and not taken to mean an unpainted face.
             m.root.faces.at(9).front_material_id = -3;
             m.root.faces.at(9).back_material_id = 12;
         },
         {2, "face front references missing material -3"}},
        {"instance material", [](openskp::ParsedModel& m) { m.root.instances[0].material_id = 4; },
         {2, "component instance references missing material 4"}},
        {"missing definition",
         [](openskp::ParsedModel& m) {
             // Both ways to the definition have to fail. With id 404 alone, a guid that matched
             // would still find one.
             m.root.instances[0].definition_id = 404;
             m.root.instances[0].definition_guid = "unknown";
         },
         {2, "instance 'Door' references a missing definition"}},
        {"twelve values", [](openskp::ParsedModel& m) { m.root.instances[0].transform.resize(12); },
         {4, "instance 'Door' has a transform with 12 values; expected 13 or 16"}},
        {"eleven values for an image",
         [](openskp::ParsedModel& m) {
             m.definitions.at(5).flag_c = true;
             m.root.instances[0].transform.resize(11);
         },
         {4, "instance 'Door' has a transform with 11 values; expected 12, 13 or 16"}},
        {"no values", [](openskp::ParsedModel& m) { m.root.instances[0].transform.clear(); },
         {4, "instance 'Door' has a transform with 0 values; expected 13 or 16"}},
        {"singular transform",
         [](openskp::ParsedModel& m) { m.root.instances[0].transform = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; },
         {4, ""}},
        {"self-placing definition",
         [](openskp::ParsedModel& m) { m.definitions.at(5).instances.push_back(Instance("Loop", 5)); },
         {5, ""}},
    };
    // Two squares at the root (vertices and edges 4..7 with face 4, 9..12 with
    // face 9), one material (id 20) and a placement of definition 5, which also
    // holds a loose vertex 500.
    const auto base = [] {
        openskp::ParsedModel parsed;
        AddSquare(parsed.root, 4, 0, 0, 10);
        AddSquare(parsed.root, 9, 20, 0, 10);
        parsed.definitions[5] = SquareDefinition(5, "Door");
        // Vertex 500 exists in this definition and not at the root. The case that starts root edge
        // 7 at 500 shows that vertex ids are looked up within their own definition.
        parsed.definitions.at(5).vertices[500] = {500, {1, 1, 1}};
        parsed.materials.push_back({});
        parsed.materials.back().name = "Paint";
        parsed.materials.back().id = 20;
        // Faces and placements name a material by id, and this index leads from the id to its
        // position in the list. The entry is needed as well as the material itself.
        parsed.material_index_by_id[20] = 0;
        parsed.root.instances.push_back(Instance("Door", 5));
        return parsed;
    };
    // The undamaged model must convert first. Otherwise a fault in the base could be the cause of
    // every refusal below.
    EXPECT_EQ(CountsOf(Convert(base()).model.GetEntities()), (Counts{8, 8, 2, 2, 1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openskp::ParsedModel parsed = base();
        c.damage(parsed);
        auto converted = ConvertSkpModel(parsed);
        // Reading error() from an expected that holds a value is not allowed, so a conversion that
        // succeeds by mistake ends the test here.
        ASSERT_FALSE(converted.has_value());
        EXPECT_EQ(converted.error().kind, c.error.kind);
        if (!c.error.message.empty()) {
            EXPECT_EQ(converted.error().message, c.error.message);
        } else {
            EXPECT_FALSE(converted.error().message.empty());
        }
    }
}

// The kernel refuses nesting deeper than 256 when the model is finished.
TEST(SkpConversion, NestingDeeperThanTheKernelAllowsIsRefused) {
    for (std::int64_t depth : {256, 257}) {
        SCOPED_TRACE(depth);
        openskp::ParsedModel parsed;
        // Builds a chain in which each definition places the one before it, and definition 1 is a
        // plain square. The root places the last, so depth 256 gives 256 nested levels and 257
        // goes one past the limit.
        for (std::int64_t id = 1; id <= depth; ++id) {
            parsed.definitions[id] = SquareDefinition(id, "Level " + std::to_string(id));
            if (id > 1) parsed.definitions[id].instances.push_back(Instance("Inner", id - 1));
        }
        parsed.root.instances.push_back(Instance("Outer", depth));
        auto converted = ConvertSkpModel(parsed);
        if (depth == 256) {
            ASSERT_TRUE(converted.has_value()) << converted.error().message;
            EXPECT_EQ(fixtures::ValidationError(converted->model), "");
            EXPECT_EQ(converted->model.GetDefinitions().size(), 256u);
            EXPECT_EQ(CountsOf(converted->model.GetEntities()), (Counts{0, 0, 0, 0, 1}));
        } else {
            ASSERT_FALSE(converted.has_value());
            EXPECT_EQ(converted.error().kind, 4);
        }
    }
}

// Covers absent, recognised and unrecognised texts, and shows that letter case does not matter for
// METERS and foot.
TEST(SkpConversion, UnitTextsChooseTheDisplayUnit) {
    struct Case {
        std::optional<std::string> text;
        std::uint32_t unit;
    };
    // Metres is not recognised and gives 0, like an absent text. Kilometers shares code 4 with
    // METERS, while Millimeters and Centimeters end in the same letters but have codes of their
    // own, so a match on part of the text has to try those two first.
    const Case cases[] = {{std::nullopt, 0}, {"Inches", 0},  {"Millimeters", 2}, {"Centimeters", 3},
                          {"Kilometers", 4}, {"Metres", 0},  {"Feet", 1},        {"foot", 1},
                          {"Yards", 5},      {"METERS", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>"));
        openskp::ParsedModel parsed;
        parsed.units = c.text;
        // The bounds read below need some geometry to exist. The square's side of 10 in must
        // measure 0.254 m under every unit.
        AddSquare(parsed.root, 1, 0, 0, 10);
        const project::SkpImportResult result = Convert(parsed);
        EXPECT_EQ(result.model.GetLengthUnit(), c.unit);
        // The unit never scales geometry.
        EXPECT_DOUBLE_EQ(result.model.GetEntities().GetBounds()->max.x, 10 * 0.0254);
    }
}

// Colour bytes are divided by 255. A finite opacity is clamped to the range 0 to 1, and one that
// is not finite counts as 1. The infinite case shows the difference: clamping minus infinity would
// give alpha 0, but the alpha byte 51 remains as 51 / 255 = 0.2.
TEST(SkpConversion, MaterialColoursAndOpacity) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> color;
        double opacity;
        model::Color expected;
    };
    const Case cases[] = {
        {"half", {255, 128, 0, 255}, 0.5, {1.0f, 128 / 255.0f, 0.0f, 0.5f}},
        {"above one", {0, 0, 255, 255}, 2.0, {0, 0, 1, 1}},
        {"below zero", {0, 0, 255, 255}, -1.0, {0, 0, 1, 0}},
        {"NaN", {0, 0, 255, 255}, kNaN, {0, 0, 1, 1}},
        {"infinite", {0, 0, 255, 51}, -std::numeric_limits<double>::infinity(), {0, 0, 1, 0.2f}},
        {"alpha byte", {10, 20, 30, 51}, 1.0, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openskp::ParsedModel parsed;
        parsed.materials.push_back({});
        parsed.materials.back().name = c.name;
        parsed.materials.back().color = c.color;
        parsed.materials.back().opacity = c.opacity;
        const project::SkpImportResult result = Convert(parsed);
        ASSERT_EQ(result.model.GetMaterials().size(), 1u);
        const model::Color color = result.model.GetMaterials().front().GetColor();
        EXPECT_FLOAT_EQ(color.red, c.expected.red);
        EXPECT_FLOAT_EQ(color.green, c.expected.green);
        EXPECT_FLOAT_EQ(color.blue, c.expected.blue);
        EXPECT_FLOAT_EQ(color.alpha, c.expected.alpha);
    }
}

// Two materials of one name (ids 20 and 40): the parsed model keeps one entry
// whose id index maps both ids; faces painted with either id find it.
TEST(SkpConversion, EveryMappedMaterialIdFindsItsMaterial) {
    openskp::ParsedModel parsed;
    parsed.materials.push_back({});
    parsed.materials.back().name = "Wood";
    parsed.materials.back().id = 20;
    // The material itself carries id 20, and id 40 appears nowhere but in this index. A lookup by
    // the material's own id would leave the second square's face without its material.
    parsed.material_index_by_id = {{20, 0}, {40, 0}};
    AddSquare(parsed.root, 1, 0, 0, 10, 0, 20);
    AddSquare(parsed.root, 11, 20, 0, 10, 0, 40);
    const project::SkpImportResult result = Convert(parsed);
    ASSERT_EQ(result.model.GetMaterials().size(), 1u);
    const model::Material wood = result.model.GetMaterials().front();
    for (const model::Face& face : result.model.GetEntities().GetFaces()) EXPECT_EQ(face.GetMaterial(), wood);
    EXPECT_EQ(CountsOf(result.model.GetEntities()), (Counts{8, 8, 2, 2, 0}));
}

// The camera comes from the first scene that makes a storable view; the ones
// before it are skipped.
TEST(SkpConversion, TheFirstUsableSceneGivesTheCamera) {
    // The defaults give a perspective view of 35 degrees, so a case spells out just the values it
    // needs to spoil. The orthographic height has no bearing unless the orthographic flag is set.
    const auto scene = [](openskp::Triple eye, openskp::Triple target, openskp::Triple up, double fov = 35.0,
                          bool orthographic = false, double height = 0.0) {
        openskp::ParsedScene s;
        s.eye = eye;
        s.target = target;
        s.up = up;
        s.field_of_view = fov;
        s.orthographic = orthographic;
        s.orthographic_height = height;
        return s;
    };
    // The up vector is neither of unit length nor at right angles to the view. Such a scene is
    // still usable, and the vector must come through unchanged.
    const openskp::ParsedScene good = scene({0, -100, 50}, {0, 0, 0}, {0, 0, 2});
    openskp::ParsedScene no_up = good;
    // The scene builder takes a plain triple for up and cannot leave it out, so the absent value
    // is made here from a copy of the good scene.
    no_up.up.reset();
    struct Case {
        const char* name;
        openskp::ParsedScene skipped;
    };
    const Case cases[] = {
        {"up parallel to the view", scene({0, 0, 100}, {0, 0, 0}, {0, 0, 1})},
        {"field of view 0", scene({0, -100, 0}, {0, 0, 0}, {0, 0, 1}, 0.0)},
        {"field of view 180", scene({0, -100, 0}, {0, 0, 0}, {0, 0, 1}, 180.0)},
        {"field of view NaN", scene({0, -100, 0}, {0, 0, 0}, {0, 0, 1}, kNaN)},
        {"orthographic height 0", scene({0, -100, 0}, {0, 0, 0}, {0, 0, 1}, 35.0, true, 0.0)},
        {"eye on target", scene({1, 1, 1}, {1, 1, 1}, {0, 0, 1})},
        {"zero up", scene({0, -100, 0}, {0, 0, 0}, {0, 0, 0})},
        {"non-finite eye", scene({kNaN, -100, 0}, {0, 0, 0}, {0, 0, 1})},
        {"no up", no_up},
        // 1e-9 in apart: a real view, but too short for a project file to keep.
        {"too small to save", scene({0, -1e-9, 0}, {0, 0, 0}, {0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openskp::ParsedModel parsed;
        // The third scene is there to be passed over. Its eye at (5, 5, 5) would show up in the
        // checks below if the last scene were taken instead of the first usable one.
        parsed.scenes = {c.skipped, good, scene({5, 5, 5}, {0, 0, 0}, {0, 0, 1})};
        const project::SkpImportResult result = Convert(parsed);
        ASSERT_TRUE(result.camera.has_value());
        EXPECT_EQ(result.camera->eye, (cgmath::Point3<double>{0, -100 * 0.0254, 50 * 0.0254}));
        EXPECT_EQ(result.camera->target, (cgmath::Point3<double>{0, 0, 0}));
        EXPECT_EQ(result.camera->up, (cgmath::Point3<double>{0, 0, 2}));  // a direction: not scaled
        EXPECT_TRUE(result.camera->perspective);
        EXPECT_EQ(result.camera->field_of_view, 35.0);
        EXPECT_EQ(result.camera->orthographic_height, 0.0);
    }
    openskp::ParsedModel orthographic;
    orthographic.scenes = {scene({0, -100, 0}, {0, 0, 0}, {0, 0, 1}, 30.0, true, 200.0)};
    const project::SkpImportResult ortho = Convert(orthographic);
    ASSERT_TRUE(ortho.camera.has_value());
    EXPECT_FALSE(ortho.camera->perspective);
    // The orthographic height is a length and is converted like a position, so 200 in becomes 5.08
    // m.
    EXPECT_DOUBLE_EQ(ortho.camera->orthographic_height, 200 * 0.0254);

    openskp::ParsedModel unusable;
    unusable.scenes = {scene({0, 0, 100}, {0, 0, 0}, {0, 0, 1}), scene({0, -100, 0}, {0, 0, 0}, {0, 0, 1}, 180.0)};
    // Having no usable scene is not an error: the conversion still succeeds and the camera stays
    // empty.
    EXPECT_FALSE(Convert(unusable).camera.has_value());
}

// Codes 0 to 3 become the code plus 2, which gives the kinds 2 to 5 seen in the refusals above.
// The other codes tried, 4, 5 and -1, all become kind 1.
TEST(SkpConversion, ModelErrorCodesBecomeImportKinds) {
    const std::pair<int, int> cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 1}, {5, 1}, {-1, 1}};
    for (const auto& [code, kind] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(project::SkpImportKindOfModelError(code), kind);
    }
}

// Names may hold arbitrary bytes. Well-formed text stays as it is, a surrogate pair written as two
// three-byte sequences is joined into one character, and whatever else is malformed turns into
// replacement characters.
TEST(SkpNames, BecomeWellFormedUtf8) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // These three bytes are U+FFFD in UTF-8. How many appear matters: a lone surrogate or a
    // sequence cut short gives one for all its bytes, while C0 AF gives two and F4 90 80 80 gives
    // four, because no well-formed character begins that way.
    const std::string fffd = "\xEF\xBF\xBD";
    // The surrogate pair is D83D and DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is F0
    // 9F 98 80. In these literals a hex escape swallows every hex digit after it, so text placed
    // straight after one must not begin with 0 to 9 or a to f.
    const Case cases[] = {
        {"ascii", "Door", "Door"},
        {"valid", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"surrogate pair", "a\xED\xA0\xBD\xED\xB8\x80z", "a\xF0\x9F\x98\x80z"},
        {"lone high surrogate", "a\xED\xA0\xBDz", "a" + fffd + "z"},
        {"lone low surrogate", "\xED\xB8\x80", fffd},
        {"reversed pair", "\xED\xB8\x80\xED\xA0\xBD", fffd + fffd},
        {"stray continuation", "a\x80z", "a" + fffd + "z"},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"cut off", "ab\xE2\x82", "ab" + fffd},
        {"cut off before ascii", "\xE2\x82z", fffd + "z"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"latin-1", "Caf\xE9", "Caf" + fffd},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(project::ToWellFormedUtf8(c.text), c.expected);
    }
}

}  // namespace
