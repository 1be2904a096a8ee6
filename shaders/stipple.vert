#version 330 core
// Stipple fill: world triangles. stipple_vs_params: view-projection (column-major).
uniform vec4 stipple_vs_params[4];

layout(location = 0) in vec3 position;

void main() {
    mat4 view_projection = mat4(stipple_vs_params[0], stipple_vs_params[1], stipple_vs_params[2], stipple_vs_params[3]);
    gl_Position = view_projection * vec4(position, 1.0);
}
