// The tool a shortcut key selects: the built-in tool whose row names that key.
// The answer does not depend on which tools are registered.
#pragma once

#include "tools/ToolId.h"
#include "tools/ToolKey.h"

namespace tools {

// Keys A to Space and B select their tools; every other key, Escape,
// modifiers, arrows, Enter and Backspace included, gives ToolId 0.
ToolId ToolForShortcut(ToolKey key);

}  // namespace tools
