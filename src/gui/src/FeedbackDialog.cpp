// The feedback form: opening with a capture, the per-frame poll and window, the right-hand
// pane and the checks made before a report is sent. The left pane (tool bar and canvas)
// is in FeedbackCanvas.cpp.
#include "gui/FeedbackDialog.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "gfx/Gfx.h"
#include "gui/Fonts.h"
#include "gui/ImGuiRenderer.h"
#include "gui/Style.h"
#include "gui/Widgets.h"
#include "window/Event.h"

namespace gui {
namespace {

constexpr Rgb kFailedText{255, 173, 173};
constexpr Rgb kSentText{140, 214, 171};
constexpr const char* kEmailPlaceholder = "name@example.com";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// u8string gives UTF-8 whatever the platform's own path encoding is. Its char8_t elements are
// copied one by one because they do not convert to std::string directly.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Two indices close in from both ends. For text that is all blanks, such as two spaces, begin
// reaches 2, the second loop does not run and substr(2, 0) gives an empty string. The Send button
// and PrepareReport both use this, so they agree on what counts as an empty message.
std::string TrimWhitespace(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// Supplies the pair of callbacks through which the dialog makes and frees its preview texture, so
// the dialog itself handles nothing but an ImTextureID. A null result means no preview; HasImage
// does not look at the texture, so the screenshot can still be sent.
ScreenshotTextures GraphicsScreenshotTextures() {
    ScreenshotTextures textures;
    textures.make = [](const CapturedImage& image) -> ImTextureID {
        if (!gfx::IsSetUp()) return nullptr;
        const gfx::Image made = gfx::MakeImage({.width = image.width,
                                                .height = image.height,
                                                .data = std::as_bytes(std::span(image.pixels)),
                                                .filter = gfx::Filter::Linear,
                                                .wrap = gfx::Wrap::ClampToEdge,
                                                .label = "feedback-screenshot"});
        return gfx::IsValid(made) ? ToTextureId(made) : nullptr;
    };
    textures.destroy = [](ImTextureID texture) { gfx::Destroy(FromTextureId(texture)); };
    return textures;
}

// ---- life cycle and opening -------------------------------------------------------------

FeedbackDialog::FeedbackDialog(ScreenshotTextures textures) : textures_(std::move(textures)) {}

// The members outlive the destructor body, so the destroy callback is still there to be called.
FeedbackDialog::~FeedbackDialog() { ReleaseTexture(); }

void FeedbackDialog::SetClient(feedback::Client client, std::string platform) {
    client_.reset();  // the old client (and its running send) goes first
    client_.emplace(std::move(client));
    platform_ = std::move(platform);
}

// A requested capture blocks a second request until Open clears the flag.
bool FeedbackDialog::CanOpen() const { return client_.has_value() && !capture_requested_ && !open_; }

// False after a failed capture, after a mismatched one and after Close, since all of these leave
// screenshot_ empty.
bool FeedbackDialog::HasImage() const {
    return screenshot_.width > 0 && screenshot_.height > 0 && !screenshot_.pixels.empty();
}

// Takes the capture or the reason there is none; the form opens in both cases. The request flag is
// cleared before the early return, so a refused call does not block CanOpen. The message and email
// stay as they were last time, while both checkboxes are set afresh.
void FeedbackDialog::Open(std::expected<CapturedImage, std::string> capture, std::filesystem::path model_path) {
    capture_requested_ = false;
    if (!client_ || open_) return;
    // Close leaves the texture to the next Draw, so one may still be held when the form is
    // reopened before that.
    ReleaseTexture();
    strokes_.clear();
    current_stroke_.reset();
    screenshot_ = {};
    capture_error_.clear();
    if (capture) {
        screenshot_ = std::move(*capture);
    } else {
        capture_error_ = std::move(capture.error());
    }
    // A capture whose pixel count does not match its size is no image.
    if (HasImage() && screenshot_.pixels.size() !=
                          static_cast<std::size_t>(screenshot_.width) * static_cast<std::size_t>(screenshot_.height) * 4) {
        // Four elements are expected per pixel: 1920 x 1080 needs 8,294,400. The sizes are widened
        // before they are multiplied, so the product is not computed in int. Emptying the image
        // makes HasImage false for the checkbox, the preview and the report alike.
        screenshot_ = {};
    }
    if (HasImage() && textures_.make) texture_ = textures_.make(screenshot_);
    fields_.include_screenshot = HasImage();
    fields_.attach_model = false;
    model_path_ = std::move(model_path);
    state_ = State::Editing;
    status_text_.clear();
    open_ = true;
    // The popup has to be opened inside an ImGui frame and at the same ID level as
    // BeginPopupModal, so Draw does it.
    open_popup_pending_ = true;
    close_requested_ = false;
}

// The texture is kept here because draw commands already recorded for this frame may still refer
// to it. The next Draw finds open_ false and releases it.
void FeedbackDialog::Close() {
    open_ = false;
    screenshot_ = {};
    model_path_.clear();
    strokes_.clear();
    current_stroke_.reset();
}

// Clearing the handle makes a second call harmless.
void FeedbackDialog::ReleaseTexture() {
    if (texture_ != nullptr && textures_.destroy) textures_.destroy(texture_);
    texture_ = nullptr;
}

// ---- every frame ----------------------------------------------------------------------------

void FeedbackDialog::Draw() {
    // Polling comes before the open_ test, so an outcome is collected even while the form is
    // closed. The outer optional says whether a send has ended, and the inner value whether it
    // succeeded.
    if (client_) {
        if (auto outcome = client_->Poll()) {
            if (*outcome) {
                state_ = State::Sent;
                status_text_ = "Thank you! Your feedback was sent.";
                // Just the message is cleared; the email stays for the next report. A failure
                // clears neither, so the user can send again.
                fields_.message.clear();
                close_time_ = ImGui::GetTime() + kSentCloseDelaySeconds;
            } else {
                Fail("Sending failed: " + outcome->error() + ". Try again in a moment.");
            }
        }
    }
    if (!open_) {
        ReleaseTexture();
        return;
    }
    if (open_popup_pending_) {
        ImGui::OpenPopup(kTitle);
        open_popup_pending_ = false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A 1920 x 1080 viewport gives 1280 x 860, and a 1000 x 800 one gives 970 x 752. The condition
    // applies the size when the window appears, so later resizing by the user is kept.
    ImGui::SetNextWindowSize(ImVec2(std::min(0.97f * viewport->Size.x, 1280.0f), std::min(0.94f * viewport->Size.y, 860.0f)),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    PushFont(kRegularFont, 22);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 9));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));

    // Read once per frame: Submit may change state_ further down, and the close button and the
    // Escape test should follow the same value. A null pointer hides the close button during a
    // send.
    const bool sending = state_ == State::Sending;
    bool keep_open = true;
    if (!ImGui::BeginPopupModal(kTitle, sending ? nullptr : &keep_open,
                                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
        // BeginPopupModal also returns false in the frame in which its close button is pressed.
        // EndPopup belongs to the true branch alone.
        Close();
    } else {
        // A text field that Escape leaves in this frame was active when the frame began.
        const bool widget_was_active = ImGui::GetActiveID() != 0;
        DrawToolbar();
        ImGui::Separator();
        const ImVec2 region = ImGui::GetContentRegionAvail();
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // The right pane takes 42% of the width up to 360. With a spacing of 10, a region of 1200
        // leaves 830 for the canvas, and one of 700 leaves 396.
        const float left = std::max(region.x - std::min(0.42f * region.x, 360.0f) - spacing, 1.0f);
        ImGui::BeginChild("##screenshot", ImVec2(left, region.y), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        DrawCanvas();
        ImGui::EndChild();
        ImGui::SameLine();
        // The fields scroll when the window is low; the outcome and the buttons below them
        // stay in sight.
        ImGui::BeginGroup();
        // The height of the buttons and status text is known after they are drawn, so last frame's
        // measurement is used. With a region of 700 and 120 measured, the fields get 580. A new
        // status line therefore moves the layout one frame later.
        const float actions_start = ImGui::GetCursorPosY() + std::max(region.y - form_actions_height_, 1.0f);
        ImGui::BeginChild("##details", ImVec2(0, std::max(region.y - form_actions_height_, 1.0f)), false);
        DrawForm();
        ImGui::EndChild();
        DrawFormActions();
        form_actions_height_ = ImGui::GetCursorPosY() - actions_start;
        ImGui::EndGroup();

        bool close = std::exchange(close_requested_, false);
        // Escape in a text field first leaves that field; it closes the form when no widget was
        // active at the start of the frame and none is now.
        if (!sending && !widget_was_active && ImGui::GetActiveID() == 0 &&
            ImGui::IsKeyPressed(window::key::kEscape, true)) {
            close = true;
        }
        if (state_ == State::Sent && ImGui::GetTime() >= close_time_) close = true;
        if (close) {
            ImGui::CloseCurrentPopup();
            Close();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(3);
    PopFont();
}

void FeedbackDialog::DrawForm() {
    const bool sending = state_ == State::Sending;
    ImGui::BeginDisabled(sending);
    PushFont(kSemiboldFont, 25);
    ImGui::TextUnformatted("Your report");
    PopFont();
    ImGui::Spacing();
    ImGui::TextWrapped("What happened, or what would you like to see?");
    // The message box fills what last frame's tail left free: 560 available and a tail of 200 give
    // 360. At least five font heights are kept, 110 at size 22, and beyond that the surrounding
    // child scrolls.
    const float message_height =
        std::max(ImGui::GetContentRegionAvail().y - form_tail_height_, 5 * ImGui::GetFontSize());
    ImGui::InputTextMultiline("##message", &fields_.message, ImVec2(-FLT_MIN, message_height));
    const float tail_start = ImGui::GetCursorPosY();

    ImGui::TextWrapped("Email for a reply (optional)");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##email", kEmailPlaceholder, &fields_.email);
    ImGui::BeginDisabled(!HasImage());
    ImGui::Checkbox("Include screenshot", &fields_.include_screenshot);
    ImGui::EndDisabled();
    ImGui::BeginDisabled(model_path_.empty());
    ImGui::Checkbox(AttachLabel().c_str(), &fields_.attach_model);
    ImGui::EndDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kMutedText));
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::TextWrapped("%s", NoteText().c_str());
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    form_tail_height_ = ImGui::GetCursorPosY() - tail_start;
}

void FeedbackDialog::DrawFormActions() {
    const bool sending = state_ == State::Sending;
    if (!status_text_.empty()) {
        const Rgb color = state_ == State::Failed ? kFailedText : state_ == State::Sent ? kSentText : palette::kMutedText;
        ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(color));
        ImGui::TextWrapped("%s", status_text_.c_str());
        ImGui::PopStyleColor();
    }
    // After a success the button stays off until the form closes, so one report is not sent twice.
    // After a failure it is available again.
    const bool can_send =
        !sending && state_ != State::Sent && !TrimWhitespace(fields_.message).empty();
    const DialogButtonsPressed pressed = DialogButtonRow(
        {.primary_label = sending ? "Sending..." : "Send", .primary_enabled = can_send, .cancel_enabled = !sending});
    // Draw picks this request up later in the same frame, where it can still close the popup
    // before EndPopup.
    if (pressed.cancel) close_requested_ = true;
    if (pressed.primary && can_send) Submit();
}

std::string FeedbackDialog::AttachLabel() const {
    if (model_path_.empty()) return "Attach SketchUp file";
    return "Attach SketchUp file (" + Utf8(model_path_.filename()) + ")";
}

std::string FeedbackDialog::NoteText() const {
    const char* detail = model_path_.empty() ? "No SketchUp file is available for this model."
                         : fields_.attach_model
                             ? "The saved file is attached; unsaved edits are not included."
                             : "Attach the saved file if needed; unsaved edits are not included.";
    return std::string("Screenshot captured when you opened this form. ") + detail;
}

// ---- sending ----------------------------------------------------------------------------

void FeedbackDialog::Fail(std::string text) {
    state_ = State::Failed;
    status_text_ = std::move(text);
}

// Builds the whole report or stops at the first problem, which Fail puts into the status text. The
// email check comes first, before the costlier encoding and file reading.
std::optional<feedback::Report> FeedbackDialog::PrepareReport() {
    feedback::Report report;
    report.message = TrimWhitespace(fields_.message);
    report.email = TrimWhitespace(fields_.email);
    report.platform = platform_;
    // The size is reported even when the user leaves the screenshot itself out.
    if (HasImage()) {
        report.viewport_width = screenshot_.width;
        report.viewport_height = screenshot_.height;
    }
    if (!report.email.empty() && report.email.find('@') == std::string::npos) {
        Fail("Enter a valid email address, or leave it empty.");
        return std::nullopt;
    }
    if (fields_.include_screenshot && HasImage()) {
        // The strokes are drawn into a copy, so a retry starts from unmarked pixels and does not
        // draw them twice.
        CapturedImage marked = screenshot_;
        feedback::RasterizeAnnotations(marked, strokes_);
        auto png = feedback::EncodeScreenshotPng(marked);
        if (!png) {
            Fail(png.error());
            return std::nullopt;
        }
        if (png->size() > kMaxScreenshotPngBytes) {
            Fail("The screenshot is too large to send. Leave it out to send the text only.");
            return std::nullopt;
        }
        report.screenshot_png = std::move(*png);
    }
    if (fields_.attach_model && !model_path_.empty()) {
        constexpr const char* kUnreadable = "Could not read the SketchUp file. Leave it out to send the rest.";
        // With the error_code overload a missing file becomes a message in the form and not an
        // exception.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(model_path_, error);
        if (error) {
            Fail(kUnreadable);
            return std::nullopt;
        }
        // Checked before the buffer is resized, so the file's size cannot cause an allocation
        // above the limit.
        if (size > kMaxModelFileBytes) {
            Fail("The SketchUp file is larger than 50 MB. Leave it out to send the rest.");
            return std::nullopt;
        }
        std::ifstream file(model_path_, std::ios::binary);
        report.model_file.resize(static_cast<std::size_t>(size));
        // Also fails when the file has become shorter since its size was taken, because fewer
        // bytes than asked for can be read.
        if (!file || !file.read(reinterpret_cast<char*>(report.model_file.data()), static_cast<std::streamsize>(size))) {
            Fail(kUnreadable);
            return std::nullopt;
        }
        report.model_file_name = Utf8(model_path_.filename());
    }
    return report;
}

// A failed preparation leaves state_ at Failed and sends nothing. Otherwise the state stays
// Sending until Poll in Draw delivers an outcome.
void FeedbackDialog::Submit() {
    if (!client_) return;
    std::optional<feedback::Report> report = PrepareReport();
    if (!report) return;
    client_->Send(*report);
    state_ = State::Sending;
    status_text_ = "Sending...";
}

}  // namespace gui
