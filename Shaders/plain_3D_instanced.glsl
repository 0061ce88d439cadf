#version 330 core
// "plain_3D_instanced": the lit boxes of "plain_3D", many in one draw. The vertices are the
// corners of a unit box; every instance brings its half extents, world matrix, normal matrix and
// colour, which "plain_3D" takes from the constant block instead. The lighting is the same, term
// for term, so a box looks the same whichever way it is drawn.
// The loader defines VERTEX_SHADER or PIXEL_SHADER and calls VShader or PShader from main.

layout(std140) uniform FrameConstants {
    mat4 world;
    mat4 view;
    mat4 projection;
    mat4 normalMatrix;
    vec4 colour;
    vec4 eye;
};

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

const vec3 kLightDirection = vec3(-0.4, -1.0, 0.6);  // the way the light travels
const float kAmbient = 0.35;

void VShader() {
    mat4 instanceWorld = mat4(WORLD0, WORLD1, WORLD2, WORLD3);
    mat4 instanceNormal = mat4(NORMALMATRIX0, NORMALMATRIX1, NORMALMATRIX2, vec4(0.0, 0.0, 0.0, 1.0));
    vec4 position = vec4(POSITION * HALFEXTENTS.xyz, 1.0) * instanceWorld;
    vec3 n = normalize(NORMAL * mat3(instanceNormal));
    vec3 toLight = normalize(-kLightDirection);
    float diffuse = max(dot(n, toLight), 0.0) * 0.65;
    vec3 toEye = normalize(eye.xyz - position.xyz);
    float highlight = pow(max(dot(reflect(-toLight, n), toEye), 0.0), 16.0) * 0.15;
    litColour = vec4(INSTANCECOLOUR.rgb * (kAmbient + diffuse) + vec3(highlight), INSTANCECOLOUR.a);
    texCoord = TEXCOORD;
    gl_Position = position * view * projection;
}
#endif

#ifdef PIXEL_SHADER
in vec4 litColour;
out vec4 outColour;

void PShader() {
    outColour = litColour;
}
#endif
