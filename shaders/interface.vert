#version 330 core
// The interface's triangles: positions in display units mapped to clip space, texture
// coordinates into the font atlas or an icon image, and a packed colour.
// interface_vs_params: [0] (scale x, scale y, offset x, offset y) so that
// clip = position * scale + offset.
uniform vec4 interface_vs_params[1];

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;

out vec2 uv;
out vec4 tint;

void main() {
    uv = texcoord;
    tint = color;
    gl_Position = vec4(position * interface_vs_params[0].xy + interface_vs_params[0].zw, 0.0, 1.0);
}
