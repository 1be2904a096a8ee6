#version 330 core
// Reference axes: each vertex takes its NDC end point from the uniform block.
// axes_vs_params: [0..11] NDC end points (x, y, z, 1), [12].xy origin in framebuffer pixels
// (GL window coordinates, y up).
uniform vec4 axes_vs_params[13];

layout(location = 0) in float vertex_index;
layout(location = 1) in vec4 color;
layout(location = 2) in float negative;

out vec4 axis_color;
flat out float axis_negative;
flat out vec2 origin_screen;

void main() {
    gl_Position = axes_vs_params[int(vertex_index + 0.5)];
    axis_color = color;
    axis_negative = negative;
    origin_screen = axes_vs_params[12].xy;
}
