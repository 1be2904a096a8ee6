// An RGBA colour of four floats, each in [0, 1]: what materials store and what
// edges and faces report.
#pragma once

namespace model {

struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace model
