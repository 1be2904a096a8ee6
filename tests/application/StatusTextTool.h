// A tool that does nothing but show a fixed status text and hint: for tests that need
// some tool registered or active and none of a real tool's behaviour.
#pragma once

#include <string_view>

#include "tools/Tool.h"

namespace apptest {

class StatusTextTool final : public tools::Tool {
public:
    explicit StatusTextTool(std::string_view status = {}, std::string_view hint = {}) : status_(status), hint_(hint) {}
    std::string_view StatusText() const override { return status_; }
    tools::ToolHint Hint() const override { return {hint_, {}}; }

private:
    std::string_view status_;  // static storage
    std::string_view hint_;
};

}  // namespace apptest
