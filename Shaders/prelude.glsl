#version 330 core
// The opening every program is compiled after: the GLSL version and the constant block. The
// loader puts this file first, defines VERTEX_SHADER or PIXEL_SHADER after the version line, and
// calls VShader or PShader from main. Matrices arrive transposed, which GLSL's column-major
// reading turns back into the row-vector matrices of the program: positions are transformed as
// v * M.

layout(std140) uniform FrameConstants {
    mat4 world;
    mat4 view;
    mat4 projection;
    mat4 normalMatrix;
    vec4 colour;
    vec4 eye;
};
