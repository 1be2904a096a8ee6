// The program with its interface in a real SDL window: input arrives as SDL events pushed
// into the window's queue (so the window layer's translation and the interface's event
// handling run as for a user), and after each step the whole window is captured through
// the interface snapshot and probed. A failing probe leaves its PNG in the test folder.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "application/Application.h"
#include "fixtures/ModelFixtures.h"
#include "project/ProjectCodec.h"
#include "gui/Gui.h"
#include "http_support/LocalHttpServer.h"
#include "window/AppWindow.h"

namespace {

namespace fs = std::filesystem;

// Runs the whole application in an SDL window and judges it by the pixels of captured frames. A
// test gives WindowRun a list of steps; the frame callback in Run pushes a step's events, lets
// some frames pass, requests a PNG, and on a later frame loads it and hands it to the step's
// check. The steps of one run share one application, so each starts in the state the last one
// left. Click positions and probe rectangles are fixed numbers for a 960 x 640 window. Folders and
// service addresses reach the application through environment variables, which must be set before
// Run.
struct Rgb {
    int r, g, b;
};

// A captured window: RGBA rows from the top, in framebuffer pixels.
struct Capture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    fs::path file;

    // Four bytes per pixel, row by row: in a 960 wide capture (300, 10) starts at byte (10 * 960 +
    // 300) * 4 = 39600. There is no range check, so x and y must lie inside the picture.
    Rgb At(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // The tolerance holds for each channel on its own, both ends included: kDeep's red of 18
    // accepts 12 to 24.
    bool Near(int x, int y, Rgb expected, int tolerance = 6) const {
        const Rgb actual = At(x, y);
        return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
               std::abs(actual.b - expected.b) <= tolerance;
    }
    // Some pixel of the rectangle has the colour.
    bool AnyNear(int x0, int y0, int x1, int y1, Rgb expected, int tolerance = 6) const {
        // x1 and y1 are excluded, so a rectangle may end at the capture's width or height, as (0,
        // 610, 80, 640) does in a 640 high window. An empty rectangle gives false.
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (Near(x, y, expected, tolerance)) return true;
            }
        }
        return false;
    }
};

// One step of a run: push events, let frames pass, then capture.
struct Step {
    // Null when the step only waits and takes a picture.
    std::function<void(Uint32 window_id)> act;
    // Null when the picture needs no probing; it is still taken and awaited, which gives the
    // interface time to react before the next step.
    std::function<void(const Capture&)> check;
};

class WindowRun {
public:
    // The folder name is the same in each run of a test, so what an earlier failure left there is
    // removed first. Otherwise an old step-0.png would pass for the new picture.
    explicit WindowRun(std::string name) : folder_(fs::temp_directory_path() / ("zeltrav-gui-window-" + name)) {
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
        setenv("ZELTRAV_DATA_DIR", (folder_ / "data").c_str(), 1);
    }
    ~WindowRun() {
        // HasFailure asks about the current test, so the object must be a local of the test body:
        // it then dies while that test's result is still the current one.
        if (!::testing::Test::HasFailure()) fs::remove_all(folder_);
    }

    const fs::path& Folder() const { return folder_; }

    // Drives the steps as a small state machine inside the frame callback, because RunApp holds
    // the thread until the window quits. A step passes through three phases: count down and push
    // events, count down and request the picture, then poll for the file and check it.
    void Run(std::vector<Step> steps, application::AppOptions options = {}) {
        application::ServiceFactory services;
        services.make_interface = gui::MakeGui;
        application::Application app(std::move(options), services);
        std::deque<Step> pending(steps.begin(), steps.end());
        // Filled in by init, before the first frame uses it to quit.
        window::AppWindow* window = nullptr;
        int wait = 5;  // frames before the first step: the interface lays itself out
        int index = 0;
        // Set from the request of a picture until its check has run.
        std::optional<fs::path> awaited;
        // True while the front step's events are in and its picture is not yet requested.
        bool acted = false;
        window::AppCallbacks callbacks;
        callbacks.init = [&](window::AppWindow& w) {
            window = &w;
            app.Init(w);
        };
        callbacks.event = [&](const window::Event& event) { app.OnEvent(event); };
        callbacks.cleanup = [&] { app.Cleanup(); };
        callbacks.frame = [&] {
            // The application draws first in each callback, also while a picture is awaited, since
            // the snapshot can only come from frames that go on running.
            app.Frame();
            if (awaited) {
                // The file appears some frames after the request, so this polls once per frame
                // without counting down.
                if (!fs::exists(*awaited)) return;
                const Capture capture = Load(*awaited);
                SCOPED_TRACE("step " + std::to_string(index) + ", picture " + awaited->string());
                // An ASSERT that fails in a check leaves only that lambda; the remaining steps
                // still run.
                if (pending.front().check) pending.front().check(capture);
                // Only now, since act and check are called through the front element.
                pending.pop_front();
                awaited.reset();
                ++index;
                // One, so the countdown below reaches zero in this same frame and the next step's
                // events go in at once.
                wait = 1;
            }
            if (pending.empty()) {
                window->Quit();
                return;
            }
            // With wait at 5 the first four frames return here and the fifth pushes the events;
            // wait is then 4, so the ninth frame requests the picture.
            if (--wait > 0) return;
            if (!acted) {
                // The events go in now; a click finishes in the frame after its press, so the
                // picture is taken a few frames later.
                if (pending.front().act) pending.front().act(SDL_GetWindowID(SDL_GL_GetCurrentWindow()));
                acted = true;
                wait = 4;
                return;
            }
            acted = false;
            awaited = folder_ / ("step-" + std::to_string(index) + ".png");
            app.RequestSnapshot({*awaited, application::SnapshotKind::Interface, false});
        };
        const auto ran = window::RunApp(window::AppDesc{}, callbacks);
        ASSERT_TRUE(ran.has_value()) << ran.error();
        // Catches a window that closed before the list was done, which RunApp can report as a
        // normal end.
        EXPECT_TRUE(pending.empty()) << pending.size() << " steps never captured";
    }

private:
    static Capture Load(const fs::path& file) {
        Capture capture;
        int channels = 0;
        // The last argument makes stb_image deliver RGBA whatever the file holds, which the stride
        // of 4 in Capture::At depends on.
        unsigned char* data = stbi_load(file.c_str(), &capture.width, &capture.height, &channels, 4);
        if (data != nullptr) {
            capture.pixels.assign(data, data + static_cast<std::size_t>(capture.width) * capture.height * 4);
            stbi_image_free(data);
        }
        capture.file = file;
        return capture;
    }

    fs::path folder_;
};

// --- input as SDL events
void PushMouse(Uint32 window_id, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void PushButton(Uint32 window_id, int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window_id;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// The motion goes first so the pointer is already at the spot when the press arrives. All three
// events enter the queue within one frame.
void PushClick(Uint32 window_id, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    PushMouse(window_id, x, y);
    PushButton(window_id, x, y, true, button);
    PushButton(window_id, x, y, false, button);
}

// Modifiers travel only inside the key's own two events. No event for the modifier key itself is
// sent, so nothing afterwards tells that it was let go.
void PushKey(Uint32 window_id, SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE) {
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window_id;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        // The key code follows from the current keyboard layout, as it would for a real key.
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }
}

// The blue channels of these three greys lie 13 apart: 25, 38, 51. At the default tolerance of 6
// their ranges are 19 to 31, 32 to 44 and 45 to 57, so no pixel matches two of them. A tolerance
// of 7 would make them overlap.
constexpr Rgb kDeep{18, 22, 25};
constexpr Rgb kBackground{27, 33, 38};
constexpr Rgb kPanel{36, 44, 51};
constexpr Rgb kSelectionBlue{43, 76, 102};
constexpr Rgb kAccent{255, 147, 7};
constexpr Rgb kSelectedBar{108, 182, 238};  // the Outliner's selected row
constexpr Rgb kMarkRed{255, 77, 77};         // the feedback form's first pen colour
constexpr Rgb kSentGreen{140, 214, 171};     // the feedback form's status after sending

TEST(InterfaceWindow, WholeFrameAroundTheViewport) {
    WindowRun run("frame");
    run.Run({{nullptr, [](const Capture& c) {
                  // The size comes first and is fatal, because the coordinates below mean nothing
                  // in a window of another size.
                  ASSERT_EQ(c.width, 960);
                  ASSERT_EQ(c.height, 640);
                  EXPECT_TRUE(c.Near(300, 10, kDeep)) << "menu bar";
                  EXPECT_TRUE(c.AnyNear(390, 30, 410, 85, kBackground)) << "tool bar";
                  EXPECT_TRUE(c.AnyNear(10, 60, 60, 86, kAccent)) << "the active tool's bar under Select";
                  EXPECT_TRUE(c.AnyNear(0, 610, 80, 640, kSelectionBlue)) << "status chip";
                  EXPECT_TRUE(c.Near(630, 300, kBackground)) << "the panel column";
                  EXPECT_FALSE(c.Near(600, 300, kBackground)) << "the viewport left of the column";
                  // The interface greys have a red of at most 36, so a value above 120 cannot be a
                  // panel drawn over the viewport.
                  const Rgb sky = c.At(300, 400);
                  EXPECT_GT(sky.r, 120) << "sky in the centre";
              }}});
}

TEST(InterfaceWindow, EditMenuOpensOnAClickAndEscapeClosesIt) {
    // The same rectangle is probed in both steps, so the second check can only pass if the panel
    // colour seen there before has gone.
    WindowRun run("menu");
    run.Run({
        {[](Uint32 id) { PushClick(id, 73, 13); },
         [](const Capture& c) { EXPECT_TRUE(c.AnyNear(150, 120, 300, 200, kPanel)) << "Edit menu open"; }},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_ESCAPE); },
         [](const Capture& c) { EXPECT_FALSE(c.AnyNear(150, 120, 300, 200, kPanel)) << "Edit menu closed"; }},
    });
}

TEST(InterfaceWindow, LineShortcutMovesTheActiveToolBar) {
    WindowRun run("line");
    run.Run({
        {[](Uint32 id) { PushMouse(id, 300, 400); },
         [](const Capture& c) { EXPECT_TRUE(c.AnyNear(10, 60, 60, 86, kAccent)) << "Select is active"; }},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_L); },
         [](const Capture& c) {
             EXPECT_FALSE(c.AnyNear(10, 78, 60, 86, kAccent)) << "Select no longer active";
             EXPECT_TRUE(c.AnyNear(120, 60, 170, 86, kAccent)) << "Line is active";
         }},
    });
}

// A project with one group "Walls" (a 2 m cube inside) painted with the material "Red".
fs::path WriteWallsProject(const fs::path& folder) {
    // The definition has to exist before the group that refers to it. The cube goes into the
    // definition's entities and not into the model's own, so it is part of the group and is
    // selected and hidden with it.
    model::ModelBuilder builder;
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1});
    const auto definition = builder.AddComponentDefinition("Walls#1");
    fixtures::AddCube(builder, definition.GetEntities(), {0, 0, 0}, 2);
    builder.AddGroup(builder.GetEntities(), "Walls", definition, cgmath::Affine3<double>::Identity(), red);
    auto model = builder.Finish();
    EXPECT_TRUE(model.has_value());
    auto bytes = project::EncodeProject(*model, std::nullopt);
    EXPECT_TRUE(bytes.has_value()) << bytes.error();
    const fs::path file = folder / "walls.zelt";
    // The temporary stream closes at the end of this statement, so the project is fully written
    // before the application opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    return file;
}

// Bounds in place of one exact colour, so faces in different shades of red count. (130, 60, 60)
// passes, while the pen's kMarkRed fails with its green of 77.
bool IsRed(Rgb c) { return c.r > 120 && c.g < 70 && c.b < 70; }

// Red pixels of a region (every second row and column): the group covers thousands, the
// red axis line a few hundred.
int RedCount(const Capture& c, int x0, int y0, int x1, int y1) {
    int count = 0;
    // Every second row and column is a quarter of the pixels, so the count is about a quarter of
    // the red area.
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) count += IsRed(c.At(x, y)) ? 1 : 0;
    }
    return count;
}
// In samples of RedCount, so about 6000 red pixels. The region 0, 100 to 600, 600 gives 300 * 250
// = 75000 samples, of which this is 2 percent.
constexpr int kGroupShown = 1500;

// The centre of the first 9 x 9 red block of the region (a face, not an axis line), if any.
std::optional<std::pair<int, int>> FindRedBlock(const Capture& c, int x0, int y0, int x1, int y1) {
    // x and y are the block's top left corner and it reads 8 pixels further each way. A search
    // region must therefore stay that far from the picture's right and bottom edges.
    auto block = [&](int x, int y) {
        for (int dy = 0; dy < 9; ++dy) {
            for (int dx = 0; dx < 9; ++dx) {
                if (!IsRed(c.At(x + dx, y + dy))) return false;
            }
        }
        return true;
    };
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            // An offset of 4 is the middle of the pixels 0 to 8, which leaves red on all sides of
            // a click there.
            if (block(x, y)) return std::pair(x + 4, y + 4);
        }
    }
    return std::nullopt;
}

// The order of steps matters. The Outliner selection is cleared before the group is clicked in the
// viewport, so the row bar seen next comes from that click. Hide then works on the group still
// selected, and undo has hiding as its latest change.
TEST(InterfaceWindow, SelectingPaintingHidingAndUndoingAGroup) {
    WindowRun run("walls");
    application::AppOptions options;
    // Needs run to exist already, since its constructor empties the folder this writes into.
    options.model = WriteWallsProject(run.Folder());
    // Filled in by the first check and read by later steps, which hold it by reference because the
    // list is built before anything runs.
    std::pair<int, int> group{0, 0};
    run.Run(
        {
            {nullptr,
             [&](const Capture& c) {
                 ASSERT_GT(RedCount(c, 0, 100, 600, 600), kGroupShown) << "the red group in the viewport";
                 const auto red = FindRedBlock(c, 0, 100, 600, 600);
                 ASSERT_TRUE(red.has_value());
                 // A capture position is used as a click position from here on, which holds while
                 // the framebuffer has the same size as the window.
                 group = *red;
             }},
            {[](Uint32 id) { PushClick(id, 757, 222); },  // the Outliner's "Walls" row
             [](const Capture& c) {
                 EXPECT_TRUE(c.AnyNear(620, 90, 960, 370, kSelectedBar, 10)) << "the Outliner's row bar";
             }},
            {[](Uint32 id) { PushClick(id, 300, 500); },  // empty viewport: nothing selected
             [](const Capture& c) {
                 EXPECT_FALSE(c.AnyNear(620, 90, 960, 370, kSelectedBar, 10)) << "no row bar";
             }},
            {[&](Uint32 id) { PushClick(id, group.first, group.second); },  // the group in the viewport
             [](const Capture& c) {
                 EXPECT_TRUE(c.AnyNear(620, 90, 960, 370, kSelectedBar, 10)) << "the Outliner's row bar";
             }},
            {[](Uint32 id) {
                 // A menu and its item take two steps, because the item can be hit only after the
                 // open menu has been drawn.
                 PushClick(id, 176, 13);   // Window
             },
             nullptr},
            {[](Uint32 id) {
                 PushClick(id, 220, 127);  // its fourth item: Materials
             },
             nullptr},
            {[&](Uint32 id) { PushClick(id, group.first, group.second, SDL_BUTTON_RIGHT); },
             [&](const Capture& c) {
                 // Starts 4 pixels away from the click, where the menu's body covers the red face.
                 EXPECT_TRUE(c.AnyNear(group.first + 4, group.second + 4, group.first + 40, group.second + 40, kPanel))
                     << "the context menu at the pointer";
             }},
            {[](Uint32 id) { PushKey(id, SDL_SCANCODE_ESCAPE); }, nullptr},
            {[](Uint32 id) { PushClick(id, 73, 13); }, nullptr},   // Edit
            {[](Uint32 id) { PushClick(id, 85, 218); },            // Hide
             [](const Capture& c) { EXPECT_LT(RedCount(c, 0, 100, 600, 600), kGroupShown) << "the group is hidden"; }},
            {[](Uint32 id) { PushKey(id, SDL_SCANCODE_Z, KMOD_LCTRL); },
             [](const Capture& c) { EXPECT_GT(RedCount(c, 0, 100, 600, 600), kGroupShown) << "shown again by undo"; }},
        },
        std::move(options));
}

// Negative dy scrolls down. No pointer position is set, so a caller moves the pointer over the
// target first. Both the whole and the precise amount are filled in, as a reader may use either.
void PushWheel(Uint32 window_id, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window_id;
    event.wheel.y = dy;
    event.wheel.preciseY = static_cast<float>(dy);
    SDL_PushEvent(&event);
}

void PushText(Uint32 window_id, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_id;
    // Cuts the text to SDL's buffer of 32 bytes with its terminator. String literals choose this
    // overload over the string_view one further down, so a literal longer than 31 bytes would lose
    // its end.
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

// Help > "Report a Bug or Send Feedback..." captures the window and opens the form with it;
// the typed message goes to the local feedback service with the 960 x 640 screenshot.
TEST(InterfaceWindow, FeedbackFromTheHelpMenuReachesTheService) {
    // Listens before the application starts and outlives it, so the address is known for the
    // variable set below.
    nettest::LocalHttpServer server;
    WindowRun run("feedback");
    setenv("ZELTRAV_FEEDBACK_URL", server.Url("/api/feedback").c_str(), 1);
    run.Run({
        {[](Uint32 id) { PushClick(id, 234, 14); }, nullptr},  // Help
        {[](Uint32 id) { PushClick(id, 300, 52); },            // its first item
         [](const Capture& c) {
             EXPECT_TRUE(c.AnyNear(36, 80, 92, 120, kAccent, 10)) << "the form's Pen button";
             EXPECT_GT(c.At(200, 450).r, 150) << "the captured sky, shown through the screenshot texture";
             EXPECT_TRUE(c.AnyNear(40, 210, 550, 230, kDeep, 6)) << "the captured menu bar, scaled down";
         }},
        // A pen line across the screenshot's viewport, one pointer step per frame.
        {[](Uint32 id) {
             // The button stays down over the next steps, so each motion adds to one stroke until
             // the release.
             PushMouse(id, 150, 300);
             PushButton(id, 150, 300, true);
         },
         nullptr},
        {[](Uint32 id) { PushMouse(id, 200, 300); }, nullptr},
        {[](Uint32 id) { PushMouse(id, 250, 300); }, nullptr},
        {[](Uint32 id) { PushMouse(id, 300, 300); }, nullptr},
        {[](Uint32 id) { PushButton(id, 300, 300, false); },
         [](const Capture& c) { EXPECT_TRUE(c.AnyNear(150, 295, 300, 305, kMarkRed, 10)) << "the mark on the canvas"; }},
        {[](Uint32 id) { PushClick(id, 740, 320); }, nullptr},  // the message box
        {[](Uint32 id) { PushText(id, "It broke"); }, nullptr},
        {[](Uint32 id) {  // the form is taller than the window: Send is further down
             // The wheel needs the pointer over the form to scroll it.
             PushMouse(id, 740, 450);
             PushWheel(id, -10);
         },
         nullptr},
        {[](Uint32 id) { PushClick(id, 737, 580); },  // Send
         [](const Capture& c) {
             EXPECT_TRUE(c.AnyNear(560, 170, 920, 600, kSentGreen, 10)) << "the thank-you line";
             EXPECT_TRUE(c.AnyNear(150, 295, 300, 305, kMarkRed, 10)) << "the mark stays until the form closes";
         }},
    });
    // Removed again at once, as the variable would otherwise stay for later tests of the same
    // process.
    unsetenv("ZELTRAV_FEEDBACK_URL");
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    EXPECT_EQ(requests[0].target, "/api/feedback");
    // Returns the value of one multipart field: the text after its header's blank line up to the
    // next line that starts with two dashes. "(missing)" keeps an absent field apart from an empty
    // one, which the check of "email" relies on.
    auto part = [&](const std::string& name) -> std::string {
        const std::string head = "form-data; name=\"" + name + "\"\r\n\r\n";
        const auto at = body.find(head);
        if (at == std::string::npos) return "(missing)";
        const auto begin = at + head.size();
        return body.substr(begin, body.find("\r\n--", begin) - begin);
    };
    EXPECT_EQ(part("message"), "It broke");
    EXPECT_EQ(part("email"), "");
    EXPECT_EQ(part("platform"), "linux");
    EXPECT_EQ(part("viewport"), "960x640");
    const std::string png_head = "filename=\"screenshot.png\"\r\nContent-Type: image/png\r\n\r\n";
    const auto png_at = body.find(png_head);
    ASSERT_NE(png_at, std::string::npos);
    const auto png = reinterpret_cast<const unsigned char*>(body.data() + png_at + png_head.size());
    int width = 0, height = 0, channels = 0;
    // The length runs to the end of the body and so takes in the closing boundary. That does no
    // harm, as decoding ends at the PNG's own end chunk.
    unsigned char* pixels = stbi_load_from_memory(png, static_cast<int>(body.size() - png_at - png_head.size()), &width,
                                                  &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 640);
    int marked = 0;  // pixels the pen line painted in full red
    for (int i = 0; i < width * height; ++i) {
        // Only the exact pen colour counts, which works because PNG is lossless; blended pixels at
        // the edge of the stroke are left out.
        marked += pixels[i * 4] == 255 && pixels[i * 4 + 1] == 77 && pixels[i * 4 + 2] == 77 ? 1 : 0;
    }
    stbi_image_free(pixels);
    EXPECT_GT(marked, 300) << "the mark is burnt into the screenshot";
}

}  // namespace

namespace {

// Typed text, in events of at most 31 bytes (ASCII here).
void PushText(Uint32 window_id, std::string_view text) {
    while (!text.empty()) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id;
        // One byte of the buffer is kept back, and it stays zero from the event's initialisation
        // to end the string. A text of 70 bytes goes out as 31, 31 and 8.
        const std::size_t count = std::min(text.size(), sizeof event.text.text - 1);
        std::memcpy(event.text.text, text.data(), count);
        SDL_PushEvent(&event);
        text.remove_prefix(count);
    }
}

// HOME and XDG_CONFIG_HOME inside a test's folder for its life.
class HomeInside {
public:
    explicit HomeInside(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            // Both values are saved before either is changed; nullopt records a variable that was
            // not set.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // Also creates the home folder itself. The file dialog tests expect to start in Documents.
        fs::create_directories(home / "Documents");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }
    ~HomeInside() {
        // A variable that was unset is removed again and not left as an empty string.
        for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// File > "Save to Image..." opens "Export image" over the dimmed window; a typed name and
// Enter write the picture into Documents; a second export of the name asks before
// replacing, Escape keeps the dialog, "Replace" overwrites.
TEST(DialogWindow, ExportImageThroughTheFilePicker) {
    WindowRun run("export");
    // Declared after run, so the variables are restored before run deletes the folder they point
    // into.
    HomeInside home(run.Folder() / "home");
    const fs::path shot = run.Folder() / "home" / "Documents" / "shot.png";
    auto export_menu = [](Uint32 id) {
        PushClick(id, 25, 13);  // File
    };
    auto type_shot = [](Uint32 id) {
        PushText(id, "shot");
        PushKey(id, SDL_SCANCODE_RETURN);
    };
    fs::file_time_type first_write;
    run.Run({
        {export_menu, nullptr},
        {[](Uint32 id) { PushClick(id, 79, 160); },  // Save to Image...
         [](const Capture& c) { EXPECT_TRUE(c.AnyNear(460, 300, 500, 340, kBackground)) << "the dialog in the middle"; }},
        {type_shot,
         [&](const Capture& c) {
             // Fatal, since reading the size and the time stamp below needs the file.
             ASSERT_TRUE(fs::exists(shot)) << "written into Documents";
             int width = 0, height = 0, channels = 0;
             ASSERT_TRUE(stbi_info(shot.c_str(), &width, &height, &channels));
             EXPECT_EQ(width, c.width);
             EXPECT_EQ(height, c.height);
             // The reference for both later checks: unchanged after Escape, different after
             // Replace.
             first_write = fs::last_write_time(shot);
         }},
        {export_menu, nullptr},
        {[](Uint32 id) { PushClick(id, 79, 160); }, nullptr},
        {type_shot,
         [](const Capture& c) { EXPECT_TRUE(c.AnyNear(420, 350, 530, 375, kAccent)) << "Replace file? with its button"; }},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_ESCAPE); },
         [&](const Capture& c) {
             EXPECT_FALSE(c.AnyNear(420, 350, 530, 375, kAccent)) << "the question is gone";
             // Another accent-coloured spot than the question's button, so it tells the dialog
             // itself apart from the question on top of it.
             EXPECT_TRUE(c.AnyNear(640, 540, 740, 560, kAccent)) << "the dialog stays";
             EXPECT_EQ(fs::last_write_time(shot), first_write);
         }},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_RETURN); }, nullptr},
        {[](Uint32 id) { PushClick(id, 477, 362); },  // Replace
         [&](const Capture& c) {
             EXPECT_FALSE(c.AnyNear(640, 540, 740, 560, kAccent)) << "the dialog closed";
             EXPECT_NE(fs::last_write_time(shot), first_write) << "overwritten";
         }},
    });
}

// Ctrl+O, then Ctrl+L with a typed folder and Enter lists that folder; Alt+Left goes back.
TEST(DialogWindow, TypedLocationAndBack) {
    WindowRun run("location");
    HomeInside home(run.Folder() / "home");
    const fs::path plans = run.Folder() / "home" / "plans";
    fs::create_directories(plans);
    // One file is enough: the probe looks only at the first row of the list, and Documents has
    // none.
    std::ofstream(plans / "house.zelt") << "x";
    constexpr Rgb kText{243, 241, 235};
    // The wide tolerance of 30 allows for text drawn with softened edges.
    auto first_row_written = [](const Capture& c) { return c.AnyNear(320, 170, 560, 190, kText, 30); };
    run.Run({
        {[](Uint32 id) {
             PushMouse(id, 300, 400);
             PushKey(id, SDL_SCANCODE_O, KMOD_LCTRL);
         },
         [&](const Capture& c) { EXPECT_FALSE(first_row_written(c)) << "Documents is empty"; }},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_L, KMOD_LCTRL); }, nullptr},
        {[&](Uint32 id) {
             // The last key event before this carried KMOD_LCTRL. This press and release carry no
             // modifier, so the text is not taken as typed with Ctrl held.
             PushKey(id, SDL_SCANCODE_LCTRL);  // the modifiers up again
             // A std::string takes the splitting overload. Under /tmp this path has 43 bytes and
             // goes in as 31 and 12.
             PushText(id, plans.string());
         },
         nullptr},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_RETURN); },
         [&](const Capture& c) { EXPECT_TRUE(first_row_written(c)) << "house.zelt listed"; }},
        {[](Uint32 id) { PushKey(id, SDL_SCANCODE_LEFT, KMOD_LALT); },
         [&](const Capture& c) { EXPECT_FALSE(first_row_written(c)) << "back in Documents"; }},
    });
}

// Window > Script Console opens the console; a typed line runs in the embedded Python and
// its echo and output appear in the transcript.
TEST(DialogWindow, ConsoleRunsATypedLine) {
    WindowRun run("console");
    HomeInside home(run.Folder() / "home");
    constexpr Rgb kText{243, 241, 235};
    // The console opens at the bottom left of the viewport: its second transcript line.
    auto output_written = [](const Capture& c) { return c.AnyNear(24, 422, 72, 437, kText, 40); };
    run.Run({
        {[](Uint32 id) { PushClick(id, 176, 13); }, nullptr},  // Window
        {[](Uint32 id) { PushClick(id, 173, 177); },            // Script Console
         [&](const Capture& c) { EXPECT_FALSE(output_written(c)) << "an empty transcript"; }},
        {[](Uint32 id) {
             // No click on the console comes before this, so the test also depends on its input
             // having the keyboard focus once it opens.
             PushText(id, "print(6*7)");
             PushKey(id, SDL_SCANCODE_RETURN);
         },
         [&](const Capture& c) { EXPECT_TRUE(output_written(c)) << "42 under the echoed line"; }},
    });
}

}  // namespace
