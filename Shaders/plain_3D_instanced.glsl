// "plain_3D_instanced": the lit boxes of "plain_3D", many in one draw. The vertices are the
// corners of a unit box; every instance brings its half extents, world matrix, normal matrix and
// colour, which "plain_3D" takes from the constant block instead. The lighting and the pixel
// stage are the same (lighting.glsl), so a box looks the same whichever way it is drawn.

#ifdef VERTEX_SHADER
in vec3 POSITION;  // a corner of the unit box: each coordinate -1 or 1
in vec3 NORMAL;
in vec2 TEXCOORD;
// Per instance: the columns of the world matrix and of the normal matrix (as the constant block
// holds them), the colour, and the half extents.
layout(location = 3) in vec4 WORLD0;
layout(location = 4) in vec4 WORLD1;
layout(location = 5) in vec4 WORLD2;
layout(location = 6) in vec4 WORLD3;
layout(location = 7) in vec4 NORMALMATRIX0;
layout(location = 8) in vec4 NORMALMATRIX1;
layout(location = 9) in vec4 NORMALMATRIX2;
layout(location = 10) in vec4 INSTANCECOLOUR;
layout(location = 11) in vec4 HALFEXTENTS;
out vec4 litColour;
out vec2 texCoord;

void VShader() {
    mat4 instanceWorld = mat4(WORLD0, WORLD1, WORLD2, WORLD3);
    mat4 instanceNormal = mat4(NORMALMATRIX0, NORMALMATRIX1, NORMALMATRIX2, vec4(0.0, 0.0, 0.0, 1.0));
    vec4 position = vec4(POSITION * HALFEXTENTS.xyz, 1.0) * instanceWorld;
    vec3 n = normalize(NORMAL * mat3(instanceNormal));
    litColour = LitColour(INSTANCECOLOUR, n, position.xyz);
    texCoord = TEXCOORD;
    gl_Position = position * view * projection;
}
#endif
