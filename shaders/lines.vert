#version 330 core
// Expanded lines: six vertices per line instance form a screen-aligned quad `width` view
// pixels wide that reaches width/2 beyond each end; the line is clipped at the near plane.
// lines_vs_params: [0..3] view_projection, [4..7] model (column-major), [8] inherited_color,
// [9] viewport (x, y view size in pixels, z line width, w near-clip factor k),
// [10] options (x inherited weight, y fade, z dotted).
uniform vec4 lines_vs_params[11];

layout(location = 0) in vec3 start;
layout(location = 1) in vec3 end;
layout(location = 2) in vec4 color;
layout(location = 3) in float explicit_color;

flat out vec4 line_color;
out float line_position;  // corner.x * L * w, so that times gl_FragCoord.w it is pixels along the line
flat out float dotted;

// (end picked: 0 start, 1 end; side)
const vec2 kCorners[6] = vec2[6](vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(0.0, -1.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
const vec4 kOutside = vec4(0.0, 0.0, 2.0, 1.0);

void main() {
    mat4 view_projection = mat4(lines_vs_params[0], lines_vs_params[1], lines_vs_params[2], lines_vs_params[3]);
    mat4 model = mat4(lines_vs_params[4], lines_vs_params[5], lines_vs_params[6], lines_vs_params[7]);
    vec4 inherited_color = lines_vs_params[8];
    vec4 viewport = lines_vs_params[9];
    vec4 options = lines_vs_params[10];
    mat4 m = view_projection * model;

    vec4 c = mix(color, inherited_color, (1.0 - explicit_color) * options.x);
    c.rgb = mix(c.rgb, vec3(0.8), options.y);
    line_color = c;
    dotted = options.z;
    line_position = 0.0;
    if (explicit_color < 0.0) {  // padding: room kept in the buffer, nothing to draw
        gl_Position = kOutside;
        return;
    }

    vec4 a = m * vec4(start, 1.0);
    vec4 b = m * vec4(end, 1.0);
    float k = viewport.w;
    float da = a.z - k * a.w;
    float db = b.z - k * b.w;
    if (da < 0.0 && db < 0.0) {
        gl_Position = kOutside;
        return;
    }
    if (da < 0.0) {
        a = mix(a, b, da / (da - db));
    } else if (db < 0.0) {
        b = mix(b, a, db / (db - da));
    }

    vec2 delta = (b.xy / b.w - a.xy / a.w) * viewport.xy * 0.5;
    float len = length(delta);
    if (len < 1e-4) {
        gl_Position = kOutside;
        return;
    }
    vec2 d = delta / len;
    vec2 n = vec2(-d.y, d.x);
    vec2 corner = kCorners[gl_VertexID % 6];
    vec4 p = mix(a, b, corner.x);
    vec2 offset = (n * corner.y + d * (2.0 * corner.x - 1.0)) * viewport.z * 0.5;
    p.xy += offset * 2.0 / viewport.xy * p.w;
    line_position = corner.x * len * p.w;
    gl_Position = p;
}
