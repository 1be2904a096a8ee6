#version 330 core
// Staggered grid of round dots of radius k pixels in cells of 4k, every other row of cells
// shifted by half a cell, counted from the top-left pixel. stipple_fs_params: [0] colour,
// [1].x pattern scale k.
layout(origin_upper_left) in vec4 gl_FragCoord;
uniform vec4 stipple_fs_params[2];

out vec4 frag_color;

void main() {
    vec4 color = stipple_fs_params[0];
    float k = stipple_fs_params[1].x;
    vec2 q = gl_FragCoord.xy / k;
    q.x -= 2.0 * mod(floor(q.y * 0.25), 2.0);
    float d = length(mod(q, 4.0) - vec2(2.0));
    float e = 0.5 / k;
    frag_color = vec4(color.rgb, color.a * (1.0 - smoothstep(1.0 - e, 1.0 + e, d)));
}
