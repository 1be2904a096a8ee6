#version 330 core
// Expanded lines; a dotted line shows 2 pixels and skips 4, counted from its start.
flat in vec4 line_color;
in float line_position;
flat in float dotted;

out vec4 frag_color;

void main() {
    if (dotted > 0.5 && mod(line_position * gl_FragCoord.w, 6.0) >= 2.0) discard;
    frag_color = line_color;
}
