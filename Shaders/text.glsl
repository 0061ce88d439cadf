// "text": glyph quads given in back-buffer pixels from the top-left corner; the world matrix
// turns pixels into the screen-space units of the screen view and projection. The colour is
// the vertex colour with its alpha masked by the glyph's coverage in the font's atlas, times
// the block's colour.

#ifdef VERTEX_SHADER
in vec2 POSITION;
in vec2 TEXCOORD;
in vec4 COLOR;
out vec2 atlasCoord;
out vec4 vertexColour;

void VShader() {
    gl_Position = vec4(POSITION, 0.0, 1.0) * world * view * projection;
    atlasCoord = TEXCOORD;
    vertexColour = COLOR;
}
#endif

#ifdef PIXEL_SHADER
uniform sampler2D atlas;
in vec2 atlasCoord;
in vec4 vertexColour;
out vec4 outColour;

void PShader() {
    outColour = vec4(vertexColour.rgb, vertexColour.a * texture(atlas, atlasCoord).r) * colour;
}
#endif
