// "plain_3D": lit vertices. The colour is the block's colour lit per vertex as lighting.glsl
// says, which also holds the pixel stage. Normals turn with the normal matrix (the world matrix's
// rotation alone), so scaled objects keep unit normals.

#ifdef VERTEX_SHADER
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD;
out vec4 litColour;
out vec2 texCoord;

void VShader() {
    vec4 position = vec4(POSITION, 1.0) * world;
    vec3 n = normalize(NORMAL * mat3(normalMatrix));
    litColour = LitColour(colour, n, position.xyz);
    texCoord = TEXCOORD;  // carried for materials; the lighting does not read it
    gl_Position = position * view * projection;
}
#endif
