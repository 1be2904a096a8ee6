// A headless interface: the real Gui drawing into a harness's context, with a fake window
// layer, a frame state the test sets, and the commands of every frame collected.
#pragma once

#include <vector>

#include "FakeAppWindow.h"
#include "GuiTestHarness.h"
#include "gui/Gui.h"
#include "gui/GuiImpl.h"

namespace gui::testing {

struct GuiFixture {
    explicit GuiFixture(HarnessOptions options = {}) : h(options), gui(GuiOptions{.context = h.Context()}) {
        gui.Initialize(1, GuiFeatures{}, {}, window);
        state.has_document = state.ready = state.edit_enabled = state.export_enabled = true;
    }

    // One frame of the whole interface; its commands are added to `commands`.
    void Frame() {
        h.RunFrame([&] {
            std::vector<UiCommand> drawn = gui.Draw(state, nullptr, agent);
            commands.insert(commands.end(), drawn.begin(), drawn.end());
        });
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    GuiTestHarness::DrawFn DrawFn() {
        return [this] {
            std::vector<UiCommand> drawn = gui.Draw(state, nullptr, agent);
            commands.insert(commands.end(), drawn.begin(), drawn.end());
        };
    }
    void Click(ImVec2 at) { h.Click(at, DrawFn()); }
    void ClickItem(std::string_view label, std::string_view window_name = {}) {
        Click(h.ItemCenter(label, window_name));
    }
    template <typename Command>
    int Count() const {
        int count = 0;
        for (const UiCommand& command : commands) count += std::holds_alternative<Command>(command) ? 1 : 0;
        return count;
    }

    GuiTestHarness h;
    FakeAppWindow window;
    Gui gui;
    InterfaceState state;
    application::AgentBanner agent;
    std::vector<UiCommand> commands;
};

}  // namespace gui::testing
