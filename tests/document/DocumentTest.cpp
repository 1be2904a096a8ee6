/*
 * Runs a Document built on the unit-square fixture through edits, undo, saving and tasks. The
 * modified flag depends on where the model's history stands relative to the last save, so undoing
 * an edit clears it again. RunTask lends the document to one callback at a time, refuses nested
 * calls and other threads, and hands back the callback's own result.
 */
#include "document/Document.h"

#include "model/EdgeInsertion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "fixtures/ModelFixtures.h"

namespace {

using document::DocumentError;
using document::DocumentTask;

// Succeeds without touching the task, so an error from RunTask(Ok) comes from the document itself.
std::expected<void, DocumentError> Ok(DocumentTask&) { return {}; }

// The square (2, 0)-(3, 1) drawn at the root as one operation "Draw".
void DrawSquare(model::Model& model) {
    auto operation = model.BeginOperation("Draw");
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(operation.has_value());
    auto root = model::InstancePath::Root(model);
    ASSERT_TRUE(root.has_value());
    // The first point is repeated at the end to close the loop, which is what gives the model its
    // second face.
    const std::vector<cgmath::Point3<double>> points = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    ASSERT_TRUE(root->GetEntities().InsertCurve(*operation, points, false).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
}

TEST(Document, ModifiedFollowsTheHistoryAndSaving) {
    document::Document doc(fixtures::MakeUnitSquare().model, "a.zelt");
    EXPECT_FALSE(doc.IsModified());
    DrawSquare(doc.GetModel());
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.GetModel().Undo().has_value());
    EXPECT_FALSE(doc.IsModified());
    ASSERT_TRUE(doc.GetModel().Redo().has_value());
    EXPECT_TRUE(doc.IsModified());
    doc.MarkSaved("b.zelt");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPath(), "b.zelt");
    // Saving under a new name changes the path but not the source path.
    EXPECT_EQ(doc.GetSourcePath(), "a.zelt");
    EXPECT_EQ(fixtures::ValidationError(doc.GetModel()), "");
    EXPECT_EQ(doc.GetModel().GetEntities().GetFaces().size(), 2u);
}

TEST(Document, TasksRunOneAtATimeOnTheOwningThread) {
    document::Document doc(fixtures::MakeUnitSquare().model, {});
    const DocumentError unavailable{2, "Document is unavailable for a task"};

    std::expected<void, DocumentError> nested;
    ASSERT_TRUE(doc.RunTask([&](DocumentTask&) -> std::expected<void, DocumentError> {
                       nested = doc.RunTask(Ok);
                       return {};
                   })
                    .has_value());
    EXPECT_EQ(nested, std::unexpected(unavailable));

    std::expected<void, DocumentError> elsewhere;
    // Joined at once, so the result is written before it is read below.
    std::thread([&] { elsewhere = doc.RunTask(Ok); }).join();
    EXPECT_EQ(elsewhere, std::unexpected(unavailable));

    EXPECT_THROW((void)doc.RunTask([](DocumentTask&) -> std::expected<void, DocumentError> {
        throw std::runtime_error("task failed");
    }),
                 std::runtime_error);
    // Succeeds after the throw, which shows that the exception passed through RunTask without
    // leaving the document marked as busy.
    EXPECT_TRUE(doc.RunTask(Ok).has_value());

    const DocumentError refusal{5, "nothing to do"};
    EXPECT_EQ(doc.RunTask([&](DocumentTask&) -> std::expected<void, DocumentError> { return std::unexpected(refusal); }),
              std::unexpected(refusal));
}

TEST(Document, EveryTaskStartsAtTheRootWithAnEmptySelection) {
    auto square = fixtures::MakeUnitSquare();
    document::Document doc(square.model, {});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(doc.RunTask([&](DocumentTask& task) -> std::expected<void, DocumentError> {
                           EXPECT_TRUE(task.path->IsRoot());
                           EXPECT_TRUE(task.selection->GetElements().empty());
                           EXPECT_EQ(task.host, &doc);
                           // The second run would find this face if the selection outlived its
                           // task.
                           EXPECT_TRUE(task.selection->Add(square.face).has_value());
                           return {};
                       })
                        .has_value());
    }
    EXPECT_EQ(fixtures::ValidationError(doc.GetModel()), "");
}

}  // namespace
