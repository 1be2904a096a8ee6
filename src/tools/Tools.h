// The tool manager: owns every registered tool, keeps the base tool the user
// chose and a stack of temporary tools pushed over it (the middle-button
// orbit), and is the only way events reach a tool. It fixes the order of the
// lifecycle slots on every switch, holds the pointer capture between a handled
// press and its release, turns Escape into a cancel and activates a response's
// next tool. The active tool is the top of the stack, else the base tool.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cgmath/Point.h"
#include "tools/Tool.h"
#include "tools/ToolContext.h"
#include "tools/ToolId.h"
#include "tools/ToolInfo.h"
#include "tools/ToolKey.h"
#include "tools/ToolResponse.h"

namespace tools {

using ToolStatus = std::expected<void, ToolError>;

class Tools {
public:
    struct Entry {
        ToolInfo info;
        std::unique_ptr<Tool> tool;  // never null
    };

    Tools() = default;
    // Destroys the registered tools without calling any slot.
    ~Tools();
    // The source is left with no base tool, an empty stack and no capture.
    Tools(Tools&& other) noexcept;
    Tools& operator=(Tools&& other) noexcept;
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;

    // --- registry
    // Errors 0 (id 0), 2 (no tool; tested before 1), 1 (id present); calls no slot.
    ToolStatus Register(ToolInfo info, std::unique_ptr<Tool> tool);
    const Entry* Find(ToolId id) const;
    // All entries by ascending order, ties by ascending id.
    std::vector<const Entry*> Entries() const;

    // --- switching (error 3 for an unregistered id, 4 for an empty stack)
    // Pops the temporaries (Cancel 1), then: the base tool again only gets
    // Cancel(1); another tool replaces it (OnDeactivate, OnActivate).
    ToolStatus Activate(const ToolContext& context, ToolId id);
    ToolStatus PushTemporary(const ToolContext& context, ToolId id);
    ToolStatus PopTemporary(const ToolContext& context);
    // Cancels and pops every temporary tool, then resumes the base tool.
    void PopAll(const ToolContext& context, CancelReason reason);
    // Clears the view's inference lock and the capture, pops the temporaries,
    // cancels the base tool and activates what its ToolAfterCancel names.
    void Cancel(const ToolContext& context, CancelReason reason);
    // Deactivates everything and destroys every tool (session end).
    void Clear(const ToolContext& context);

    // --- queries
    Tool* ActiveTool() const;    // null when the active id is 0 or not registered
    ToolId ActiveToolId() const;  // registered or not
    ToolId BaseToolId() const { return base_; }
    bool IsPointerCaptured() const { return captured_; }

    // --- events. Without an active tool each answers the empty response. A
    // response naming a next tool activates it; a failed activation answers its
    // error (code 3) instead. A model operation the tool committed stays
    // committed: the session synchronises its scene after every result.
    ToolResult OnButtonDown(const ToolContext& context, PointerButton button, std::uint32_t modifiers,
                            cgmath::Point2<float> position);
    ToolResult OnButtonUp(const ToolContext& context, PointerButton button, std::uint32_t modifiers,
                          cgmath::Point2<float> position);
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position);
    ToolResult OnWheel(const ToolContext& context, std::uint32_t modifiers, float delta,
                       cgmath::Point2<float> position);
    // Escape is not delivered: it cancels (reason 0) and answers handled exactly
    // when an active tool exists afterwards.
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers);
    ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers);
    ToolResult OnText(const ToolContext& context, std::uint32_t code_point);
    bool ShowsToolCursor(const ToolContext& context, cgmath::Point2<float> position) const;

private:
    Tool* ToolOf(ToolId id) const;
    ToolResult ApplyNextTool(const ToolContext& context, ToolResult result);
    void ReleaseCapture();

    std::unordered_map<ToolId, Entry> registry_;
    ToolId base_;
    std::vector<ToolId> stack_;
    bool captured_ = false;
    PointerButton captured_button_ = PointerButton::kLeft;
};

}  // namespace tools
