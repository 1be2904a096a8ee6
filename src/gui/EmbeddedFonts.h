// The font files compiled into the program: Lato's regular, semibold and light faces and
// our own icon font (20 line pictograms at U+E000 to U+E013). The bytes live for the
// whole run; nothing is copied and nothing is read from disk.
#pragma once

#include <cstddef>
#include <span>

namespace gui {

std::span<const std::byte> LatoRegularFont();
std::span<const std::byte> LatoSemiboldFont();
std::span<const std::byte> LatoLightFont();
std::span<const std::byte> IconFont();

}  // namespace gui
