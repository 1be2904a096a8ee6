// What the Paint tool applies, as the tool reads it: a chosen material while it
// lives, else a plain colour, or neither (the default paint, which removes
// materials). The session's paint settings implement it.
#pragma once

#include <optional>

#include "model/Color.h"
#include "model/Component.h"

namespace tools {

class PaintSource {
public:
    virtual ~PaintSource() = default;

    // The chosen material's colour while that material lives, else the stored
    // paint colour; empty for the default paint.
    virtual std::optional<model::Color> CurrentColor() const = 0;
    // The chosen material while it lives, else empty.
    virtual std::optional<model::Material> CurrentMaterial() const = 0;

protected:
    PaintSource() = default;
    PaintSource(const PaintSource&) = default;
    PaintSource& operator=(const PaintSource&) = default;
};

}  // namespace tools
