// Test hook of the graphics layer: make one chosen creation fail, so that callers' error
// paths (release of what was made, error messages) can be driven without a broken driver.
#pragma once

#include <cstdint>

namespace gfx::testing {

enum class ResourceKind : std::uint8_t { Any, Buffer, Image, View, Shader, Pipeline };

// The nth creation (1 = the next) counted among creations of `kind` fails once, as if the
// driver had refused it: id 0, counted as failed, logged.
struct CreationFault {
    ResourceKind kind = ResourceKind::Any;
    int nth = 1;
};

// Arms a fault for its lifetime and restores the previous one on destruction.
class ScopedCreationFault {
public:
    explicit ScopedCreationFault(CreationFault fault);
    ~ScopedCreationFault();
    ScopedCreationFault(const ScopedCreationFault&) = delete;
    ScopedCreationFault& operator=(const ScopedCreationFault&) = delete;

    bool Fired() const;  // the fault has made a creation fail

private:
    struct Saved {
        ResourceKind kind;
        int remaining;
        bool fired;
    } saved_;
};

}  // namespace gfx::testing
