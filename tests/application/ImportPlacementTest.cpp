// Importing a SketchUp file into the open document: the background task that wraps
// the file into one component, the job slot and what it drops, and the session's
// import from File > Import SketchUp to the click that places it as one undo step.
// Opening a .skp file as a document and saving it as a project are here too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

#include "SessionTestSupport.h"
#include "SkpTestWriter.h"
#include "StatusTextTool.h"
#include "application/ImportPlacement.h"
#include "document/DocumentError.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "tools/PasteTool.h"
#include "viewport/View.h"

namespace {

using application::InputEvent;
using application::InputEventKind;
using application::InputKey;
using document::DocumentError;
using sessiontest::SessionFixture;
namespace skp = skp_test;

// These have to match the ids under which the session registers its tools. An import is placed
// with the paste tool, and the session goes back to the select tool once it is placed or dropped.
constexpr tools::ToolId kSelect{3};
constexpr tools::ToolId kPaste{15};
// Metres in an inch. The test files are written in inches while the model works in metres, so
// expected positions are multiplied by this: 50 inches are 1.27 m.
constexpr double kInch = 0.0254;

// A fresh folder for one test, removed afterwards.
struct Folder {
    // The process id and the test name keep parallel runs apart. The name comes from the running
    // test, so a Folder can only be made inside a test body, and only one per test: a second would
    // have the same path and wipe the first one's files.
    Folder() {
        path = std::filesystem::temp_directory_path() /
               ("zeltrav-import-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path Write(const std::string& name, const skp::Bytes& bytes) const {
        // Binary mode keeps the bytes as they are. The stream closes when the function returns, so
        // the caller gets the path of a fully written file.
        std::ofstream out(path / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path / name;
    }
    std::filesystem::path path;
};

// Four vertices first_id.., edges first_id + 10.., face first_id + 20: the square
// (x, y) .. (x + size, y + size) at height z, in inches.
std::vector<skp::Bytes> Square(std::uint64_t first_id, double x, double y, double size, double z) {
    // The corners run counter-clockwise seen from above, which agrees with the face normal (0, 0,
    // 1) given below.
    const skp::Point corners[4] = {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}};
    std::vector<skp::Bytes> records;
    std::vector<skp::LoopUse> loop;
    for (std::uint64_t i = 0; i < 4; ++i) records.push_back(skp::Vertex(first_id + i, corners[i]));
    for (std::uint64_t i = 0; i < 4; ++i) {
        // The modulo closes the ring. With first_id 1 the edges are 11 to 14, and edge 14 joins
        // vertex 4 back to vertex 1.
        records.push_back(skp::Edge(first_id + 10 + i, first_id + i, first_id + (i + 1) % 4));
        loop.push_back({first_id + 10 + i, false});
    }
    // The face comes last, after the vertices and edges whose ids it depends on.
    records.push_back(skp::Face(first_id + 20, {loop}, {0, 0, 1}));
    return records;
}

// The definition and its placement both carry this value, so the two must stay the same.
constexpr const char* kHouseGuid = "00112233445566778899AABBCCDDEEFF";

// A 100-inch floor at the root and one placement, at (20, 20, 0), of the file's
// definition "house": a 40-inch square at height 10. Bounds (0, 0, 0) .. (100,
// 100, 10) inches.
skp::Bytes HouseFile() {
    std::vector<skp::Bytes> root = Square(1, 0, 0, 100, 0);
    skp::PlacementSpec placement;
    // Must equal the id given to the definition below, which is what the placement puts into the
    // root.
    placement.definition_id = 500;
    placement.guid_hex = kHouseGuid;
    placement.name = "house#1";
    // Moves the 40-inch square to 20 .. 60 in x and y, inside the floor's outline, so it adds only
    // its height of 10 to the file's bounds.
    placement.transform = skp::Translation(20, 20, 0);
    root.push_back(skp::Placement(placement));
    // Both squares use the ids 1 to 21. They sit in separate containers, and the tests below find
    // both of them again.
    return skp::SkpFile({{"model.dat", skp::ModelData({skp::Definition(500, kHouseGuid, "house", Square(1, 0, 0, 40, 10)),
                                                       skp::Container("F601", root)})}});
}

// Nothing at the root.
skp::Bytes EmptyFile() { return skp::SkpFile({{"model.dat", skp::ModelData({skp::Container("F601", {})})}}); }

// A placement of a definition that holds two loose vertices: bounds, but no edge.
skp::Bytes PointsFile() {
    skp::PlacementSpec placement;
    placement.definition_id = 500;
    placement.guid_hex = kHouseGuid;
    placement.name = "points";
    placement.transform = skp::Translation(0, 0, 0);
    // The two vertices span one inch each way, so this file has usable bounds and gets past the
    // check that refuses the empty file. It is turned down for having nothing to draw, which is a
    // different message.
    return skp::SkpFile({{"model.dat", skp::ModelData({skp::Definition(500, kHouseGuid, "points",
                                                                       {skp::Vertex(1, {0, 0, 0}), skp::Vertex(2, {1, 1, 1})}),
                                                       skp::Container("F601", {skp::Placement(placement)})})}});
}

// Runs frames until the running import and load have been taken.
void Finish(application::DocumentSession& session) {
    // The work is done in the background, but its result is only taken up inside Update, so frames
    // have to keep running. The limit of 2000 frames, with 2 ms of sleep in each, makes a stuck
    // import fail after some four seconds instead of hanging the test.
    for (int frame = 0; frame < 2000 && (session.IsImporting() || session.IsLoading()); ++frame) {
        session.Update({800, 600}, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_FALSE(session.IsImporting());
    ASSERT_FALSE(session.IsLoading());
}

// Uses the same window size and scale as the frames in Finish, so pointer positions and the drawn
// view agree.
void Send(application::DocumentSession& session, InputEvent event) { session.HandleInput(event, {}, {800, 600}, 1.0f); }

void Click(application::DocumentSession& session, float x, float y) {
    InputEvent event;
    event.kind = InputEventKind::kPointerMove;
    // The move goes first so that the tool already follows the pointer at this place when the
    // button goes down. The same event is then reused, so press and release happen at one position
    // and cannot be taken for a drag.
    event.position = {x, y};
    Send(session, event);
    event.button = application::InputButton::kLeft;
    event.kind = InputEventKind::kButtonDown;
    Send(session, event);
    event.kind = InputEventKind::kButtonUp;
    Send(session, event);
}

void Escape(application::DocumentSession& session) {
    InputEvent event;
    event.kind = InputEventKind::kKeyDown;
    event.key = InputKey::kEscape;
    Send(session, event);
}

std::size_t InstanceCount(application::DocumentSession& session) {
    // Counts the root's instances only. An imported house counts as one, although its wrapper
    // holds a further instance.
    return session.GetModel().GetEntities().GetComponentInstances().size();
}

// The single placement in HouseFile causes this note. An import puts the file's name in front of
// it; opening a file as a document, tested at the end, does not.
const std::string kHouseNote = "house.skp: 1 placement(s) could not be classified as components or groups; "
                               "imported as components.";

// ---- The task -----------------------------------------------------------------

TEST(ImportComponentName, TheStemMadeUnique) {
    struct Case {
        std::filesystem::path path;
        std::vector<std::string> names;
        std::string expected;
    };
    // The plain name is used when it is free, otherwise the first free number from 2 up: "house"
    // and "house (2)" taken gives "house (3)", while "house (2)" alone leaves "house" free. Case
    // counts, so "House" does not block "house". A path ending in a slash has no stem and gets the
    // fallback name, which is numbered in the same way. Bytes beyond ASCII pass through unchanged.
    const Case cases[] = {
        {"models/house.skp", {}, "house"},
        {"models/house.skp", {"house", "house (2)"}, "house (3)"},
        {"models/house.skp", {"house (2)"}, "house"},
        {"models/house.skp", {"House"}, "house"},
        {"models/", {}, "Imported Component"},
        {"models/", {"Imported Component"}, "Imported Component (2)"},
        {"models/caf\xC3\xA9.skp", {}, "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(application::ImportComponentName(c.path, c.names), c.expected);
    }
}

// The file's own "house" counts as taken: with "house (2)" in the document the
// wrapper becomes "house (3)", grabbed at the bottom centre of the file's bounds.
TEST(RunImportJob, WrapsTheFileIntoOneNamedComponent) {
    Folder folder;
    const std::filesystem::path path = folder.Write("house.skp", HouseFile());
    // Called directly, so it runs on this thread without a session. The list holds the names
    // already used in the document that will receive the import.
    application::ImportResult result = application::RunImportJob(path, {"house (2)"});
    ASSERT_TRUE(result.has_value()) << result.error();
    // The middle of 0 .. 100 inches is 50 in x and y, and z is the lowest point of the bounds, not
    // their middle.
    EXPECT_EQ(result->anchor, (cgmath::Point3<double>{50 * kInch, 50 * kInch, 0}));
    EXPECT_EQ(result->notes, std::vector<std::string>{kHouseNote});

    // Pasted into an empty model, the snapshot brings the wrapper and the file's definition.
    auto target = model::ModelBuilder().Finish();
    ASSERT_TRUE(target.has_value());
    auto operation = target->BeginOperation("Paste");
    ASSERT_TRUE(operation.has_value());
    auto pasted = target->GetEntities().PasteEntities(*operation, result->snapshot, cgmath::Affine3<double>::Identity());
    ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
    ASSERT_TRUE(operation->Commit().has_value());
    const auto instances = target->GetEntities().GetComponentInstances();
    ASSERT_EQ(instances.size(), 1u);
    const model::ComponentDefinition wrapper = instances[0].GetDefinition();
    EXPECT_EQ(wrapper.GetName(), "house (3)");
    // Only the floor's face and four edges lie directly in the wrapper. The 40-inch square stays
    // behind the nested instance, in its own definition.
    EXPECT_EQ(wrapper.GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(wrapper.GetEntities().GetEdges().size(), 4u);
    EXPECT_EQ(wrapper.GetEntities().GetComponentInstances().size(), 1u);
    // The wrapper and the file's "house"; pasting makes no further copies.
    EXPECT_EQ(target->GetDefinitions().size(), 2u);
    EXPECT_EQ(fixtures::ValidationError(*target), "");
}

TEST(RunImportJob, Refusals) {
    Folder folder;
    folder.Write("empty.skp", EmptyFile());
    folder.Write("points.skp", PointsFile());
    folder.Write("bad.skp", skp::Text("not a model"));
    struct Case {
        std::string file;
        std::string error;
    };
    // Three different stages refuse: bounds that cannot be used, bounds without anything to draw,
    // and a file that cannot be parsed at all. Only the parse failure names the path.
    const Case cases[] = {
        {"empty.skp", "The file contains no drawable geometry with usable bounds"},
        {"points.skp", "The file contains no drawable geometry"},
        {"bad.skp", "failed to parse '" + (folder.path / "bad.skp").string() +
                        "': Not a valid SketchUp file (bad header magic)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        application::ImportResult result = application::RunImportJob(folder.path / c.file, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
}

// ---- The job slot --------------------------------------------------------------

TEST(ImportPlacement, OneImportAtATimeAndShutdownWaits) {
    application::ImportPlacement placement;
    std::promise<void> release;
    // Holds the task back until the test lets it go, so the checks in between are certain to meet
    // a running job, however fast the machine is.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(placement
                    .StartJob("slow.skp",
                              [released, &ran]() -> application::ImportResult {
                                  released.wait();
                                  // Keeps the task busy for a while after its release, so that
                                  // Reset meets it unfinished. A Reset that did not wait would
                                  // return with ran still false.
                                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                  ran = true;
                                  return std::unexpected(std::string("slow done"));
                              })
                    .has_value());
    EXPECT_TRUE(placement.IsEngaged());
    EXPECT_EQ(placement.GetPath(), std::filesystem::path("slow.skp"));
    auto model = model::ModelBuilder().Finish();
    ASSERT_TRUE(model.has_value());
    auto root = model::InstancePath::Root(*model);
    ASSERT_TRUE(root.has_value());
    // A second start is refused with an error, not queued behind the first.
    EXPECT_EQ(placement.Begin("second.skp", *model, *root),
              std::unexpected(DocumentError{5, "A load is already in progress"}));
    // Poll must not block: the task is waiting for a release that only comes on the next line, so
    // a waiting poll would never return.
    EXPECT_FALSE(placement.Poll(&*model, &*root).has_value());  // still running
    release.set_value();
    placement.Reset();  // waits for the task and drops its result
    EXPECT_TRUE(ran);
    EXPECT_FALSE(placement.IsEngaged());
    EXPECT_TRUE(placement.GetPath().empty());
}

// A result survives the poll only for the document and context it was started in,
// and only when nobody cancelled it.
TEST(ImportPlacement, PollDropsResultsThatNoLongerFit) {
    auto model = model::ModelBuilder().Finish();
    auto other = model::ModelBuilder().Finish();
    ASSERT_TRUE(model.has_value() && other.has_value());
    auto root = model::InstancePath::Root(*model);
    auto other_root = model::InstancePath::Root(*other);
    ASSERT_TRUE(root.has_value() && other_root.has_value());
    struct Case {
        const char* name;
        bool cancel;
        const model::Model* model;
        const model::InstancePath* path;
        bool kept;
    };
    // The model and the path are compared separately: "another context" keeps the right model and
    // fails on the path alone. With no document there is nothing the result could fit.
    const Case cases[] = {
        {"same document", false, &*model, &*root, true},
        {"cancelled", true, &*model, &*root, false},
        {"another document", false, &*other, &*other_root, false},
        {"another context", false, &*model, &*other_root, false},
        {"no document", false, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application::ImportPlacement placement;
        // The file does not exist, so the job ends quickly with an error. That is enough here,
        // because an error result is kept or dropped by the same rule as a successful one.
        ASSERT_TRUE(placement.Begin("missing.skp", *model, *root).has_value());
        if (c.cancel) placement.RequestCancel();
        std::optional<application::ImportResult> result;
        for (int i = 0; i < 2000 && placement.IsEngaged(); ++i) {
            // An empty return means either "still running" or "dropped". Only IsEngaged tells them
            // apart, so the loop goes by the slot and keeps what the last poll returned.
            result = placement.Poll(c.model, c.path);
            if (placement.IsEngaged()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(placement.IsEngaged());
        ASSERT_EQ(result.has_value(), c.kept);
        if (result) {
            // The first 28 characters are exactly this text; the reason that follows is left out
            // of the comparison.
            EXPECT_EQ(result->error().substr(0, 28), "failed to read 'missing.skp'");
        }
    }
}

TEST(ImportPlacement, StartPlacementRefusals) {
    application::ImportPlacement placement;
    viewport::View view;
    tools::ToolContext context;
    context.view = &view;
    tools::Tools tools;
    // A failed job goes through the same call as a good one and comes back with the user-facing
    // prefix in front of its reason.
    EXPECT_EQ(placement.StartPlacement(std::unexpected(std::string("failed to read 'x'")), tools, context, {0, 0}),
              std::unexpected(std::string("Could not import the SketchUp model: failed to read 'x'")));

    Folder folder;
    application::ImportResult value = application::RunImportJob(folder.Write("house.skp", HouseFile()), {});
    ASSERT_TRUE(value.has_value()) << value.error();
    tools::ToolInfo info;
    // The right id with the wrong kind of tool: placement has to check the tool itself, since
    // finding something under this id is not enough.
    info.id = kPaste;
    info.name = "Not Paste";
    ASSERT_TRUE(tools.Register(info, std::make_unique<apptest::StatusTextTool>()).has_value());
    EXPECT_EQ(placement.StartPlacement(std::move(value), tools, context, {0, 0}),
              std::unexpected(std::string("Paste is not the registered placement tool")));
    // This file does carry a note, but a refused placement must not leave it behind for a later
    // commit.
    EXPECT_TRUE(placement.GetNotes().empty());
}

// ---- The session ----------------------------------------------------------------

// File > Import SketchUp: the file follows the pointer until the click that places
// it as one undo step; the notes reach the document at that commit.
TEST_F(SessionFixture, ImportFollowsThePointerUntilTheClickPlacesIt) {
    Folder folder;
    const std::filesystem::path path = folder.Write("house.skp", HouseFile());
    // Success only means that the job has started; whether the file can be used shows in a later
    // frame.
    ASSERT_TRUE(session.BeginImport(path).has_value());
    EXPECT_TRUE(session.IsImporting());
    EXPECT_EQ(session.LoadingPath(), path);
    EXPECT_EQ(session.BeginImport(path), std::unexpected(DocumentError{5, "A load is already in progress"}));
    Finish(session);
    EXPECT_EQ(session.ErrorCount(), 0u);
    // The frame that took the result has also switched to the paste tool, without any input.
    ASSERT_EQ(session.GetTools().BaseToolId(), kPaste);
    EXPECT_EQ(session.GetTools().ActiveTool()->StatusText(), application::kImportPlacementHint);
    // The notes wait apart from the document's own until the click, because the import can still
    // be given up.
    EXPECT_EQ(session.PendingImportNotes(), std::vector<std::string>{kHouseNote});
    EXPECT_TRUE(session.ImportNotes().empty());
    EXPECT_FALSE(session.GetModel().CanUndo());  // "Prepare import" stayed in the file's own model

    // The dashed preview of the file's eight edges follows the pointer.
    const auto preview_at = [&](float x, float y) {
        InputEvent move;
        move.kind = InputEventKind::kPointerMove;
        move.position = {x, y};
        Send(session, move);
        std::vector<cgmath::Point3<double>> points;
        for (const drawing::OverlayPrimitive& primitive : session.BuildFrame().overlay) {
            const auto* world = std::get_if<drawing::WorldPrimitive>(&primitive);
            // The last dashed primitive is kept. Guides are dashed too, but the tool draws after
            // them, so its preview wins.
            if (world && world->line_pattern == drawing::kDashed) points = world->points;
        }
        return points;
    };
    const std::vector<cgmath::Point3<double>> left = preview_at(300, 300);
    const std::vector<cgmath::Point3<double>> right = preview_at(500, 300);
    // Two points for each of the eight edges: four of the floor and four of the nested square,
    // which the preview therefore includes.
    ASSERT_EQ(left.size(), 16u);
    ASSERT_EQ(right.size(), 16u);
    // Moving the pointer 200 pixels to the right must carry the first preview point along +x by
    // more than 0.1 m.
    EXPECT_GT(right[0].x - left[0].x, 0.1);
    EXPECT_EQ(InstanceCount(session), 0u);  // nothing placed before the click

    Click(session, 400, 300);
    ASSERT_EQ(InstanceCount(session), 1u);
    EXPECT_EQ(session.GetModel().GetUndoName(), "Import SketchUp");
    // Placing is a single shot: the click also ends the paste tool, so a second click would not
    // place another copy.
    EXPECT_EQ(session.GetTools().BaseToolId(), kSelect);
    EXPECT_EQ(session.ImportNotes(), std::vector<std::string>{kHouseNote});
    EXPECT_TRUE(session.PendingImportNotes().empty());
    const model::ComponentInstance placed = session.GetModel().GetEntities().GetComponentInstances().front();
    // The bottom centre of the file's bounds lands on the clicked point.
    const application::InputReport report = session.LastInputReport();
    ASSERT_TRUE(report.has_point);
    // The wrapper keeps the file's own coordinates, so the anchor can be sent through the placed
    // transformation as it stands in the file.
    const cgmath::Point3<double> grab = placed.GetTransformation().TransformPoint({50 * kInch, 50 * kInch, 0});
    EXPECT_NEAR(grab.x, report.model_point.x, 1e-9);
    EXPECT_NEAR(grab.y, report.model_point.y, 1e-9);
    EXPECT_NEAR(grab.z, report.model_point.z, 1e-9);
    // The file's own "house" took the file's name: the wrapper is "house (2)".
    EXPECT_EQ(placed.GetDefinition().GetName(), "house (2)");
    EXPECT_EQ(placed.GetDefinition().GetEntities().GetFaces().size(), 1u);
    ASSERT_EQ(placed.GetDefinition().GetEntities().GetComponentInstances().size(), 1u);
    EXPECT_EQ(placed.GetDefinition().GetEntities().GetComponentInstances()[0].GetDefinition().GetName(), "house");
    EXPECT_EQ(session.GetModel().GetDefinitions().size(), 2u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");

    // Saved as a project and opened again, the placed import is all there.
    ASSERT_TRUE(session.Save(folder.path / "placed").has_value());
    sessiontest::FakePresenter other_presenter;
    // A separate session shares nothing with the first, so whatever it shows must have come from
    // the saved file. Its presenter is declared before it and so outlives it.
    application::DocumentSession other(&other_presenter);
    other.Update({800, 600}, 1.0f);
    ASSERT_TRUE(other.Initialize().has_value());
    ASSERT_TRUE(other.BeginOpen(folder.path / "placed.zelt").has_value());
    Finish(other);
    EXPECT_EQ(other.ErrorCount(), 0u);
    ASSERT_EQ(InstanceCount(other), 1u);
    EXPECT_EQ(other.GetModel().GetDefinitions().size(), 2u);
    EXPECT_EQ(fixtures::ValidationError(other.GetModel()), "");

    // One undo step takes the whole import away.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_EQ(InstanceCount(session), 0u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

// A 40-inch square at height 740 inches (a model 18.8 m up) and one at -14.6
// inches (0.37 m down), imported over empty ground: the free point lay on the
// plane through the anchor's own height, so the first floated and the second
// sank. The bottom centre now lands on the ground under the pointer.
TEST_F(SessionFixture, AnImportOverEmptyGroundStandsOnTheGround) {
    Folder folder;
    for (const double height : {740.0, -14.6}) {
        SCOPED_TRACE(height);
        // The square is the whole file, so its anchor is (20, 20, height) in inches: its only
        // height is also its lowest.
        const std::filesystem::path path = folder.Write("raised.skp", skp::SkpFile({{"model.dat",
            skp::ModelData({skp::Container("F601", Square(1, 0, 0, 40, height))})}}));
        ASSERT_TRUE(session.BeginImport(path).has_value());
        Finish(session);
        ASSERT_EQ(session.GetTools().BaseToolId(), kPaste);
        Click(session, 420, 330);
        // Both passes use one session, so the second finds the first import still there. The
        // newest instance is the last in the list.
        const std::vector<model::ComponentInstance> placed = session.GetModel().GetEntities().GetComponentInstances();
        ASSERT_FALSE(placed.empty());
        const application::InputReport report = session.LastInputReport();
        ASSERT_TRUE(report.has_point);
        // The point is on the ground in the second pass as well: the square placed first is flat
        // and lies at z = 0, so picking it would give the same height.
        EXPECT_NEAR(report.model_point.z, 0.0, 1e-9);
        // Where the file's bottom centre ended up. For the first height the placement has to bring
        // it down by 740 · 0.0254 = 18.796 m.
        const cgmath::Point3<double> bottom_centre =
            placed.back().GetTransformation().TransformPoint({20 * kInch, 20 * kInch, height * kInch});
        EXPECT_NEAR(bottom_centre.x, report.model_point.x, 1e-9);
        EXPECT_NEAR(bottom_centre.y, report.model_point.y, 1e-9);
        EXPECT_NEAR(bottom_centre.z, 0.0, 1e-9);
    }
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, EscapeDuringPlacementDropsTheNotes) {
    Folder folder;
    // The import is run up to the moment where it follows the pointer, so Escape meets the
    // placement and not the background job.
    ASSERT_TRUE(session.BeginImport(folder.Write("house.skp", HouseFile())).has_value());
    Finish(session);
    ASSERT_EQ(session.GetTools().BaseToolId(), kPaste);
    Escape(session);
    EXPECT_EQ(session.GetTools().BaseToolId(), kSelect);
    EXPECT_TRUE(session.PendingImportNotes().empty());
    EXPECT_TRUE(session.ImportNotes().empty());
    EXPECT_EQ(InstanceCount(session), 0u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

// Escape while the file is read, opening a group, or opening another document:
// nothing is placed and nothing is said.
TEST_F(SessionFixture, ImportsThatNoLongerFitVanishQuietly) {
    Folder folder;
    const std::filesystem::path house = folder.Write("house.skp", HouseFile());
    // Made before the save, so the saved file holds the group too and the count of one also holds
    // after that file is opened.
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    ASSERT_TRUE(session.Save(folder.path / "saved").has_value());
    struct Case {
        const char* name;
        std::function<void()> interfere;
        std::size_t groups_after;
    };
    // The cases share one session and run in this order. Opening the other document comes last
    // because it replaces the document that the group belongs to.
    const Case cases[] = {
        {"escape", [&] { Escape(session); }, 1},
        {"open a group", [&] { sessiontest::Open(session, group); }, 1},
        {"open another document",
         [&] { ASSERT_TRUE(session.BeginOpen(folder.path / "saved.zelt").has_value()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session.BeginImport(house).has_value());
        // Happens before the next frame, so even a job that has already finished has not been
        // taken up yet.
        c.interfere();
        // Waits for a document load as well, which the last case needs before its groups can be
        // counted.
        Finish(session);
        EXPECT_EQ(session.ErrorCount(), 0u);
        EXPECT_NE(session.GetTools().BaseToolId(), kPaste);
        EXPECT_TRUE(session.PendingImportNotes().empty());
        // The second case leaves the session inside the group. Going back out gives the next case
        // the root context to start from.
        session.LeaveContext();
        EXPECT_EQ(InstanceCount(session), 0u);
        EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), c.groups_after);
        EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
    }
}

TEST_F(SessionFixture, ImportFailuresAreReported) {
    Folder folder;
    folder.Write("empty.skp", EmptyFile());
    folder.Write("points.skp", PointsFile());
    const std::string prefix = "Could not import the SketchUp model: ";
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {"empty.skp", prefix + "The file contains no drawable geometry with usable bounds"},
        {"points.skp", prefix + "The file contains no drawable geometry"},
        {"missing.skp",
         prefix + "failed to read '" + (folder.path / "missing.skp").string() + "': filesystem error: File not found"},
    };
    std::uint64_t errors = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Even a missing file is accepted here, because reading happens in the job; the failure
        // arrives with a later frame.
        ASSERT_TRUE(session.BeginImport(folder.path / c.file).has_value());
        Finish(session);
        // One more error for each case, so a failure reported twice would be noticed as well as
        // one that is lost.
        EXPECT_EQ(session.ErrorCount(), ++errors);
        // Compares only the beginning, since the message may go on after the expected text.
        EXPECT_EQ(session.LastError().substr(0, c.error.size()), c.error);
        EXPECT_EQ(session.GetTools().BaseToolId(), kSelect);
        EXPECT_EQ(InstanceCount(session), 0u);
    }
}

// A finished import that finds the document not editable (here: a document task
// is running) is said, not lost.
TEST_F(SessionFixture, AnImportArrivingWhileNotEditableIsReported) {
    Folder folder;
    ASSERT_TRUE(session.BeginImport(folder.Write("house.skp", HouseFile())).has_value());
    ASSERT_TRUE(session.RunTask([&](document::DocumentTask&) -> std::expected<void, DocumentError> {
                           // The frames run inside the document task, so the import is certain to
                           // arrive while the document is held by it. Run after the task, the same
                           // frames would simply start the placement.
                           Finish(session);
                           return {};
                       })
                    .has_value());
    // The task itself succeeds, so this one error can only come from the import.
    EXPECT_EQ(session.ErrorCount(), 1u);
    EXPECT_EQ(session.LastError(), "Could not import the SketchUp model: Document is unavailable");
    EXPECT_NE(session.GetTools().BaseToolId(), kPaste);
    EXPECT_EQ(InstanceCount(session), 0u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, ShutdownDuringAnImportPlacesNothing) {
    Folder folder;
    ASSERT_TRUE(session.BeginImport(folder.Write("house.skp", HouseFile())).has_value());
    // No frame has run since the start, so the result has not been taken up when the session goes
    // down.
    session.Shutdown();
    EXPECT_FALSE(session.IsImporting());
    EXPECT_EQ(session.ErrorCount(), 0u);
    // The refusal names the closed session and not a load in progress, so the import no longer
    // occupies its slot.
    EXPECT_EQ(session.BeginImport(folder.path / "house.skp"),
              std::unexpected(DocumentError{1, "Session is not initialized"}));
}

// A .skp file opened as a document: its model, notes and starting view.
TEST_F(SessionFixture, ASketchUpFileOpensAsADocument) {
    Folder folder;
    const std::filesystem::path path = folder.Write("scene.skp", skp::SceneTableZipKind());
    ASSERT_TRUE(session.BeginOpen(path).has_value());
    Finish(session);
    EXPECT_EQ(session.ErrorCount(), 0u) << session.LastError();
    EXPECT_EQ(session.LoadStatus(), 2);
    EXPECT_EQ(session.CurrentPath(), path);
    const model::Entities root = session.GetModel().GetEntities();
    EXPECT_EQ(root.GetVertices().size(), 8u);
    EXPECT_EQ(root.GetEdges().size(), 12u);
    EXPECT_EQ(root.GetFaces().size(), 6u);
    EXPECT_EQ(root.GetComponentInstances().size(), 2u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
    // Opening a document has no placement step to wait for, so the notes are there as soon as the
    // load has finished.
    EXPECT_EQ(session.ImportNotes(),
              std::vector<std::string>{
                  "2 placement(s) could not be classified as components or groups; imported as components."});
    // The starting view is converted from inches like the geometry: the eye is 0.254 m back along
    // y and 0.0508 m up.
    EXPECT_EQ(session.GetView().GetCamera().GetEye(), (cgmath::Point3<double>{0, -10 * kInch, 2 * kInch}));

    // Saved and opened again: the same model.
    ASSERT_TRUE(session.Save(folder.path / "scene").has_value());
    // The project is read back in place of the imported file, so the counts below test what was
    // saved and not what was still in memory.
    ASSERT_TRUE(session.BeginOpen(folder.path / "scene.zelt").has_value());
    Finish(session);
    EXPECT_EQ(session.ErrorCount(), 0u) << session.LastError();
    EXPECT_EQ(session.GetModel().GetEntities().GetFaces().size(), 6u);
    EXPECT_EQ(session.GetModel().GetEntities().GetComponentInstances().size(), 2u);
    // Both instances share a single definition, and saving must not split it into one for each.
    EXPECT_EQ(session.GetModel().GetDefinitions().size(), 1u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

}  // namespace
