/*
 * Supplies the default behaviour of a tool, so that a concrete tool defines only the slots it
 * needs. Lifecycle calls do nothing, queries give fixed answers, and input events return an empty
 * response, which is a success value and not an error. No default touches the context or keeps
 * state.
 */
#include "tools/Tool.h"

namespace tools {
namespace {

constexpr std::string_view kDefaultValueLabel = "Distance";

// One body for every event slot a tool leaves alone.
ToolResult EmptyResponse() { return ToolResponse{}; }

}  // namespace

Tool::~Tool() = default;

// These defaults clear nothing, so a tool that keeps gesture state needs its own versions, as
// SelectTool and SweepTool have to reset theirs.
void Tool::OnActivate(const ToolContext&) {}
void Tool::OnDeactivate(const ToolContext&) {}
void Tool::OnSuspend(const ToolContext&) {}
void Tool::OnResume(const ToolContext&) {}
void Tool::DrawOverlay(const ToolContext&) {}
void Tool::Cancel(const ToolContext&, CancelReason) {}

std::string_view Tool::ValueLabel() const { return kDefaultValueLabel; }
std::string Tool::ValueText() const { return {}; }
bool Tool::WantsEveryPointerMove() const { return false; }
bool Tool::CapturesKeyboard() const { return false; }
bool Tool::IsSampling() const { return false; }
// An empty optional names no tool to follow, whatever the reason for the cancel.
std::optional<ToolId> Tool::ToolAfterCancel(CancelReason) const { return std::nullopt; }

ToolResult Tool::OnText(const ToolContext&, std::uint32_t) { return EmptyResponse(); }
ToolResult Tool::OnLeftDown(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnLeftUp(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnMiddleDown(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnMiddleUp(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnRightDown(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnRightUp(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnPointerMove(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnWheel(const ToolContext&, std::uint32_t, float, cgmath::Point2<float>) { return EmptyResponse(); }
ToolResult Tool::OnKeyDown(const ToolContext&, ToolKey, bool, std::uint32_t) { return EmptyResponse(); }
ToolResult Tool::OnKeyUp(const ToolContext&, ToolKey, std::uint32_t) { return EmptyResponse(); }
// The one query here that answers true: a tool has to opt out of showing its cursor.
bool Tool::ShowsToolCursor(const ToolContext&, cgmath::Point2<float>) const { return true; }

}  // namespace tools
