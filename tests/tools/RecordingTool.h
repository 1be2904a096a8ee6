// A fake tool for the tool manager and input routing tests: every slot it is
// called through appends "Name.Slot" to a shared log (with the cancel reason,
// the key or the button where one comes along), and what it answers is set by
// the test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point.h"
#include "tools/Tool.h"
#include "tools/ToolKey.h"

namespace tool_test {

using CallLog = std::vector<std::string>;

// Tests set the public fields between calls and read the last_ fields and the log afterwards. A
// slot stores its arguments, appends its entry and then builds its answer, so a changed flag
// counts from the next call on.
class RecordingTool final : public tools::Tool {
public:
    // The log is kept by reference and must outlive the tool. Two tools given the same log
    // interleave their entries in call order, and the name tells them apart.
    RecordingTool(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}

    // --- what the tool answers
    bool handle_presses = false;  // left, middle and right presses
    bool handle_releases = false;
    bool handle_keys = false;     // key presses and releases, text
    bool handle_wheel = false;
    bool captures_keyboard = false;
    // Answer copies this and does not clear it, so a test that wants a single tool switch has to
    // reset it after the first response.
    std::optional<tools::ToolId> next_tool;     // set on every event response
    std::optional<tools::ToolId> after_cancel;  // ToolAfterCancel's answer

    // --- what it last received
    std::uint32_t last_modifiers = 0;
    // Written by the pointer and wheel slots; key and text slots leave it as it was.
    cgmath::Point2<float> last_position;
    tools::ToolKey last_key = tools::ToolKey::kNone;
    // OnKeyUp does not touch this, so after a release it still describes the last press.
    bool last_repeat = false;
    float last_delta = 0;

    // The four lifecycle slots log and change nothing else: flags and last_ values survive a
    // deactivation and a new activation.
    void OnActivate(const tools::ToolContext&) override { Log("OnActivate"); }
    void OnDeactivate(const tools::ToolContext&) override { Log("OnDeactivate"); }
    void OnSuspend(const tools::ToolContext&) override { Log("OnSuspend"); }
    void OnResume(const tools::ToolContext&) override { Log("OnResume"); }
    // StatusText, Hint and CapturesKeyboard leave no log entry, so an expected log does not depend
    // on how often they are asked.
    std::string_view StatusText() const override { return "Recording."; }
    tools::ToolHint Hint() const override { return {"Recording.", {}}; }
    bool CapturesKeyboard() const override { return captures_keyboard; }
    // A const query that still logs. The reason appears as its enum's integer value, so reordering
    // the enum changes the expected strings.
    std::optional<tools::ToolId> ToolAfterCancel(tools::CancelReason reason) const override {
        Log("ToolAfterCancel(" + std::to_string(static_cast<int>(reason)) + ")");
        return after_cancel;
    }
    void Cancel(const tools::ToolContext&, tools::CancelReason reason) override {
        Log("Cancel(" + std::to_string(static_cast<int>(reason)) + ")");
    }
    // The code point is written in decimal: 'x' gives "OnText(120)" after the tool's name and dot.
    tools::ToolResult OnText(const tools::ToolContext&, std::uint32_t code_point) override {
        Log("OnText(" + std::to_string(code_point) + ")");
        return Answer(handle_keys);
    }
    tools::ToolResult OnLeftDown(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnLeftDown", m, p, handle_presses);
    }
    tools::ToolResult OnLeftUp(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnLeftUp", m, p, handle_releases);
    }
    tools::ToolResult OnMiddleDown(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnMiddleDown", m, p, handle_presses);
    }
    tools::ToolResult OnMiddleUp(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnMiddleUp", m, p, handle_releases);
    }
    tools::ToolResult OnRightDown(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnRightDown", m, p, handle_presses);
    }
    tools::ToolResult OnRightUp(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnRightUp", m, p, handle_releases);
    }
    // A move is answered as unhandled whatever the flags say, but next_tool still travels with the
    // answer.
    tools::ToolResult OnPointerMove(const tools::ToolContext&, std::uint32_t m, cgmath::Point2<float> p) override {
        return Pointer("OnPointerMove", m, p, false);
    }
    tools::ToolResult OnWheel(const tools::ToolContext&, std::uint32_t m, float delta,
                              cgmath::Point2<float> p) override {
        // The delta is kept here and not in the log entry, which reads just "OnWheel".
        last_delta = delta;
        return Pointer("OnWheel", m, p, handle_wheel);
    }
    tools::ToolResult OnKeyDown(const tools::ToolContext&, tools::ToolKey key, bool repeat,
                                std::uint32_t m) override {
        last_key = key;
        // Repeats are not marked in the log, so a held key gives identical entries; this field
        // tells them apart.
        last_repeat = repeat;
        last_modifiers = m;
        Log("OnKeyDown(" + std::to_string(static_cast<int>(key)) + ")");
        return Answer(handle_keys);
    }
    tools::ToolResult OnKeyUp(const tools::ToolContext&, tools::ToolKey key, std::uint32_t m) override {
        last_key = key;
        last_modifiers = m;
        Log("OnKeyUp(" + std::to_string(static_cast<int>(key)) + ")");
        return Answer(handle_keys);
    }

private:
    // Can be const because log_ is a reference: the vector it refers to may still be changed.
    void Log(const std::string& slot) const { log_.push_back(name_ + "." + slot); }
    // The handled flag and next_tool are independent, so an unhandled event can still ask for
    // another tool.
    tools::ToolResult Answer(bool handled) const {
        tools::ToolResponse response(handled);
        response.next_tool = next_tool;
        return response;
    }
    tools::ToolResult Pointer(const char* slot, std::uint32_t modifiers, cgmath::Point2<float> position,
                              bool handled) {
        last_modifiers = modifiers;
        last_position = position;
        Log(slot);
        return Answer(handled);
    }

    std::string name_;
    CallLog& log_;
};

}  // namespace tool_test
