// A window layer for interface tests: fixed sizes, and a record of the cursors and the
// clipboard the interface set.
#pragma once

#include <string>
#include <vector>

#include "window/AppWindow.h"

namespace gui::testing {

// Tests set and read the public fields directly. Apart from the cursor and clipboard calls, the
// setters do nothing and the getters give constants or those fields.
class FakeAppWindow final : public window::AppWindow {
public:
    cgmath::Size<int> FramebufferSize() const override { return size; }
    float DpiScale() const override { return dpi_scale; }
    double FrameDuration() const override { return 1.0 / 60.0; }
    std::uint64_t FrameCount() const override { return 0; }
    int SampleCount() const override { return 1; }
    void RequestQuit() override {}
    void CancelQuit() override {}
    void Quit() override {}
    void SetTitle(const std::string&) override {}
    void SetIcon(const window::RgbaImage&) override {}
    void SetCursor(window::SystemCursor cursor) override { system_cursors.push_back(cursor); }
    // Keeps only the image's size and hot spot, not its pixels, so tests compare those four
    // numbers.
    void SetCustomCursor(const window::RgbaImage& image, int hot_x, int hot_y) override {
        custom_cursors.push_back({image.width, image.height, hot_x, hot_y});
    }
    // Gives back what was last set, so copy and paste work within a test.
    std::string ClipboardText() const override { return clipboard; }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    std::uint32_t LayoutCharacter(int) const override { return 0; }

    struct CustomCursor {
        int width, height, hot_x, hot_y;
    };
    // Independent of `dpi_scale`: changing one leaves the other as it is.
    cgmath::Size<int> size{1280, 800};
    float dpi_scale = 1;
    std::vector<window::SystemCursor> system_cursors;
    std::vector<CustomCursor> custom_cursors;
    std::string clipboard;
};

}  // namespace gui::testing
