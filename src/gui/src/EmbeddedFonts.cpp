// The font files enter the object file through the assembler's .incbin; the build names
// their paths (see gui/CMakeLists.txt) and recompiles this file when one changes.
#include "gui/EmbeddedFonts.h"

// Places a file's bytes between two global labels, symbol and symbol_end. The path must be a
// string literal, as it is joined to its neighbours. The zero byte comes after the end label and
// is not part of the data, and .previous returns to the section the compiler was writing to.
#define ZELTRAV_EMBED(symbol, path)                              \
    __asm__(".section .rodata\n"                                 \
            ".balign 16\n"                                       \
            ".global " #symbol "\n" #symbol ":\n"                \
            ".incbin \"" path "\"\n"                             \
            ".global " #symbol "_end\n" #symbol "_end:\n"        \
            ".byte 0\n"                                          \
            ".previous\n")

ZELTRAV_EMBED(zeltrav_lato_regular, ZELTRAV_FONT_LATO_REGULAR);
ZELTRAV_EMBED(zeltrav_lato_semibold, ZELTRAV_FONT_LATO_SEMIBOLD);
ZELTRAV_EMBED(zeltrav_lato_light, ZELTRAV_FONT_LATO_LIGHT);
ZELTRAV_EMBED(zeltrav_icon_font, ZELTRAV_FONT_ICONS);

extern "C" {
// C linkage keeps these names unmangled so that they match the assembler labels. They are arrays
// because the label is itself the address of the data.
extern const std::byte zeltrav_lato_regular[], zeltrav_lato_regular_end[];
extern const std::byte zeltrav_lato_semibold[], zeltrav_lato_semibold_end[];
extern const std::byte zeltrav_lato_light[], zeltrav_lato_light_end[];
extern const std::byte zeltrav_icon_font[], zeltrav_icon_font_end[];
}

namespace gui {

// The size is the distance between the two labels. The bytes are read-only and last as long as the
// program, so callers must neither write nor free them.
std::span<const std::byte> LatoRegularFont() { return {zeltrav_lato_regular, zeltrav_lato_regular_end}; }
std::span<const std::byte> LatoSemiboldFont() { return {zeltrav_lato_semibold, zeltrav_lato_semibold_end}; }
std::span<const std::byte> LatoLightFont() { return {zeltrav_lato_light, zeltrav_lato_light_end}; }
std::span<const std::byte> IconFont() { return {zeltrav_icon_font, zeltrav_icon_font_end}; }

}  // namespace gui
