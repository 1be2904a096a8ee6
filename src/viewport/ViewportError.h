// The error value of the viewport's queries: a code and a lower-case message.
// Model errors met on the way pass on only their message.
#pragma once

#include <string>

namespace viewport {

struct ViewportError {
    enum Code : int {
        kNoModel = 0,     // no bound model, or the model has no state to index
        kStale = 1,       // the query scene is older than the model
        kContext = 2,     // editing path invalid or foreign; occurrence traversal failed
        kProjection = 3,  // camera, projection, pick ray or pick input refused
    };

    int code = kNoModel;
    std::string message;

    friend bool operator==(const ViewportError&, const ViewportError&) = default;
};

}  // namespace viewport
