// The stipple fill's dot pattern: a staggered grid of round dots, radius k
// framebuffer pixels in cells of 4k by 4k, every other row of cells shifted by half
// a cell, with k the pixel scale (at least 0.01). CPU reference of the fragment
// maths, for the draw call's parameters and for checking rendered images.
#pragma once

namespace render::detail {

// The pattern scale k for a snapshot's pixel scale.
float StippleScale(float pixel_scale);

// Coverage (0..1) the stipple shader gives a fragment at a framebuffer position in
// pixels, origin at the top left (pixel centres at .5); the dot edge is
// anti-aliased over about one pixel. The written alpha is the colour's alpha times it.
double StippleCoverage(double pixel_x, double pixel_y, float scale);

}  // namespace render::detail
