// "plain": coloured vertices. The pixel colour is the vertex colour times the block's colour.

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
