// Text: glyph quads given in back-buffer pixels from the top-left corner, coloured by the
// vertex colour and masked by the coverage in the font's atlas.

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 colour;

uniform vec3 screen;  // back-buffer width, height, and 1 (or -1 when the clip origin is upper-left)

out vec2 atlasCoord;
out vec4 tint;

void VShader() {
    float x = 2.0 * position.x / screen.x - 1.0;
    float y = (1.0 - 2.0 * position.y / screen.y) * screen.z;
    gl_Position = vec4(x, y, 0.0, 1.0);
    atlasCoord = texcoord;
    tint = colour;
}

void main() { VShader(); }
#endif

#ifdef PIXEL_SHADER
uniform sampler2D atlas;

in vec2 atlasCoord;
in vec4 tint;

out vec4 fragment;

void PShader() { fragment = vec4(tint.rgb, tint.a * texture(atlas, atlasCoord).r); }

void main() { PShader(); }
#endif
