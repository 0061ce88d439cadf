#version 330 core
// "plain_3D": lit vertices. The colour is the block's colour times an ambient term plus a
// directional light, with a soft highlight seen from the eye. Normals turn with the normal
// matrix (the world matrix's rotation alone), so scaled objects keep unit normals. Lighting
// is worked out per vertex: the scene's shapes are flat or smoothly shaded boxes, and a
// software rasteriser then pays for almost nothing per pixel.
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
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD;
out vec4 litColour;
out vec2 texCoord;

const vec3 kLightDirection = vec3(-0.4, -1.0, 0.6);  // the way the light travels
const float kAmbient = 0.35;

void VShader() {
    vec4 position = vec4(POSITION, 1.0) * world;
    vec3 n = normalize(NORMAL * mat3(normalMatrix));
    vec3 toLight = normalize(-kLightDirection);
    float diffuse = max(dot(n, toLight), 0.0) * 0.65;
    vec3 toEye = normalize(eye.xyz - position.xyz);
    float highlight = pow(max(dot(reflect(-toLight, n), toEye), 0.0), 16.0) * 0.15;
    litColour = vec4(colour.rgb * (kAmbient + diffuse) + vec3(highlight), colour.a);
    texCoord = TEXCOORD;  // carried for materials; the lighting does not read it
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
