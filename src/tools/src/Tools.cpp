/*
 * Owns the registered tools and decides which one receives an input event: the top of the stack of
 * temporary tools, or the base tool when that stack is empty. Switching runs hooks of the tools
 * themselves, which may call back into this manager, so the next tool is looked up by id after the
 * previous one's hook has returned. Pointer capture is shared by the button handlers and dropped
 * on each switch. A tool's answer to an event passes through ApplyNextTool, which can itself
 * switch the base tool.
 */
#include "tools/Tools.h"

#include <algorithm>
#include <string>
#include <utility>

#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::string_view kInvalidIdText = "tool ID must be valid";
constexpr std::string_view kAlreadyRegisteredText = "tool ID is already registered";
constexpr std::string_view kNullToolText = "tool instance must not be null";
constexpr std::string_view kNotRegisteredText = "tool is not registered";
constexpr std::string_view kNoTemporaryText = "no temporary tool is active";

std::unexpected<ToolError> Refuse(ToolError::Code code, std::string_view text) {
    return std::unexpected(ToolError{code, std::string(text)});
}

}  // namespace

Tools::~Tools() = default;

// The source is left with no tools, no base, no stack and no capture. Its registry is cleared
// explicitly because a moved-from container is only guaranteed to be valid, not empty, and ids
// must not outlive their tools.
Tools::Tools(Tools&& other) noexcept
    : registry_(std::move(other.registry_)),
      base_(std::exchange(other.base_, ToolId{})),
      stack_(std::exchange(other.stack_, {})),
      captured_(std::exchange(other.captured_, false)),
      captured_button_(std::exchange(other.captured_button_, PointerButton::kLeft)) {
    other.registry_.clear();
}

Tools& Tools::operator=(Tools&& other) noexcept {
    // On self-assignment the clear below would destroy the object's own tools.
    if (this != &other) {
        // Tools held here before are released without any of their hooks being called.
        registry_ = std::move(other.registry_);
        other.registry_.clear();
        base_ = std::exchange(other.base_, ToolId{});
        stack_ = std::exchange(other.stack_, {});
        captured_ = std::exchange(other.captured_, false);
        captured_button_ = std::exchange(other.captured_button_, PointerButton::kLeft);
    }
    return *this;
}

// --- registry

ToolStatus Tools::Register(ToolInfo info, std::unique_ptr<Tool> tool) {
    // On each refusal the tool is destroyed with the by-value parameter, so the caller does not
    // get it back.
    if (!info.id.IsValid()) return Refuse(ToolError::kInvalidId, kInvalidIdText);
    if (tool == nullptr) return Refuse(ToolError::kNullTool, kNullToolText);
    if (registry_.contains(info.id)) return Refuse(ToolError::kAlreadyRegistered, kAlreadyRegisteredText);
    // The id is copied first because arguments are evaluated in no fixed order, and info may
    // already be moved from when the key is read.
    const ToolId id = info.id;
    registry_.emplace(id, Entry{std::move(info), std::move(tool)});
    return {};
}

// The pointer leads into the registry and is valid only while the entry exists; Clear ends that.
const Tools::Entry* Tools::Find(ToolId id) const {
    const auto found = registry_.find(id);
    return found != registry_.end() ? &found->second : nullptr;
}

std::vector<const Tools::Entry*> Tools::Entries() const {
    std::vector<const Entry*> entries;
    entries.reserve(registry_.size());
    for (const auto& [id, entry] : registry_) entries.push_back(&entry);
    // Equal order values fall back to the id, so the result does not depend on the registry's
    // iteration order.
    std::ranges::sort(entries, [](const Entry* a, const Entry* b) {
        if (a->info.order != b->info.order) return a->info.order < b->info.order;
        return a->info.id < b->info.id;
    });
    return entries;
}

// Null when the id has no entry, which callers test before calling a hook.
Tool* Tools::ToolOf(ToolId id) const {
    const Entry* entry = Find(id);
    return entry != nullptr ? entry->tool.get() : nullptr;
}

// --- switching

void Tools::ReleaseCapture() { captured_ = false; }

// Makes `id` the base tool. The order is: end the temporary tools, deactivate the old base, drop
// the capture, store the new id, activate. An unknown id is refused before any of this, leaving
// the state untouched.
ToolStatus Tools::Activate(const ToolContext& context, ToolId id) {
    if (Find(id) == nullptr) return Refuse(ToolError::kNotRegistered, kNotRegisteredText);
    // PopAll also resumes the base tool, so an old base that was suspended gets OnResume before
    // its OnDeactivate.
    if (!stack_.empty()) PopAll(context, CancelReason::kToolSwitch);
    if (id == base_) {
        // Choosing the base tool again abandons its interaction; it stays active.
        if (Tool* tool = ToolOf(id)) tool->Cancel(context, CancelReason::kToolSwitch);
        ReleaseCapture();
        return {};
    }
    if (Tool* old_tool = ToolOf(base_)) old_tool->OnDeactivate(context);
    ReleaseCapture();
    // Stored before OnActivate, so a tool that asks for the active id from inside the hook sees
    // its own.
    base_ = id;
    // The slot may have cleared the manager (it runs the tool's own code), so look again.
    if (Tool* tool = ToolOf(id)) tool->OnActivate(context);
    return {};
}

// Puts `id` on top of the stack and leaves the base tool in place. An id already on the stack is
// not refused; it is stacked again and needs a pop for each push.
ToolStatus Tools::PushTemporary(const ToolContext& context, ToolId id) {
    if (Find(id) == nullptr) return Refuse(ToolError::kNotRegistered, kNotRegisteredText);
    // Runs before the push, while ActiveTool still means the tool being covered.
    if (Tool* active = ActiveTool()) active->OnSuspend(context);
    ReleaseCapture();
    stack_.push_back(id);
    if (Tool* tool = ToolOf(id)) tool->OnActivate(context);
    return {};
}

ToolStatus Tools::PopTemporary(const ToolContext& context) {
    if (stack_.empty()) return Refuse(ToolError::kNoTemporaryTool, kNoTemporaryText);
    // The tool is still on the stack during its own OnDeactivate. Unlike PopAll, this path sends
    // no Cancel first.
    if (Tool* top = ToolOf(stack_.back())) top->OnDeactivate(context);
    ReleaseCapture();
    // The hook may have emptied the stack, and pop_back on an empty vector is undefined.
    if (!stack_.empty()) stack_.pop_back();
    if (Tool* active = ActiveTool()) active->OnResume(context);
    return {};
}

// Ends temporary tools from the top down and resumes only the base tool. With Orbit and then Pan
// stacked over Select, Pan is cancelled and deactivated, then Orbit, then Select is resumed once;
// Orbit is not resumed in between.
void Tools::PopAll(const ToolContext& context, CancelReason reason) {
    while (!stack_.empty()) {
        if (Tool* top = ToolOf(stack_.back())) {
            top->Cancel(context, reason);
            top->OnDeactivate(context);
        }
        // The stack is read again: the slots above run the tool's own code.
        if (!stack_.empty()) stack_.pop_back();
    }
    if (Tool* base = ToolOf(base_)) base->OnResume(context);
    ReleaseCapture();
}

// Cancels temporary tools first and then the base tool, which therefore gets OnResume before
// Cancel if it was covered.
void Tools::Cancel(const ToolContext& context, CancelReason reason) {
    if (context.view != nullptr) context.view->ClearInferenceLock();
    ReleaseCapture();
    if (!stack_.empty()) PopAll(context, reason);
    Tool* base = ToolOf(base_);
    if (base == nullptr) return;
    base->Cancel(context, reason);
    // Looked up again because Cancel ran the tool's code. The tool may name a successor; naming
    // itself leads Activate to cancel it once more with kToolSwitch.
    if (Tool* still_base = ToolOf(base_)) {
        if (const std::optional<ToolId> next = still_base->ToolAfterCancel(reason)) {
            (void)Activate(context, *next);  // a refused follow-up keeps the cancelled tool
        }
    }
}

// Hooks run while the registry still owns the tools; the ids are reset before the tools are
// destroyed. The stack is cleared again in case a hook pushed something.
void Tools::Clear(const ToolContext& context) {
    if (!stack_.empty()) PopAll(context, CancelReason::kInterruption);
    if (Tool* base = ToolOf(base_)) base->OnDeactivate(context);
    ReleaseCapture();
    base_ = ToolId{};
    stack_.clear();
    registry_.clear();
}

// --- queries

ToolId Tools::ActiveToolId() const { return stack_.empty() ? base_ : stack_.back(); }

Tool* Tools::ActiveTool() const { return ToolOf(ActiveToolId()); }

// --- events

// A response's follow-up tool. When it cannot be activated the caller gets the
// activation's error instead of the response; a model operation the tool
// committed stays committed, and the session synchronises its scene after
// every tool result, errors included.
ToolResult Tools::ApplyNextTool(const ToolContext& context, ToolResult result) {
    // Errors and responses without a follow-up pass through unchanged.
    if (!result || !result->next_tool) return result;
    // The follow-up becomes the base tool, so any temporary tools are ended and not kept beneath
    // it.
    if (ToolStatus activated = Activate(context, *result->next_tool); !activated) {
        return std::unexpected(std::move(activated.error()));
    }
    return result;
}

ToolResult Tools::OnButtonDown(const ToolContext& context, PointerButton button, std::uint32_t modifiers,
                               cgmath::Point2<float> position) {
    Tool* tool = ActiveTool();
    // While one button is captured, further presses are dropped, so a drag is not disturbed by a
    // second button.
    if (tool == nullptr || captured_) return ToolResponse{};
    ToolResult result = ToolResponse{};
    switch (button) {
        case PointerButton::kLeft: result = tool->OnLeftDown(context, modifiers, position); break;
        case PointerButton::kMiddle: result = tool->OnMiddleDown(context, modifiers, position); break;
        case PointerButton::kRight: result = tool->OnRightDown(context, modifiers, position); break;
        default: return ToolResponse{};
    }
    // Capture is set before ApplyNextTool because a switch there releases it. In the opposite
    // order the new tool would inherit a capture from a press it never saw, and later presses
    // would be dropped.
    if (result && result->handled) {
        captured_ = true;
        captured_button_ = button;
    }
    return ApplyNextTool(context, std::move(result));
}

ToolResult Tools::OnButtonUp(const ToolContext& context, PointerButton button, std::uint32_t modifiers,
                             cgmath::Point2<float> position) {
    Tool* tool = ActiveTool();
    if (tool == nullptr) return ToolResponse{};
    // With the left button captured, a right release is ignored. Without a capture, a release
    // still reaches the tool.
    if (captured_ && button != captured_button_) return ToolResponse{};
    ToolResult result = ToolResponse{};
    switch (button) {
        case PointerButton::kLeft: result = tool->OnLeftUp(context, modifiers, position); break;
        case PointerButton::kMiddle: result = tool->OnMiddleUp(context, modifiers, position); break;
        case PointerButton::kRight: result = tool->OnRightUp(context, modifiers, position); break;
        default: break;
    }
    // Done even when the tool returned an error; otherwise the capture would outlive the button
    // and block later presses.
    if (captured_ && button == captured_button_) ReleaseCapture();
    return ApplyNextTool(context, std::move(result));
}

ToolResult Tools::OnPointerMove(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) {
    Tool* tool = ActiveTool();
    if (tool == nullptr) return ToolResponse{};
    return ApplyNextTool(context, tool->OnPointerMove(context, modifiers, position));
}

ToolResult Tools::OnWheel(const ToolContext& context, std::uint32_t modifiers, float delta,
                          cgmath::Point2<float> position) {
    Tool* tool = ActiveTool();
    if (tool == nullptr) return ToolResponse{};
    return ApplyNextTool(context, tool->OnWheel(context, modifiers, delta, position));
}

ToolResult Tools::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) {
    if (key == ToolKey::kEscape) {
        // Never delivered: Escape cancels whatever is going on.
        Cancel(context, CancelReason::kEscape);
        // Handled means that a tool is active after the cancel, not that there was something to
        // cancel.
        return ToolResponse(ActiveTool() != nullptr);
    }
    Tool* tool = ActiveTool();
    if (tool == nullptr) return ToolResponse{};
    return ApplyNextTool(context, tool->OnKeyDown(context, key, repeat, modifiers));
}

ToolResult Tools::OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) {
    Tool* tool = ActiveTool();
    if (tool == nullptr) return ToolResponse{};
    return ApplyNextTool(context, tool->OnKeyUp(context, key, modifiers));
}

ToolResult Tools::OnText(const ToolContext& context, std::uint32_t code_point) {
    Tool* tool = ActiveTool();
    if (tool == nullptr) return ToolResponse{};
    return ApplyNextTool(context, tool->OnText(context, code_point));
}

bool Tools::ShowsToolCursor(const ToolContext& context, cgmath::Point2<float> position) const {
    const Tool* tool = ActiveTool();
    return tool != nullptr && tool->ShowsToolCursor(context, position);
}

}  // namespace tools
