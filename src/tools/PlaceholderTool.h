// Stand-in for a built-in tool whose behaviour is not written yet: it holds
// the tool's place in the registry, toolbar and shortcuts, shows the tool's
// opening status text and hint, and on Cancel, deactivation and suspension
// drops the view's inference lock and status text. Every event is left
// unhandled.
#pragma once

#include <span>
#include <string_view>

#include "tools/Tool.h"

namespace tools {

struct PlaceholderTexts {
    std::string_view status;
    std::string_view hint;
    std::span<const KeyHint> keys;
};

class PlaceholderTool final : public Tool {
public:
    explicit PlaceholderTool(const PlaceholderTexts& texts) : texts_(texts) {}

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    std::string_view StatusText() const override { return texts_.status; }
    ToolHint Hint() const override { return {texts_.hint, texts_.keys}; }

private:
    const PlaceholderTexts& texts_;  // static storage
};

}  // namespace tools
