#version 330 core
// One triangle covering the viewport, on the far plane.
layout(location = 0) in vec2 position;
out vec2 ndc;

void main() {
    gl_Position = vec4(position, 1.0, 1.0);
    ndc = position;
}
