#version 330 core
// Model surfaces: hidden-face stipple, diffuse lighting, context fade.
// The stipple cells are counted from the top-left pixel, as the stipple fill counts them.
layout(origin_upper_left) in vec4 gl_FragCoord;

in vec3 world_normal;
in vec4 color;
flat in vec4 shading;  // x lighting mode, y fade, z pixel scale
flat in vec3 light_direction;

out vec4 frag_color;

void main() {
    float mode = shading.x;
    if (mode > 1.5) {
        vec2 cell = mod(floor(gl_FragCoord.xy / max(shading.z, 0.01)), 4.0);
        if (cell.x >= 2.0 || cell.y >= 2.0) discard;
    }
    vec3 rgb = color.rgb;
    float lit = min(mode, 1.0);
    if (lit > 0.0) {
        // A zero normal (overlay triangles are unlit) must not turn the colour into NaN.
        float len = length(world_normal);
        float facing = len > 0.0 ? dot(world_normal / len, light_direction) : 0.0;
        float d = 0.28 + 0.72 * max(facing, 0.0);
        rgb *= mix(1.0, d, lit);
    }
    rgb = mix(rgb, vec3(0.8), shading.y);
    frag_color = vec4(rgb, color.a);
}
