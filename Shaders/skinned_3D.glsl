#version 330 core
// "skinned_3D": the lit vertices of "plain_3D", each moved by up to four bones. A vertex carries
// the indices of its bones and their weights; the bones' skin matrices (bind pose to current pose,
// in the mesh's own space, for row vectors) come in the block "BoneMatrices". Weights that sum to
// less than one leave the rest of the vertex where it lies, so a vertex bound to no bone stays in
// its rest place. The lighting is that of "plain_3D", term for term.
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
const int kMaxBones = 128;  // kSkinMaxBones

layout(std140) uniform BoneMatrices {
    mat4 bones[kMaxBones];
};

in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD;
in vec4 BONES;    // bone indices, whole numbers
in vec4 WEIGHTS;  // their weights, strongest first
out vec4 litColour;
out vec2 texCoord;

const vec3 kLightDirection = vec3(-0.4, -1.0, 0.6);  // the way the light travels
const float kAmbient = 0.35;

void VShader() {
    mat4 skin = mat4(1.0) * (1.0 - dot(WEIGHTS, vec4(1.0)));
    for (int k = 0; k < 4; ++k) {
        int bone = clamp(int(BONES[k] + 0.5), 0, kMaxBones - 1);
        skin += bones[bone] * WEIGHTS[k];
    }
    vec4 position = (vec4(POSITION, 1.0) * skin) * world;
    vec3 n = normalize((NORMAL * mat3(skin)) * mat3(normalMatrix));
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
