// Error of the renderer and its graphics objects: a code and the message shown to the user.
// Code 2: a graphics object could not be created, the renderer is not initialised, or a
// mesh could not be uploaded.
#pragma once

#include <string>

namespace render {

struct RenderError {
    int code = 0;
    std::string message;
    friend bool operator==(const RenderError&, const RenderError&) = default;
};

}  // namespace render
