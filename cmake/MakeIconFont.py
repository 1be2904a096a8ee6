"""Builds the interface's icon font from its line pictograms.

Each SVG under the glyph folder is named "<code point>-<name>.svg" (for example
"e004-outliner.svg") and holds stroked paths in a 20 x 20 square. The strokes become
outlines of one glyph at that code point, as wide as the em and standing on the
baseline, so the icons line up with the letters they are merged with.
Run with Debian's python3 (python3-fontforge).

    python3 MakeIconFont.py <glyph folder> <output.ttf>
"""
import os
import sys

import fontforge

EM = 1000
DESIGN = 20.0           # the SVGs' square
STROKE = 1.5 * EM / DESIGN  # the pictograms' line width, in font units (before scaling)
# The imported square spans the em (x 0..1000, y -200..800); it shrinks to 85 % and moves
# so that it runs from just below the baseline to above the cap height.
PLACE = (0.85, 0, 0, 0.85, 75, 70)


def main(folder, output):
    font = fontforge.font()
    font.fontname = "ZeltravIcons"
    font.familyname = "Zeltrav Icons"
    font.fullname = "Zeltrav Icons"
    font.em = EM
    font.ascent = 800
    font.descent = 200
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".svg"):
            continue
        code = int(entry.split("-")[0], 16)
        glyph = font.createChar(code, "uni%04X" % code)
        glyph.importOutlines(os.path.join(folder, entry))
        glyph.stroke("circular", STROKE, "round", "round")
        glyph.removeOverlap()
        glyph.correctDirection()
        glyph.transform(PLACE)
        glyph.width = EM
    font.generate(output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
