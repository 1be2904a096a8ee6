#version 330 core
// Sky from the view ray through each pixel, or the camera-independent studio backdrop.
// sky_fs_params: [0..3] inverse view-projection of the sky (column-major), [4] world up
// with w = 1 for the studio backdrop.
uniform vec4 sky_fs_params[5];

in vec2 ndc;
out vec4 frag_color;

const vec3 kHorizon = vec3(191.0, 229.0, 245.0) / 255.0;
const vec3 kZenith = vec3(0.0, 154.0, 217.0) / 255.0;
const vec3 kGround = vec3(191.0, 191.0, 198.0) / 255.0;
const vec3 kStudioBottom = vec3(0.72, 0.73, 0.74);
const vec3 kStudioTop = vec3(0.86, 0.87, 0.88);

void main() {
    vec4 world_up = sky_fs_params[4];
    if (world_up.w > 0.5) {
        vec3 base = mix(kStudioBottom, kStudioTop, smoothstep(-1.0, 1.0, ndc.y));
        base -= vec3(0.035 * smoothstep(0.2, 1.6, length(ndc * vec2(0.65, 0.5))));
        frag_color = vec4(base, 1.0);
        return;
    }
    mat4 inverse_view_projection = mat4(sky_fs_params[0], sky_fs_params[1], sky_fs_params[2], sky_fs_params[3]);
    vec4 near_point = inverse_view_projection * vec4(ndc, 0.0, 1.0);
    vec4 far_point = inverse_view_projection * vec4(ndc, 1.0, 1.0);
    vec3 ray = normalize(far_point.xyz / far_point.w - near_point.xyz / near_point.w);
    float h = dot(ray, normalize(world_up.xyz));
    float e = max(fwidth(h), 1e-5);
    vec3 sky = mix(kHorizon, kZenith, smoothstep(0.0, 0.4, max(h, 0.0)));
    frag_color = vec4(mix(kGround, sky, smoothstep(-e, e, h)), 1.0);
}
