#version 330 core
// Model surfaces: instance transform, side selection, inherited colour.
// vs_params: [0..3] view_projection, [4..7] model, [8..11] normal_matrix (column-major),
// [12] inherited_color, [13] options (x inherited weight, y lighting mode, z side, w fade),
// [14] reveal_params (x pixel scale), [15] light_direction.
uniform vec4 vs_params[16];

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 front_color;
layout(location = 3) in vec4 back_color;
layout(location = 4) in uint appearance_mask;

out vec3 world_normal;
out vec4 color;
flat out vec4 shading;  // x lighting mode, y fade, z pixel scale
flat out vec3 light_direction;

void main() {
    mat4 view_projection = mat4(vs_params[0], vs_params[1], vs_params[2], vs_params[3]);
    mat4 model = mat4(vs_params[4], vs_params[5], vs_params[6], vs_params[7]);
    mat4 normal_matrix = mat4(vs_params[8], vs_params[9], vs_params[10], vs_params[11]);
    vec4 inherited_color = vs_params[12];
    vec4 options = vs_params[13];

    gl_Position = view_projection * (model * vec4(position, 1.0));

    float side = options.z;
    bool back = side > 0.5;
    vec3 side_normal = back ? -normal : normal;
    world_normal = (normal_matrix * vec4(side_normal, 0.0)).xyz;

    vec4 base = back ? back_color : front_color;
    uint own_bit = back ? 2u : 1u;
    if ((appearance_mask & own_bit) == 0u) {
        base = mix(base, inherited_color, options.x);
    }
    base.a = mix(base.a, 1.0, side);
    color = base;

    shading = vec4(options.y, options.w, vs_params[14].x, 0.0);
    light_direction = vs_params[15].xyz;
}
