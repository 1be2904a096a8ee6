// The feedback command's road through the frame: the next frame that can capture takes
// the whole window (the interface included) and opens the form with it and the model
// file that may be attached (the document's source file, never a project file). A due
// snapshot or a running load puts the capture off; a capture that cannot be made opens
// the form with a reason instead of an image.
#include <gtest/gtest.h>

#include "AppDoubles.h"

namespace {

using application::AppOptions;

class FeedbackCapture : public apptest::ApplicationFixture {
protected:
    void AskForFeedback() { script_.frame_commands.emplace_back(ReportFeedbackCommand{}); }
};

TEST_F(FeedbackCapture, TheNextFrameCapturesTheWindowAndOffersTheSourceFile) {
    struct Case {
        const char* name;
        std::filesystem::path document;
        std::filesystem::path offered;
    };
    const Case cases[] = {
        {"new model", "", ""},
        {"SketchUp file", "/models/house.skp", "/models/house.skp"},
        {"project file", "/models/house.zelt", ""},
        {"project file in capitals", "/models/HOUSE.ZELT", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::SessionScript script;
        script.document_path = c.document;
        script_ = std::move(script);
        if (application_) application_->Cleanup();
        application_.reset();
        Start(AppOptions{});
        AskForFeedback();
        window_.Frame(*application_);  // draws the frame whose command asks
        EXPECT_TRUE(application_->FeedbackCaptureRequested());
        EXPECT_TRUE(script_.feedback_openings.empty());
        window_.Frame(*application_);  // captures
        EXPECT_FALSE(application_->FeedbackCaptureRequested());
        ASSERT_EQ(script_.feedback_openings.size(), 1u);
        const auto& opening = script_.feedback_openings[0];
        ASSERT_TRUE(opening.capture.has_value()) << opening.capture.error();
        EXPECT_EQ(opening.capture->width, 960);
        EXPECT_EQ(opening.capture->height, 640);
        EXPECT_EQ(opening.capture->pixels.size(), 960u * 640u * 4u);
        EXPECT_EQ(opening.model_path, c.offered);
        window_.Frame(*application_);
        EXPECT_EQ(script_.feedback_openings.size(), 1u) << "one capture per request";
    }
}

TEST_F(FeedbackCapture, ALoadOrADueSnapshotPutsTheCaptureOff) {
    struct Case {
        const char* name;
        bool loading;
        bool snapshot;
    };
    for (const Case& c : {Case{"load", true, false}, Case{"snapshot", false, true}}) {
        SCOPED_TRACE(c.name);
        script_ = {};
        if (application_) application_->Cleanup();
        application_.reset();
        AppOptions options;
        if (c.snapshot) {
            // The first is taken in the frame that asks, the second is due in the next.
            options.snapshots.push_back({folder_ / "v.png", application::SnapshotKind::Viewport, false});
            options.snapshots.push_back({folder_ / "w.png", application::SnapshotKind::Viewport, false});
        }
        Start(std::move(options));
        script_.loading = c.loading;
        AskForFeedback();
        window_.Frame(*application_);
        window_.Frame(*application_);
        EXPECT_TRUE(script_.feedback_openings.empty());
        EXPECT_EQ(std::filesystem::exists(folder_ / "w.png"), c.snapshot);
        EXPECT_TRUE(application_->FeedbackCaptureRequested());
        script_.loading = false;
        window_.Frame(*application_);
        ASSERT_EQ(script_.feedback_openings.size(), 1u);
        EXPECT_TRUE(script_.feedback_openings[0].capture.has_value());
    }
}

TEST_F(FeedbackCapture, ACaptureThatCannotBeMadeOpensTheFormWithTheReason) {
    Start(AppOptions{});
    AskForFeedback();
    window_.Frame(*application_);
    window_.framebuffer = {0, 0};  // the capture target cannot be prepared
    window_.Frame(*application_);
    ASSERT_EQ(script_.feedback_openings.size(), 1u);
    ASSERT_FALSE(script_.feedback_openings[0].capture.has_value());
    EXPECT_EQ(script_.feedback_openings[0].capture.error(), "the workspace could not be captured");
}

}  // namespace
