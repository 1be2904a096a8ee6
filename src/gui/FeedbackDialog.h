// The modal feedback form "Report a Bug or Send Feedback": the window capture taken when
// it opened, with pen lines, arrows and boxes drawn on it (left pane), the message, an
// optional e-mail address, whether to include the screenshot and whether to attach the
// model's SketchUp file (right pane). Send checks the form, burns the marks into a copy of
// the screenshot, reads the file within its limit and hands one report to the client,
// which it polls every frame. The marks' geometry, painting and PNG encoding live in
// feedback/Annotation.h; this form owns the drawing, the client and the texture.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "feedback/Annotation.h"
#include "feedback/Client.h"

namespace gui {

using CapturedImage = feedback::CapturedImage;
using AnnotationTool = feedback::AnnotationTool;
using AnnotationStroke = feedback::AnnotationStroke;

// The text without its leading and trailing spaces, tabs, line feeds and carriage returns.
std::string TrimWhitespace(std::string_view text);

// The screenshot's texture on the graphics layer, made once per opening. The default makes
// a linear, clamped RGBA8 image and hands its id to the interface's renderer; tests without
// graphics put their own pair in.
struct ScreenshotTextures {
    // A texture of the image, or null when it cannot be made.
    std::function<ImTextureID(const CapturedImage&)> make;
    std::function<void(ImTextureID)> destroy;
};
ScreenshotTextures GraphicsScreenshotTextures();

// Limits of what one report carries.
inline constexpr std::size_t kMaxScreenshotPngBytes = 10485760;  // 10 MiB
inline constexpr std::uintmax_t kMaxModelFileBytes = 52428800;   // 50 MiB
// A sent form closes itself after this much interface time.
inline constexpr double kSentCloseDelaySeconds = 1.2;

class FeedbackDialog {
public:
    enum class State : std::int32_t { Editing = 0, Sending = 1, Sent = 2, Failed = 3 };

    // What the user edits on the form (kept across openings except the checkboxes).
    struct Fields {
        std::string message;
        std::string email;
        bool include_screenshot = true;
        bool attach_model = false;
    };

    explicit FeedbackDialog(ScreenshotTextures textures = GraphicsScreenshotTextures());
    ~FeedbackDialog();  // releases the texture; destroying the client waits for a running send
    FeedbackDialog(const FeedbackDialog&) = delete;
    FeedbackDialog& operator=(const FeedbackDialog&) = delete;

    // --- set-up and entry
    // Replaces the client; `platform` goes into every report.
    void SetClient(feedback::Client client, std::string platform);
    // A client exists, no capture is pending and the form is closed: the Help item and the
    // feedback button are offered only then.
    bool CanOpen() const;
    bool HasClient() const { return client_.has_value(); }
    // The user asked for the form: the application captures the window and calls Open.
    void RequestCapture() { capture_requested_ = true; }
    // Opens the form with the capture (or why there is none) and the SketchUp file that
    // may be attached (empty: none). Without a client, or while open, the capture is dropped.
    void Open(std::expected<CapturedImage, std::string> capture, std::filesystem::path model_path);
    bool IsOpen() const { return open_; }
    // Closes the form: the screenshot, the path and the marks go; the texture goes with the
    // next Draw. The texts, the send state and the status stay.
    void Close();

    // --- every frame
    // Polls the client (also while closed) and draws the form while it is open.
    void Draw();
    // Frees the screenshot's texture: for a new capture, when the form closes, and at
    // Shutdown (while the graphics layer still runs).
    void ReleaseTexture();

    // --- the form's parts, drawn by Draw
    void DrawToolbar();
    void DrawCanvas();  // inside the left child region
    void DrawForm();    // the right pane's fields
    void DrawFormActions();  // below them: the outcome and the buttons
    // Checks the form and starts sending, or fails with a status text and sends nothing.
    void Submit();

    // --- state (read by tests, changed by the form)
    State GetState() const { return state_; }
    const std::string& StatusText() const { return status_text_; }
    Fields& Form() { return fields_; }
    const Fields& Form() const { return fields_; }
    const CapturedImage& Screenshot() const { return screenshot_; }
    bool HasImage() const;
    bool HasTexture() const { return texture_ != nullptr; }
    std::vector<AnnotationStroke>& Strokes() { return strokes_; }
    const std::optional<AnnotationStroke>& CurrentStroke() const { return current_stroke_; }
    AnnotationTool Tool() const { return tool_; }
    bool CaptureRequested() const { return capture_requested_; }
    // The attach checkbox's label and the grey note under the checkboxes, as drawn.
    std::string AttachLabel() const;
    std::string NoteText() const;

    static constexpr const char* kTitle = "Report a Bug or Send Feedback";

private:
    void FinishStroke();
    std::optional<feedback::Report> PrepareReport();
    void Fail(std::string text);

    ScreenshotTextures textures_;
    std::optional<feedback::Client> client_;
    std::string platform_;
    bool capture_requested_ = false;
    bool open_ = false;
    bool open_popup_pending_ = false;
    CapturedImage screenshot_;
    std::string capture_error_;
    ImTextureID texture_ = nullptr;
    std::vector<AnnotationStroke> strokes_;
    std::optional<AnnotationStroke> current_stroke_;
    AnnotationTool tool_ = AnnotationTool::Pen;
    int color_index_ = 0;
    Fields fields_;
    std::filesystem::path model_path_;
    State state_ = State::Editing;
    std::string status_text_;
    double close_time_ = 0;
    float form_tail_height_ = 200;
    float form_actions_height_ = 60;  // the outcome and the buttons, as last drawn
    bool close_requested_ = false;  // Cancel was pressed inside the form
};

}  // namespace gui
