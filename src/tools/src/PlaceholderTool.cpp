/*
 * Deactivating, suspending and cancelling all share one cleanup, which releases the view's
 * inference lock and empties its status text, or does nothing without a view.
 */
#include "tools/PlaceholderTool.h"

#include "viewport/View.h"

namespace tools {
namespace {

void Reset(const ToolContext& context) {
    if (context.view == nullptr) return;
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
}

}  // namespace

void PlaceholderTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void PlaceholderTool::OnSuspend(const ToolContext& context) { Reset(context); }
void PlaceholderTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

}  // namespace tools
