// The feedback form on a headless ImGui context: what Send checks and what the report
// carries, the outcome of a send, the ways the form closes, when it can open and what its
// labels say, and the annotation canvas under scripted pointer input. The client runs over
// a threaded transport whose send function records the request and answers a chosen
// status; the screenshot's texture is a stand-in id.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "gui/FeedbackDialog.h"
#include "http/Transport.h"
#include "window/Event.h"

namespace gui {
namespace {

using testing::GuiTestHarness;
using State = FeedbackDialog::State;
namespace fs = std::filesystem;

// The feedback service as the transport's send function sees it.
struct FakeService {
    // Guards `sent`, which the transport's thread fills while the test's thread reads it. `status`
    // and `hold` are atomic, so they can be changed without it.
    std::mutex mutex;
    std::vector<http::Request> sent;
    std::atomic<long> status{201};
    std::atomic<bool> hold{false};  // the send waits while this is set

    // The request is recorded before the wait, and the lock is released by then, so a test can
    // look at a request that is still being held. The status is read last, so a change made during
    // the hold still counts.
    http::Outcome Send(const http::Request& request) {
        {
            std::lock_guard lock(mutex);
            sent.push_back(request);
        }
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return status.load();
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return sent.size();
    }
    // Returns a copy, so the lock need not outlive the call. An index past the recorded requests
    // throws through `at`.
    std::string Body(std::size_t index) {
        std::lock_guard lock(mutex);
        return std::string(sent.at(index).body.begin(), sent.at(index).body.end());
    }
};

// The value of a text part, or nothing when the form has no such part.
std::optional<std::string> TextPart(const std::string& body, const std::string& name) {
    // The blank line directly after the name is part of the search, so a part that carries a file
    // name or further headers is not taken for a text part.
    const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    const auto at = body.find(head);
    if (at == std::string::npos) return std::nullopt;
    const auto begin = at + head.size();
    // The value runs up to the line break and two dashes that begin the next boundary.
    return body.substr(begin, body.find("\r\n--", begin) - begin);
}

// Matches just the start of the part's header, so it finds file parts as well as text parts.
bool HasPart(const std::string& body, const std::string& name) {
    return body.find("form-data; name=\"" + name + "\"") != std::string::npos;
}

// The size a PNG part's header gives, read from its IHDR chunk.
std::pair<int, int> PngPartSize(const std::string& body) {
    const auto at = body.find("\x89PNG\r\n\x1a\n");
    // The 24 bytes are the signature (8), the chunk's length and type (4 each), and the width and
    // height (4 each). Without a PNG, or with one cut short, the result is {0, 0}.
    if (at == std::string::npos || at + 24 > body.size()) return {0, 0};
    auto word = [&](std::size_t offset) {
        int value = 0;
        // PNG numbers have their highest byte first: 00 00 03 C0 gives 3 * 256 + 192 = 960. The
        // cast keeps bytes above 127 from counting as negative.
        for (int i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(body[at + offset + i]);
        return value;
    };
    // The width follows the 8 bytes of signature and 8 of chunk header, and the height comes 4
    // bytes later.
    return {word(16), word(20)};
}

CapturedImage Grey(int width, int height) {
    // Four bytes per pixel. The cast comes first so that the multiplication is done in
    // `std::size_t` and not in `int`.
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 128)};
}

// Holds a dialog wired to the fake service and to texture functions that only count. `h` is
// declared first, so the ImGui context exists before the dialog and outlives it. `dialog` is
// optional so that it can be built in the constructor's body and taken down at a chosen moment in
// the destructor.
struct FormFixture {
    explicit FormFixture(const testing::HarnessOptions& options = {}) : h(options) {
        ScreenshotTextures textures;
        textures.make = [this](const CapturedImage&) {
            ++textures_made;
            return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(7));
        };
        textures.destroy = [this](ImTextureID) { ++textures_destroyed; };
        dialog.emplace(std::move(textures));
        dialog->SetClient(feedback::Client(std::make_unique<http::ThreadedTransport>(
                                               [this](const http::Request& request) { return service.Send(request); }),
                                           "http://127.0.0.1:9/api/feedback"),
                          "linux");
    }
    ~FormFixture() {
        // Has to come before the reset: the reset waits for a running send, and a send does not
        // return while `hold` is set.
        service.hold = false;
        dialog.reset();  // waits for a running send
    }

    // Asks for a capture and delivers it in one go, with no frame in between. The capture may also
    // be an error text, which stands for a failed capture.
    void Open(std::expected<CapturedImage, std::string> capture = Grey(960, 640), fs::path model = {}) {
        dialog->RequestCapture();
        dialog->Open(std::move(capture), std::move(model));
    }
    // Opens again with another capture or model file.
    void Reopen(std::expected<CapturedImage, std::string> capture, fs::path model = {}) {
        dialog->Close();
        Open(std::move(capture), std::move(model));
    }
    void Frame() { h.RunFrame([this] { dialog->Draw(); }); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Frames until the send has an outcome (bounded).
    void AwaitOutcome() {
        // Each round draws a frame as well as sleeping, which gives the dialog the chance to take
        // up the answer. After 2000 rounds of 2 ms, at least 4 seconds, it gives up with the state
        // still Sending, and the caller's next check fails.
        for (int i = 0; i < 2000 && dialog->GetState() == State::Sending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frame();
        }
    }
    void Click(std::string_view label) {
        h.Click(h.ItemCenter(label, FeedbackDialog::kTitle), [this] { dialog->Draw(); });
    }
    // Looks at the first item with this label. A label that was not drawn gives false, so only a
    // true answer proves that the item is there.
    bool Disabled(std::string_view label) const {
        const auto items = h.Items(label, FeedbackDialog::kTitle);
        return !items.empty() && items.front().disabled;
    }
    bool Shown() const { return h.WindowActive(FeedbackDialog::kTitle); }

    GuiTestHarness h;
    FakeService service;
    std::optional<FeedbackDialog> dialog;
    int textures_made = 0;
    int textures_destroyed = 0;
};

// A file of exactly `size` bytes (sparse).
fs::path FileOfSize(const fs::path& folder, const char* name, std::uintmax_t size) {
    const fs::path file = folder / name;
    // Writing one byte creates the file. The temporary stream closes at the end of this statement,
    // before the file is resized.
    std::ofstream(file, std::ios::binary).put('S');
    fs::resize_file(file, size);
    return file;
}

// The process id in the name keeps test processes that run at the same time apart. Within one
// process the path is the same for each instance, so only one may be alive at a time. The
// destructor removes the folder with all its contents.
struct ScratchFolder {
    ScratchFolder() : path(fs::temp_directory_path() / ("zeltrav-feedback-form-" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

TEST(FeedbackForm, SendChecksTheFormAndTheReportCarriesWhatItShows) {
    ScratchFolder scratch;
    const fs::path exact = FileOfSize(scratch.path, "exact.skp", kMaxModelFileBytes);
    const fs::path over = FileOfSize(scratch.path, "over.skp", kMaxModelFileBytes + 1);
    // Noise does not compress: its PNG is larger than the 10 MiB limit.
    CapturedImage noise = Grey(2000, 1500);
    std::uint32_t seed = 1;
    // The seed is fixed, so every run gets the same noise. The top byte is used because the low
    // bits of such a generator repeat after short periods. The image has 2000 * 1500 * 4 =
    // 12,000,000 bytes, above the 10,485,760 of 10 MiB.
    for (auto& byte : noise.pixels) byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);

    // One row of the table: `setup` changes an opened form, `failure` is the status text expected
    // when Send refuses, and `check` looks at the body that was sent. `check` is null in the rows
    // that expect a failure and is called only in the others.
    struct Case {
        const char* name;
        std::function<void(FormFixture&)> setup;
        const char* failure;  // nullptr: sent
        std::function<void(const std::string& body)> check;
    };
    const Case cases[] = {
        {"e-mail without an at sign", [](FormFixture& f) { f.dialog->Form().email = "bob"; },
         "Enter a valid email address, or leave it empty.", nullptr},
        {"only an at sign", [](FormFixture& f) { f.dialog->Form().email = "@"; }, nullptr,
         [](const std::string& body) { EXPECT_EQ(TextPart(body, "email"), "@"); }},
        {"a name and an at sign", [](FormFixture& f) { f.dialog->Form().email = "bob@"; }, nullptr,
         [](const std::string& body) { EXPECT_EQ(TextPart(body, "email"), "bob@"); }},
        {"blanks around the address and the message",
         [](FormFixture& f) {
             f.dialog->Form().email = " bob@x ";
             f.dialog->Form().message = " \t It broke\r\n ";
         },
         nullptr,
         [](const std::string& body) {
             // Blanks go from both ends of the address and the message, while the space inside "It
             // broke" stays.
             EXPECT_EQ(TextPart(body, "email"), "bob@x");
             EXPECT_EQ(TextPart(body, "message"), "It broke");
             EXPECT_EQ(TextPart(body, "platform"), "linux");
             EXPECT_EQ(TextPart(body, "viewport"), "960x640");
             EXPECT_EQ(PngPartSize(body), (std::pair{960, 640}));
             EXPECT_FALSE(HasPart(body, "model"));
         }},
        {"screenshot left out", [](FormFixture& f) { f.dialog->Form().include_screenshot = false; }, nullptr,
         [](const std::string& body) {
             EXPECT_FALSE(HasPart(body, "screenshot"));
             // The viewport still tells the capture's size when the picture itself is left out.
             // Only a failed capture gives 0x0, as in the next case.
             EXPECT_EQ(TextPart(body, "viewport"), "960x640");
         }},
        {"capture failed", [](FormFixture& f) { f.Reopen(std::unexpected(std::string("no pixels today"))); }, nullptr,
         [](const std::string& body) {
             EXPECT_FALSE(HasPart(body, "screenshot"));
             EXPECT_EQ(TextPart(body, "viewport"), "0x0");
         }},
        {"screenshot too large", [&](FormFixture& f) { f.Reopen(noise); },
         "The screenshot is too large to send. Leave it out to send the text only.", nullptr},
        {"model file of exactly 50 MiB",
         [&](FormFixture& f) {
             // The limit is inclusive: a file of exactly this size is sent, and the next case
             // shows that one byte more is refused.
             f.Reopen(Grey(960, 640), exact);
             f.dialog->Form().attach_model = true;
         },
         nullptr,
         [](const std::string& body) {
             EXPECT_NE(body.find("name=\"model\"; filename=\"exact.skp\""), std::string::npos);
             // The body holds the whole file plus the text parts and headers around it, so it must
             // be larger than the file alone.
             EXPECT_GT(body.size(), kMaxModelFileBytes);
         }},
        {"model file one byte over",
         [&](FormFixture& f) {
             f.Reopen(Grey(960, 640), over);
             f.dialog->Form().attach_model = true;
         },
         "The SketchUp file is larger than 50 MB. Leave it out to send the rest.", nullptr},
        {"model file that cannot be read",
         [&](FormFixture& f) {
             // Nothing creates this file, so reading it fails.
             f.Reopen(Grey(960, 640), scratch.path / "missing.skp");
             f.dialog->Form().attach_model = true;
         },
         "Could not read the SketchUp file. Leave it out to send the rest.", nullptr},
        {"attach box ticked without a file", [](FormFixture& f) { f.dialog->Form().attach_model = true; }, nullptr,
         [](const std::string& body) { EXPECT_FALSE(HasPart(body, "model")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f;
        f.Open();
        f.dialog->Form().message = "It broke";
        c.setup(f);
        // Added after `setup`, so a setup that closes and reopens the form cannot affect it.
        f.dialog->Strokes().push_back({AnnotationTool::Box, 0xFF4D4DFF, 4, {{10, 10}, {50, 40}}});
        // Taken after `setup` and just before Send, so the comparisons below show what Send
        // changed and nothing else.
        const FeedbackDialog::Fields before = f.dialog->Form();
        f.dialog->Submit();
        if (c.failure != nullptr) {
            EXPECT_EQ(f.dialog->GetState(), State::Failed);
            EXPECT_EQ(f.dialog->StatusText(), c.failure);
            // A send started by mistake would run on another thread. The pause gives it time to be
            // recorded before the count is checked.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(f.service.Count(), 0u);
            // Nothing the user made is lost.
            EXPECT_EQ(f.dialog->Form().message, before.message);
            EXPECT_EQ(f.dialog->Form().email, before.email);
            EXPECT_EQ(f.dialog->Form().include_screenshot, before.include_screenshot);
            EXPECT_EQ(f.dialog->Form().attach_model, before.attach_model);
            EXPECT_EQ(f.dialog->Strokes().size(), 1u);
            continue;
        }
        // No frame has run since `Submit`, so the state and its text change within the call
        // itself, before the answer arrives.
        EXPECT_EQ(f.dialog->GetState(), State::Sending);
        EXPECT_EQ(f.dialog->StatusText(), "Sending...");
        f.AwaitOutcome();
        // Stops the test before `Body(0)` would ask for a request that is not there.
        ASSERT_EQ(f.service.Count(), 1u);
        c.check(f.service.Body(0));
    }
}

TEST(FeedbackForm, SendIsDisabledForABlankMessage) {
    FormFixture f;
    f.Open();
    f.Frames(2);
    // A message of spaces, tabs and line breaks counts as blank. In " x " one other character is
    // enough to enable Send, whatever surrounds it.
    for (const auto& [message, disabled] : {std::pair{"", true}, std::pair{" \n\t \r\n", true}, std::pair{" x ", false}}) {
        SCOPED_TRACE(message);
        f.dialog->Form().message = message;
        f.Frames(2);
        EXPECT_EQ(f.Disabled("Send"), disabled);
    }
}

// At the default window size the Send button lay below the form's visible part until the
// details column was scrolled.
TEST(FeedbackForm, SendIsInSightAtTheDefaultWindowSize) {
    ScratchFolder scratch;
    // The long file name lengthens the attach label, which puts more strain on the layout than a
    // short one would.
    const fs::path model = FileOfSize(scratch.path, "a house with a rather long name.skp", 1000);
    for (const ImVec2 display : {ImVec2(960, 640), ImVec2(800, 600), ImVec2(1280, 800)}) {
        SCOPED_TRACE(display.x);
        FormFixture f(testing::HarnessOptions{.display_size = display});
        f.Open(Grey(960, 640), model);
        f.dialog->Form().message = "The roof is gone.";
        f.Frames(3);
        const auto send = f.h.Items("Send", FeedbackDialog::kTitle);
        ASSERT_EQ(send.size(), 1u);
        EXPECT_TRUE(send.front().visible);
        const ImRect inner = f.h.FindWindow(FeedbackDialog::kTitle)->InnerRect;
        // The whole button must lie inside the window's inner rectangle. `visible` alone would
        // also hold for a button that is partly cut off.
        EXPECT_TRUE(inner.Contains(send.front().rect));
    }
}

TEST(FeedbackForm, ACapturelessFormHasNoScreenshotChoice) {
    FormFixture f;
    f.Open(std::unexpected(std::string("the workspace could not be captured")));
    f.Frames(2);
    // Nothing in the test unticks the box, so opening without a capture must have done it.
    EXPECT_FALSE(f.dialog->Form().include_screenshot);
    EXPECT_TRUE(f.Disabled("Include screenshot"));
    EXPECT_EQ(f.textures_made, 0);
    // The error text handed over as the capture ends up inside the sentence shown to the user.
    EXPECT_TRUE(testing::DrewText(*f.h.DrawData(), "No screenshot is available: the workspace could not be captured."));
}

TEST(FeedbackForm, OutcomeOfASend) {
    struct Case {
        const char* name;
        long status;
        State state;
        const char* text;
    };
    const Case cases[] = {
        {"accepted", 201, State::Sent, "Thank you! Your feedback was sent."},
        {"too many", 429, State::Failed, "Sending failed: too many reports were sent recently. Try again in a moment."},
        {"refused", 503, State::Failed, "Sending failed: the feedback service answered 503. Try again in a moment."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f;
        f.service.status = c.status;
        f.Open();
        f.dialog->Form().message = "It broke";
        f.dialog->Form().email = "bob@x";
        f.Frames(2);
        f.Click("Send");
        f.AwaitOutcome();
        EXPECT_EQ(f.dialog->GetState(), c.state);
        EXPECT_EQ(f.dialog->StatusText(), c.text);
        EXPECT_EQ(f.dialog->Form().email, "bob@x");
        // Success clears the message but keeps the address for the next report. A failure keeps
        // both, so the user can send again.
        EXPECT_EQ(f.dialog->Form().message, c.state == State::Sent ? "" : "It broke");
        if (c.state == State::Sent) {
            EXPECT_TRUE(f.Disabled("Send"));
            // The delay runs on the harness's clock, so the test need not wait for real. 1.0 s
            // stays short of the 1.2 s delay, and the further 0.25 s makes 1.25 s and passes it.
            f.h.AdvanceTime(1.0);
            f.Frame();
            EXPECT_TRUE(f.dialog->IsOpen()) << "still open after 1 s";
            f.h.AdvanceTime(0.25);
            f.Frame();
            EXPECT_FALSE(f.dialog->IsOpen()) << "closed 1.2 s after the answer";
        } else {
            f.Frames(2);
            EXPECT_TRUE(f.dialog->IsOpen());
            EXPECT_FALSE(f.Disabled("Send")) << "Send again";
        }
    }
}

TEST(FeedbackForm, AnAnswerAfterClosingStillCountsAndTheNextOpeningResetsIt) {
    FormFixture f;
    // Holding the answer back until after `Close` fixes the order of the two, which would
    // otherwise depend on thread timing.
    f.service.hold = true;
    f.Open();
    f.dialog->Form().message = "It broke";
    f.dialog->Submit();
    f.dialog->Close();
    f.service.hold = false;
    // The frames drawn in here belong to a closed form, which still has to take up the answer.
    f.AwaitOutcome();
    EXPECT_EQ(f.dialog->GetState(), State::Sent);
    EXPECT_EQ(f.dialog->StatusText(), "Thank you! Your feedback was sent.");
    f.Open();
    EXPECT_EQ(f.dialog->GetState(), State::Editing);
    EXPECT_EQ(f.dialog->StatusText(), "");
}

TEST(FeedbackForm, WaysToCloseIt) {
    struct Case {
        const char* name;
        std::function<void(FormFixture&)> act;
        bool closes;
    };
    const Case cases[] = {
        {"Escape with no widget active",
         [](FormFixture& f) {
             f.h.TapKey(window::key::kEscape);
             f.Frames(2);
         },
         true},
        {"Escape while typing in the message box",
         [](FormFixture& f) {
             // The click makes the message box active, so the Escape below ends the typing and
             // does not reach the form.
             f.Click("##message");
             f.h.TypeText("abc");
             f.Frame();
             f.h.TapKey(window::key::kEscape);
             f.Frames(2);
         },
         false},
        {"Escape while sending",
         [](FormFixture& f) {
             // Not released in this case, so the send is still running at the checks. The
             // fixture's destructor lets it go.
             f.service.hold = true;
             f.dialog->Form().message = "It broke";
             f.dialog->Submit();
             f.h.TapKey(window::key::kEscape);
             f.Frames(2);
         },
         false},
        {"Cancel", [](FormFixture& f) { f.Click("Cancel"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f;
        f.Open();
        f.Frames(3);
        ASSERT_TRUE(f.Shown());
        c.act(f);
        EXPECT_EQ(f.dialog->IsOpen(), !c.closes);
        // `IsOpen` changes at once, but the window counts as shown or gone only by what the latest
        // frame drew, hence one more frame.
        f.Frame();
        EXPECT_EQ(f.Shown(), !c.closes);
    }
}

TEST(FeedbackForm, WhileSendingNothingClosesIt) {
    FormFixture f;
    f.service.hold = true;
    f.Open();
    f.Frames(2);
    // Checked before sending, so that its absence further down is a change and not the window's
    // usual look.
    ASSERT_TRUE(f.h.FindWindow(FeedbackDialog::kTitle)->HasCloseButton);
    f.dialog->Form().message = "It broke";
    f.Click("Send");
    f.Frames(2);
    EXPECT_EQ(f.dialog->GetState(), State::Sending);
    EXPECT_TRUE(f.Disabled("Cancel"));
    // The button's label changes while sending, so it is looked up by its new text.
    EXPECT_TRUE(f.Disabled("Sending..."));
    EXPECT_TRUE(f.Disabled("##message"));
    EXPECT_FALSE(f.h.FindWindow(FeedbackDialog::kTitle)->HasCloseButton);
    f.service.hold = false;
    f.AwaitOutcome();
    EXPECT_EQ(f.dialog->GetState(), State::Sent);
}

TEST(FeedbackForm, TheTextureGoesWithTheNextDrawAfterClosing) {
    FormFixture f;
    f.Open();
    EXPECT_EQ(f.textures_made, 1);
    EXPECT_TRUE(f.dialog->HasTexture());
    f.Frames(2);
    f.dialog->Close();
    // The draw data of the last frame still names the texture, so closing must leave it alive
    // until the next draw. The pixels in memory are dropped at once.
    EXPECT_EQ(f.textures_destroyed, 0);
    EXPECT_TRUE(f.dialog->Screenshot().pixels.empty());
    f.Frame();
    EXPECT_EQ(f.textures_destroyed, 1);
    EXPECT_FALSE(f.dialog->HasTexture());
}

TEST(FeedbackForm, WhenItCanOpen) {
    FormFixture f;
    EXPECT_TRUE(f.dialog->CanOpen());
    // A pending capture already blocks another opening, before any form is shown.
    f.dialog->RequestCapture();
    EXPECT_FALSE(f.dialog->CanOpen()) << "capture pending";
    f.dialog->Open(Grey(4, 4), {});
    EXPECT_FALSE(f.dialog->CanOpen()) << "open";
    f.dialog->Close();
    EXPECT_TRUE(f.dialog->CanOpen());

    // This dialog never gets a client, so it has nowhere to send a report and refuses to open. It
    // must also drop the pending capture, or the request would stand for good.
    FeedbackDialog without_client{ScreenshotTextures{}};
    EXPECT_FALSE(without_client.CanOpen());
    without_client.RequestCapture();
    without_client.Open(Grey(4, 4), {});
    EXPECT_FALSE(without_client.IsOpen());
    EXPECT_FALSE(without_client.CaptureRequested()) << "the capture is dropped";
}

// A capture whose pixels do not fill its size would overrun the texture upload and the
// encoder: the form treats it as no image.
TEST(FeedbackForm, ACaptureWithTooFewPixelsIsNoImage) {
    FormFixture f;
    // A 4 x 4 image needs 4 * 4 * 4 = 64 bytes and gets 10.
    f.Open(CapturedImage{4, 4, std::vector<std::uint8_t>(10, 255)});
    EXPECT_TRUE(f.dialog->IsOpen());
    EXPECT_FALSE(f.dialog->HasImage());
    EXPECT_FALSE(f.dialog->Form().include_screenshot);
    EXPECT_EQ(f.textures_made, 0);
    f.dialog->Form().message = "It broke";
    f.dialog->Submit();
    f.AwaitOutcome();
    ASSERT_EQ(f.service.Count(), 1u);
    // The claimed 4 x 4 size is dropped along with the pixels, so the report reads as if there had
    // been no capture.
    EXPECT_EQ(TextPart(f.service.Body(0), "viewport"), "0x0");
}

TEST(FeedbackForm, AttachLabelAndNote) {
    struct Case {
        const char* name;
        fs::path path;
        bool attach;
        const char* label;
        const char* note;
        bool disabled;
    };
    const Case cases[] = {
        {"no file", "", false, "Attach SketchUp file", "No SketchUp file is available for this model.", true},
        {"file offered", "/models/house.skp", false, "Attach SketchUp file (house.skp)",
         "Attach the saved file if needed; unsaved edits are not included.", false},
        {"file attached", "/models/house.skp", true, "Attach SketchUp file (house.skp)",
         "The saved file is attached; unsaved edits are not included.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f;
        // The file need not exist here: the label takes its name from the path, and nothing is
        // sent that would read it.
        f.Open(Grey(960, 640), c.path);
        f.dialog->Form().attach_model = c.attach;
        f.Frames(2);
        EXPECT_EQ(f.dialog->AttachLabel(), c.label);
        EXPECT_EQ(f.dialog->NoteText(), std::string("Screenshot captured when you opened this form. ") + c.note);
        EXPECT_EQ(f.Disabled(c.label), c.disabled);
    }
}

// ---- the canvas and its tool bar, drawn alone in a 400 x 300 window -----------------------

struct CanvasFixture : FormFixture {
    CanvasFixture() { Open(Grey(800, 600)); }  // shown at half size
    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // 300 units for the canvas and 120 for the tool bar above it. An image of 800 x 600 fitted
        // into 400 x 300 has scale 0.5 both ways.
        ImGui::SetNextWindowSize(ImVec2(400, 300 + 120));
        // Without padding and spacing the child window gets its full 400 x 300, which the exact
        // scale depends on.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::Begin("Canvas", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                         ImGuiWindowFlags_NoSavedSettings);
        dialog->DrawToolbar();
        ImGui::BeginChild("##screenshot", ImVec2(400, 300));
        dialog->DrawCanvas();
        ImGui::EndChild();
        ImGui::End();
        ImGui::PopStyleVar(2);
    }
    // Draws the tool bar and canvas alone. The inherited `Frame` draws the whole form instead,
    // where the canvas has another place and scale.
    void CanvasFrame() { h.RunFrame([this] { Draw(); }); }
    // Read from a frame already drawn, so at least one has to run before this, `Scale` or `At` is
    // used.
    ImVec2 CanvasOrigin() const { return h.ItemRect("##canvas")->Min; }
    float Scale() const { return h.ItemRect("##canvas")->GetWidth() / 800.0f; }
    // Display position of a screenshot point.
    ImVec2 At(float x, float y) const {
        // At scale 0.5 the screenshot point (200, 200) lies 100 units right of and below the
        // canvas origin.
        const ImVec2 origin = CanvasOrigin();
        return ImVec2(origin.x + x * Scale(), origin.y + y * Scale());
    }
};

TEST(FeedbackCanvas, APenStrokeAtHalfScaleIsEightWideAndSamplesEveryTwoPixels) {
    CanvasFixture f;
    f.CanvasFrame();
    f.CanvasFrame();
    ASSERT_FLOAT_EQ(f.Scale(), 0.5f);
    f.h.MovePointer(f.At(200, 200));
    f.CanvasFrame();
    f.h.PressButton();
    f.CanvasFrame();
    ASSERT_TRUE(f.dialog->CurrentStroke().has_value());
    // Stroke widths are kept in screenshot pixels: 8 of them cover 4 display units at half scale.
    EXPECT_FLOAT_EQ(f.dialog->CurrentStroke()->width, 8);
    // ImGui keeps the pointer on whole display units: one of them is 2 screenshot pixels.
    f.CanvasFrame();
    EXPECT_EQ(f.dialog->CurrentStroke()->points.size(), 1u) << "held still";
    f.h.MovePointer(f.At(201, 201));  // half a unit each way: floored, no move
    f.CanvasFrame();
    EXPECT_EQ(f.dialog->CurrentStroke()->points.size(), 1u);
    f.h.MovePointer(f.At(202, 200));  // 2 pixels
    f.CanvasFrame();
    ASSERT_EQ(f.dialog->CurrentStroke()->points.size(), 2u);
    EXPECT_FLOAT_EQ(f.dialog->CurrentStroke()->points[1].x, 202);
    f.h.ReleaseButton();
    f.CanvasFrame();
    // Releasing the button moves the stroke from the current one into the finished list.
    EXPECT_FALSE(f.dialog->CurrentStroke().has_value());
    ASSERT_EQ(f.dialog->Strokes().size(), 1u);
    EXPECT_EQ(f.dialog->Strokes()[0].color, 0xFF4D4DFFu);
}

TEST(FeedbackCanvas, AClickLeavesAPenDotButNoArrowOrBox) {
    for (const auto& [tool, strokes] : {std::pair{"Pen", 1u}, std::pair{"Arrow", 0u}, std::pair{"Box", 0u}}) {
        SCOPED_TRACE(tool);
        CanvasFixture f;
        f.CanvasFrame();
        f.h.Click(f.h.ItemCenter(tool), [&] { f.Draw(); });
        // Press and release happen at the same point. One point is enough for a pen dot, but an
        // arrow or a box needs two distinct ends, so nothing is kept.
        f.h.Click(f.At(300, 300), [&] { f.Draw(); });
        EXPECT_EQ(f.dialog->Strokes().size(), strokes);
    }
}

TEST(FeedbackCanvas, ArrowsKeepTheirEndsAndUndoClearAndCtrlZTakeMarksBack) {
    CanvasFixture f;
    f.CanvasFrame();
    EXPECT_TRUE(f.h.Items("Undo").front().disabled);
    EXPECT_TRUE(f.h.Items("Clear").front().disabled);
    f.h.Click(f.h.ItemCenter("Arrow"), [&] { f.Draw(); });
    f.h.Click(f.h.ItemCenter("Blue"), [&] { f.Draw(); });
    for (int i = 0; i < 3; ++i) {
        f.h.MovePointer(f.At(100, 100 + 50.0f * i));
        f.CanvasFrame();
        f.h.PressButton();
        f.CanvasFrame();
        // A stop on the way. An arrow keeps only its start and latest end, so this point must be
        // replaced by the next one, and the first arrow runs from (100, 100) to (400, 150).
        f.h.MovePointer(f.At(300, 120 + 50.0f * i));
        f.CanvasFrame();
        f.h.MovePointer(f.At(400, 150 + 50.0f * i));
        f.CanvasFrame();
        f.h.ReleaseButton();
        f.CanvasFrame();
    }
    ASSERT_EQ(f.dialog->Strokes().size(), 3u);
    EXPECT_EQ(f.dialog->Strokes()[0].tool, AnnotationTool::Arrow);
    EXPECT_EQ(f.dialog->Strokes()[0].color, 0xFFFFA34Du);
    ASSERT_EQ(f.dialog->Strokes()[0].points.size(), 2u);
    EXPECT_FLOAT_EQ(f.dialog->Strokes()[0].points[1].x, 400);
    EXPECT_FLOAT_EQ(f.dialog->Strokes()[0].points[1].y, 150);
    EXPECT_FALSE(f.h.Items("Undo").front().disabled);

    // The three arrows go in three ways: the key leaves two, the Undo button one and Clear none.
    f.h.TapKey(window::key::kZ, window::kModControl);
    f.CanvasFrame();
    f.CanvasFrame();
    EXPECT_EQ(f.dialog->Strokes().size(), 2u);
    f.h.Click(f.h.ItemCenter("Undo"), [&] { f.Draw(); });
    EXPECT_EQ(f.dialog->Strokes().size(), 1u);
    f.h.Click(f.h.ItemCenter("Clear"), [&] { f.Draw(); });
    EXPECT_TRUE(f.dialog->Strokes().empty());
}

TEST(FeedbackCanvas, CtrlZWhileTypingTheMessageKeepsTheMarks) {
    // Uses the whole form, since the message box is not part of what the canvas fixture draws.
    FormFixture f;
    f.Open();
    f.dialog->Strokes().push_back({AnnotationTool::Pen, 0xFF4D4DFF, 4, {{10, 10}}});
    f.Frames(2);
    f.Click("##message");
    f.h.TypeText("abc");
    f.Frame();
    // The message box is active here, so the shortcut belongs to the text and the mark stays.
    f.h.TapKey(window::key::kZ, window::kModControl);
    f.Frames(2);
    EXPECT_EQ(f.dialog->Strokes().size(), 1u);
    f.h.TapKey(window::key::kEscape);  // leaves the message box, the form stays
    f.Frames(2);
    ASSERT_TRUE(f.dialog->IsOpen());
    // The same key with no text field active now takes the mark back, which shows that it was the
    // typing that kept it before.
    f.h.TapKey(window::key::kZ, window::kModControl);
    f.Frames(2);
    EXPECT_TRUE(f.dialog->Strokes().empty());
}

}  // namespace
}  // namespace gui
