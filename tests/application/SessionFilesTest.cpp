// Saving the session's document, opening project files in the background, parking an
// open over unsaved changes, and the loader's one-load-at-a-time rule.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

#include "SessionTestSupport.h"
#include "application/DocumentLoader.h"
#include "project/SkpImport.h"
#include "document/DocumentError.h"
#include "model/ModelBuilder.h"
#include "viewport/View.h"

namespace {

using document::DocumentError;
using sessiontest::DrawSquare;
using sessiontest::FakePresenter;
using sessiontest::SessionFixture;

// Expected whole, code and message, from both BeginOpen and RunTask while a load is under way.
const DocumentError kUnavailable{2, "Document is unavailable"};

// A fresh folder for one test, removed afterwards.
struct Folder : sessiontest::TempFolder {
    Folder() : TempFolder("zeltrav-session-files") {}
};

// Runs frames until the load in progress has been taken (at most a few seconds).
void FinishLoad(application::DocumentSession& session) {
    // Each frame calls Update, which takes a finished load. The pause gives the background work
    // time and is skipped once the load has been taken: 2000 frames at 2 ms allow at least four
    // seconds. With no load under way the loop runs no frame at all.
    for (int frame = 0; frame < 2000 && session.IsLoading(); ++frame) {
        session.Update({800, 600}, 1.0f);
        if (session.IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fatal assertion leaves only this helper, so after a timeout the calling test still runs
    // its own checks.
    ASSERT_FALSE(session.IsLoading());
}

std::size_t FaceCount(application::DocumentSession& session) {
    return session.GetModel().GetEntities().GetFaces().size();
}
std::size_t EdgeCount(application::DocumentSession& session) {
    return session.GetModel().GetEntities().GetEdges().size();
}

// The fourth argument false makes the view orthographic. The field of view of 30 is given all the
// same, because ExpectCamera compares it too.
const drawing::Camera kSavedCamera({4, -3, 2}, {1, 1, 0}, {0, 0, 1}, false, 30.0);

// Saves one square with kSavedCamera as <folder>/square.zelt.
std::filesystem::path SaveSquare(application::DocumentSession& session, const std::filesystem::path& folder) {
    // Drawing and setting the camera must come before Save, since the callers expect both the
    // square and this view in the file. The session is left unmodified, which lets a following
    // BeginOpen start at once instead of being parked.
    DrawSquare(session, 0, 0, 2);
    session.GetView().GetCamera() = kSavedCamera;
    // The name is given without an extension and Save adds .zelt, hence the different path
    // returned below. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(session.Save(folder / "square").has_value());
    return folder / "square.zelt";
}

// A one-square document takes a second square as an unsaved edit.
void ExpectSecondSquareIsAnEdit(application::DocumentSession& session) {
    // The new square spans x from 5 to 6 and the saved one 0 to 2, so they share no edge or
    // corner: 1 + 1 faces and 4 + 4 edges.
    DrawSquare(session, 5, 0, 1);
    EXPECT_TRUE(session.IsModified());
    EXPECT_EQ(FaceCount(session), 2u);
    EXPECT_EQ(EdgeCount(session), 8u);
}

// Compares exactly, without a tolerance: a camera has to come back from the project file with the
// same numbers it was saved with.
void ExpectCamera(const drawing::Camera& camera, const drawing::Camera& expected) {
    EXPECT_EQ(camera.GetEye(), expected.GetEye());
    EXPECT_EQ(camera.GetTarget(), expected.GetTarget());
    EXPECT_EQ(camera.GetUp(), expected.GetUp());
    EXPECT_EQ(camera.IsPerspective(), expected.IsPerspective());
    EXPECT_EQ(camera.GetFieldOfView(), expected.GetFieldOfView());
}

TEST_F(SessionFixture, SaveWritesTheProjectAndMarksTheDocumentSaved) {
    Folder folder;
    const std::filesystem::path saved = SaveSquare(session, folder.path);
    EXPECT_TRUE(std::filesystem::is_regular_file(saved));
    EXPECT_FALSE(session.IsModified());
    // The session adopts the path with the added extension, not the bare name that was passed to
    // Save.
    EXPECT_EQ(session.CurrentPath(), saved);
    ExpectSecondSquareIsAnEdit(session);
}

TEST_F(SessionFixture, SaveRefusals) {
    Folder folder;
    struct Case {
        std::filesystem::path destination;
        DocumentError error;
    };
    // An empty name, a foreign extension and a parent folder that does not exist all give code 5,
    // so the message is what tells them apart.
    const Case cases[] = {
        {"", {5, "A project filename is required"}},
        {folder.path / "model.txt", {5, "Project output must use the .zelt extension"}},
        {folder.path / "missing" / "model.zelt", {5, "Could not create a temporary file beside the project"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.string());
        auto saved = session.Save(c.destination);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, c.error.code);
        // Only the start of the message is compared, so further detail may follow it. A message
        // shorter than expected is still safe to cut, as substr stops at its end, and then simply
        // differs.
        EXPECT_EQ(saved.error().message.substr(0, c.error.message.size()), c.error.message);
    }
    FakePresenter presenter;
    // This session never gets an Initialize call. The destination below is acceptable in itself,
    // so the refusal comes from the state of the session.
    application::DocumentSession uninitialised(&presenter);
    EXPECT_EQ(uninitialised.Save(folder.path / "model.zelt"),
              std::unexpected(DocumentError{1, "Session is not initialized"}));
    // A refused save leaves nothing behind, neither a project nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST_F(SessionFixture, OpenLoadsASavedProjectAtALaterFrame) {
    Folder folder;
    const std::filesystem::path saved = SaveSquare(session, folder.path);
    // A second session opens the file; its own empty document stays until a frame
    // takes the load.
    FakePresenter other_presenter;
    application::DocumentSession other(&other_presenter);
    other.Update({800, 600}, 1.0f);
    ASSERT_TRUE(other.Initialize().has_value());
    ASSERT_TRUE(other.BeginOpen(saved).has_value());
    // No frame has run since BeginOpen, so the load still counts as running even if the background
    // work is already done. That keeps the checks up to FinishLoad independent of timing.
    EXPECT_TRUE(other.IsLoading());
    // Status 1 stands for a load under way; after it has been taken the status is 2 on success and
    // 3 on failure.
    EXPECT_EQ(other.LoadStatus(), 1);
    EXPECT_EQ(other.LoadingPath(), saved);
    EXPECT_EQ(other.BeginOpen(saved), std::unexpected(kUnavailable));
    // The task itself would succeed, so the error can only come from the load that is under way.
    EXPECT_EQ(other.RunTask([](document::DocumentTask&) -> std::expected<void, DocumentError> { return {}; }),
              std::unexpected(kUnavailable));
    FinishLoad(other);
    EXPECT_EQ(other.LoadStatus(), 2);
    EXPECT_EQ(other.ErrorCount(), 0u);
    EXPECT_EQ(other.CurrentPath(), saved);
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(FaceCount(other), 1u);
    EXPECT_EQ(EdgeCount(other), 4u);
    ExpectCamera(other.GetView().GetCamera(), kSavedCamera);
    EXPECT_EQ(other_presenter.presented.size(), 2u);  // the empty start-up scene, then the loaded one
    ExpectSecondSquareIsAnEdit(other);  // the loaded document is editable
}

// What the user reads when a file does not open: why, in words about the file, without
// the reader's internal details.
TEST_F(SessionFixture, FailedLoadsKeepThePreviousDocument) {
    Folder folder;
    const std::filesystem::path saved = SaveSquare(session, folder.path);
    std::ofstream(folder.path / "notes.txt") << "hello";
    std::ofstream(folder.path / "README") << "hello";
    std::ofstream(folder.path / "bad.skp") << "this is not a SketchUp model";
    std::filesystem::create_directories(folder.path / "plans");
    // A folder with a project's extension: the name alone would pass as a project, yet the error
    // has to say that it is a folder.
    std::filesystem::create_directories(folder.path / "old.zelt");
    struct Case {
        std::filesystem::path path;
        // Makes the presenter refuse the scene, so a readable file gets through loading and fails
        // only when it is to be shown.
        bool refuse_presentation;
        std::string error;
        bool whole = true;  // false: the error begins so
    };
    const std::string missing = (folder.path / "missing.zelt").string();
    const std::string kOpens = "Could not load the model: Zeltrav opens .zelt projects and .skp SketchUp models";
    // The extension is reported in lower case, so NOTES.TXT gives .txt. With a trailing slash the
    // path "plans/" has an empty filename() in std::filesystem, yet the message must still name
    // the folder plans.
    const Case cases[] = {
        {missing, false, "Could not load the model: Could not open project '" + missing + "': No such file or directory"},
        {folder.path / "model.skp", false,
         "Could not load the model: failed to read '" + (folder.path / "model.skp").string() +
             "': filesystem error: File not found: No such file or directory",
         false},
        {folder.path / "notes.txt", false, kOpens + ", not .txt files"},
        {folder.path / "NOTES.TXT", false, kOpens + ", not .txt files"},
        {folder.path / "README", false, kOpens + "; README has no file extension"},
        {folder.path / "plans", false, "Could not load the model: plans is a folder"},
        {folder.path / "plans/", false, "Could not load the model: plans is a folder"},
        {folder.path / "old.zelt", false, "Could not load the model: old.zelt is a folder"},
        {folder.path / "bad.skp", false,
         "Could not load the model: failed to parse '" + (folder.path / "bad.skp").string() +
             "': Not a valid SketchUp file (bad header magic)"},
        {saved, true, "Could not render the model: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        presenter.refuse = c.refuse_presentation;
        // Starting succeeds even for a missing file or a folder; the reason arrives later through
        // LoadStatus and LastError. The document must be unmodified here, or the open would be
        // parked instead of started.
        ASSERT_TRUE(session.BeginOpen(c.path).has_value());
        FinishLoad(session);
        // Lifted only after FinishLoad, because the scene is presented in the frame that takes the
        // load.
        presenter.refuse = false;
        EXPECT_EQ(session.LoadStatus(), 3);
        EXPECT_EQ(c.whole ? session.LastError() : session.LastError().substr(0, c.error.size()), c.error);
        // The path stays with the document that was kept and does not move to the file that
        // failed.
        EXPECT_EQ(session.CurrentPath(), saved);
        EXPECT_EQ(FaceCount(session), 1u);
        EXPECT_EQ(EdgeCount(session), 4u);
    }
}

TEST_F(SessionFixture, OpenOverUnsavedChangesWaitsForTheAnswer) {
    Folder folder;
    const std::filesystem::path saved = SaveSquare(session, folder.path);
    // The unsaved edit is what makes the next BeginOpen wait for an answer.
    DrawSquare(session, 5, 0, 1);
    ASSERT_TRUE(session.IsModified());

    // Dropped: nothing is loaded, the edit stays.
    ASSERT_TRUE(session.BeginOpen(saved).has_value());
    EXPECT_TRUE(session.HasPendingOpen());
    EXPECT_FALSE(session.IsLoading());
    // A parked open blocks another one with the same code as a running load but with its own
    // message.
    EXPECT_EQ(session.BeginOpen(saved), std::unexpected(DocumentError{2, "Resolve the pending open request first"}));
    ASSERT_TRUE(session.ResolvePendingOpen(false).has_value());
    EXPECT_FALSE(session.HasPendingOpen());
    // Nothing is loading, so this runs no frame and only confirms that the dropped open did not
    // start a load.
    FinishLoad(session);
    EXPECT_TRUE(session.IsModified());
    EXPECT_EQ(FaceCount(session), 2u);
    EXPECT_EQ(EdgeCount(session), 8u);

    // Resumed: the saved file replaces the edited document.
    ASSERT_TRUE(session.BeginOpen(saved).has_value());
    // The answer true starts the parked load; the edited document is replaced only when a later
    // frame takes the result.
    ASSERT_TRUE(session.ResolvePendingOpen(true).has_value());
    EXPECT_FALSE(session.HasPendingOpen());
    EXPECT_TRUE(session.IsLoading());
    FinishLoad(session);
    EXPECT_EQ(session.LoadStatus(), 2);
    EXPECT_FALSE(session.IsModified());
    EXPECT_EQ(FaceCount(session), 1u);
    EXPECT_EQ(EdgeCount(session), 4u);
    EXPECT_TRUE(session.ResolvePendingOpen(true).has_value());  // nothing parked: nothing happens
    EXPECT_FALSE(session.IsLoading());
}

// Polls until the load finishes (at most a few seconds); its error text, or a
// marker when it did not finish with an error.
std::string WaitForError(application::DocumentLoader& loader) {
    // Two levels: the optional is empty while the task runs, and the LoadResult inside holds
    // either a document or an error text.
    std::optional<application::LoadResult> result;
    for (int i = 0; i < 2000 && !result; ++i) {
        result = loader.Poll();
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!result) return "<still running>";
    if (result->has_value()) return "<loaded>";
    return result->error();
}

TEST(DocumentLoader, RunsOneLoadAtATime) {
    application::DocumentLoader loader;
    // Holds the first task until the test lets it go, so the checks in between do not depend on
    // timing. It is declared after the loader and destroyed before it: if the test ends early, the
    // abandoned promise ends the task's wait.
    std::promise<void> release;
    // A shared future can be copied into the task and waited on from its const call operator; a
    // plain future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(loader
                    .Start("first.zelt",
                           [released]() -> application::LoadResult {
                               released.wait();
                               return std::unexpected(std::string("first done"));
                           })
                    .has_value());
    EXPECT_EQ(loader.LoadingPath(), std::filesystem::path("first.zelt"));
    // The refused task would report "x"; the "first done" read below shows that the first load was
    // left undisturbed.
    EXPECT_EQ(loader.Start("second.zelt", [] { return application::LoadResult(std::unexpected(std::string("x"))); }),
              std::unexpected(std::string("A load is already in progress")));
    EXPECT_FALSE(loader.Poll().has_value());
    release.set_value();
    EXPECT_EQ(WaitForError(loader), "first done");
    EXPECT_FALSE(loader.IsEngaged());
    EXPECT_TRUE(loader.LoadingPath().empty());
    // A result is handed out once. After that the loader is idle and Poll is empty again, just as
    // it is during a load.
    EXPECT_FALSE(loader.Poll().has_value());
}

TEST(DocumentLoader, ATaskExceptionBecomesTheLoadError) {
    application::DocumentLoader loader;
    ASSERT_TRUE(loader.Start("a.zelt", []() -> application::LoadResult { throw std::runtime_error("boom"); }));
    // Cancelling frees the loader at once, so the same file can be started again without a Poll in
    // between.
    loader.Cancel();
    EXPECT_FALSE(loader.IsEngaged());
    ASSERT_TRUE(loader.Start("a.zelt", []() -> application::LoadResult { throw std::runtime_error("boom"); }));
    // The text of the exception's what() becomes the error.
    EXPECT_EQ(WaitForError(loader), "boom");
}

// The view a SketchUp file offers becomes the document's camera; an orthographic
// one stands back until its field of view covers the view height.
TEST(CameraFromSkpImport, PerspectiveAsItIsOrthographicMovedBack) {
    struct Case {
        const char* name;
        project::SkpImportCamera camera;
        // Empty when no camera can be made from the file's view.
        std::optional<drawing::Camera> expected;
    };
    // The orthographic distance is half the height divided by the tangent of half the field of
    // view: 4 / 2 / tan 45° = 2, which brings the eye in from 10, and 10 / 2 / tan 45° = 5, which
    // moves it out from 3. An eye on its target gives no direction to move along, so there is no
    // camera.
    const Case cases[] = {
        {"perspective", {{0, -5, 1}, {0, 0, 1}, {0, 0, 1}, true, 35.0, 0.0}, drawing::Camera({0, -5, 1}, {0, 0, 1}, {0, 0, 1}, true, 35.0)},
        // Height 4 at a 90-degree field of view: the eye stands 2 from the target.
        {"orthographic", {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, 90.0, 4.0}, drawing::Camera({0, 0, 2}, {0, 0, 0}, {0, 1, 0}, false, 90.0)},
        // Height 10 at 90 degrees: 5 from the target along the file's view direction.
        {"orthographic far", {{3, 0, 0}, {0, 0, 0}, {0, 0, 1}, false, 90.0, 10.0}, drawing::Camera({5, 0, 0}, {0, 0, 0}, {0, 0, 1}, false, 90.0)},
        {"eye on target", {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, false, 90.0, 4.0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<drawing::Camera> camera = application::CameraFromSkpImport(c.camera);
        ASSERT_EQ(camera.has_value(), c.expected.has_value());
        // Both sides are known to be empty here, and the comparisons below would dereference them.
        if (!camera) continue;
        // The orthographic eye is calculated, so rounding is allowed for; the other values are
        // taken over unchanged and compared exactly.
        EXPECT_NEAR(camera->GetEye().x, c.expected->GetEye().x, 1e-12);
        EXPECT_NEAR(camera->GetEye().y, c.expected->GetEye().y, 1e-12);
        EXPECT_NEAR(camera->GetEye().z, c.expected->GetEye().z, 1e-12);
        EXPECT_EQ(camera->GetTarget(), c.expected->GetTarget());
        EXPECT_EQ(camera->GetUp(), c.expected->GetUp());
        EXPECT_EQ(camera->IsPerspective(), c.expected->IsPerspective());
        EXPECT_EQ(camera->GetFieldOfView(), c.expected->GetFieldOfView());
    }
}

}  // namespace
