#version 330 core
// The interface's triangles: the texture sample times the vertex colour.
uniform sampler2D interface_texture;

in vec2 uv;
in vec4 tint;

out vec4 frag_color;

void main() {
    frag_color = tint * texture(interface_texture, uv);
}
