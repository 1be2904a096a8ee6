#version 330 core
// Negative half-axes are dashed: 2 pixels drawn, 3 left out, counted from the origin.
// Window coordinates keep GL's lower-left origin, as origin_screen does.
in vec4 axis_color;
flat in float axis_negative;
flat in vec2 origin_screen;

out vec4 frag_color;

void main() {
    if (axis_negative > 0.5 && mod(distance(gl_FragCoord.xy, origin_screen), 5.0) >= 2.0) discard;
    frag_color = axis_color;
}
