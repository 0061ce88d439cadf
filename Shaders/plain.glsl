#version 330 core
// "plain": coloured vertices. The pixel colour is the vertex colour times the block's colour.
// The loader defines VERTEX_SHADER or PIXEL_SHADER and calls VShader or PShader from main.
// Matrices arrive transposed, which GLSL's column-major reading turns back into the row-vector
// matrices of the program: positions are transformed as v * M.

layout(std140) uniform FrameConstants {
    mat4 world;
    mat4 view;
    mat4 projection;
    mat4 normalMatrix;
    vec4 colour;
    vec4 eye;
};

#ifdef VERTEX_SHADER
in vec3 POSITION;
in vec4 COLOR;
out vec4 vertexColour;

void VShader() {
    gl_Position = vec4(POSITION, 1.0) * world * view * projection;
    vertexColour = COLOR;
}
#endif

#ifdef PIXEL_SHADER
in vec4 vertexColour;
out vec4 outColour;

void PShader() {
    outColour = vertexColour * colour;
}
#endif
