// Doubles and small helpers for the document session's tests: a presenter that
// records what it is given and can refuse or run out of memory, and tasks that
// draw into the session's model the way a script would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "application/DocumentSession.h"
#include "application/SessionPort.h"
#include "cgmath/Point.h"
#include "drawing/RenderScene.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace sessiontest {

class FakePresenter final : public application::ScenePresenter {
public:
    std::expected<void, std::string> Present(drawing::RenderScene&& scene) override {
        ++calls;
        if (out_of_memory) throw std::bad_alloc();
        offered.push_back(scene);
        if (refuse) return std::unexpected(std::string("refused"));
        presented.push_back(std::move(scene));
        return {};
    }
    bool refuse = false;
    bool out_of_memory = false;  // Present throws std::bad_alloc
    int calls = 0;
    std::vector<drawing::RenderScene> offered;
    std::vector<drawing::RenderScene> presented;
};

// A fresh folder for one test (named after it), removed afterwards.
struct TempFolder {
    explicit TempFolder(const std::string& prefix) {
        path = std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
};

// An initialized session over a fake presenter, sized 800 x 600 at scale 1.
struct SessionFixture : ::testing::Test {
    void SetUp() override {
        session.Update({800, 600}, 1.0f);
        ASSERT_TRUE(session.Initialize().has_value());
    }
    FakePresenter presenter;
    application::DocumentSession session{&presenter};
};

// Draws the closed square (x, y) .. (x + size, y + size) in z = 0 into the editing
// context as one operation; returns its face and four edges (face first).
inline std::vector<model::DrawingElement> DrawSquare(application::DocumentSession& session, double x, double y,
                                                     double size) {
    std::vector<model::DrawingElement> drawn;
    auto ran = session.RunTask([&](document::DocumentTask& task) -> std::expected<void, document::DocumentError> {
        auto operation = task.model->BeginOperation("Draw");
        if (!operation) return std::unexpected(document::DocumentError{5, operation.error().message});
        const std::vector<cgmath::Point3<double>> points = {
            {x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}, {x, y, 0}};
        const model::Entities entities = task.path->GetEntities();
        const std::vector<model::Face> before = entities.GetFaces();
        auto inserted = entities.InsertCurve(*operation, points, false);
        if (!inserted) return std::unexpected(document::DocumentError{5, inserted.error().message});
        if (auto committed = operation->Commit(); !committed) {
            return std::unexpected(document::DocumentError{5, committed.error().message});
        }
        for (const model::Face& face : entities.GetFaces()) {
            if (std::find(before.begin(), before.end(), face) == before.end()) drawn.push_back(face);
        }
        for (const model::Edge& edge : inserted->edges) drawn.push_back(edge);
        return {};
    });
    EXPECT_TRUE(ran.has_value()) << (ran ? "" : ran.error().message);
    return drawn;
}

// Replaces the selection by `elements`.
inline void Select(application::DocumentSession& session, const std::vector<model::DrawingElement>& elements) {
    model::Selection& selection = session.GetSelection();
    selection.Clear();
    for (const model::DrawingElement& element : elements) ASSERT_TRUE(selection.Add(element).has_value());
}

// Draws the square and groups it with the Make Group command; returns the group.
inline model::DrawingElement GroupedSquare(application::DocumentSession& session, double x, double y, double size) {
    Select(session, DrawSquare(session, x, y, size));
    EXPECT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    EXPECT_EQ(session.GetSelection().GetElements().size(), 1u);
    return session.GetSelection().GetElements().front();
}

// Opens a group or component of the editing context for editing.
inline void Open(application::DocumentSession& session, const model::DrawingElement& container) {
    auto inside = session.GetEditingPath().Append(container);
    ASSERT_TRUE(inside.has_value());
    ASSERT_TRUE(session.NavigateToPath(*inside, false, application::SelectPathMode::kReplace).has_value());
}

// Hides or shows one element in a task of its own, as a script would; the task's result.
inline std::expected<void, document::DocumentError> SetHidden(application::DocumentSession& session,
                                                              const model::DrawingElement& element, bool hidden) {
    return session.RunTask([&](document::DocumentTask& task) -> std::expected<void, document::DocumentError> {
        auto operation = task.model->BeginOperation(hidden ? "Hide" : "Unhide");
        EXPECT_TRUE(operation.has_value());
        EXPECT_TRUE(element.SetHidden(*operation, hidden).has_value());
        EXPECT_TRUE(operation->Commit().has_value());
        return {};
    });
}

}  // namespace sessiontest
