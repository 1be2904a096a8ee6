#version 330 core
// One-pixel lines of the graphics API, two vertices per line instance, pulled a little
// towards the viewer so that they win against the surfaces they bound.
// native_lines_vs_params: [0..3] view_projection, [4..7] model (column-major),
// [8] inherited_color, [9] options (x inherited weight, y fade).
uniform vec4 native_lines_vs_params[10];

layout(location = 0) in vec3 start;
layout(location = 1) in vec3 end;
layout(location = 2) in vec4 color;
layout(location = 3) in float explicit_color;

flat out vec4 line_color;

// Beyond the far plane: a padding record (negative explicit_color) is clipped away.
const vec4 kOutside = vec4(0.0, 0.0, 2.0, 1.0);

void main() {
    mat4 view_projection = mat4(native_lines_vs_params[0], native_lines_vs_params[1], native_lines_vs_params[2],
                                native_lines_vs_params[3]);
    mat4 model = mat4(native_lines_vs_params[4], native_lines_vs_params[5], native_lines_vs_params[6],
                      native_lines_vs_params[7]);
    vec4 inherited_color = native_lines_vs_params[8];
    vec4 options = native_lines_vs_params[9];

    vec4 c = mix(color, inherited_color, (1.0 - explicit_color) * options.x);
    c.rgb = mix(c.rgb, vec3(0.8), options.y);
    line_color = c;
    if (explicit_color < 0.0) {  // padding: room kept in the buffer, nothing to draw
        gl_Position = kOutside;
        return;
    }

    vec4 p = view_projection * (model * vec4(gl_VertexID % 2 == 0 ? start : end, 1.0));
    p.z -= 1e-6 * p.w;
    gl_Position = p;
}
