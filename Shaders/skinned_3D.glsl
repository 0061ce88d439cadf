// "skinned_3D": the lit vertices of "plain_3D", each moved by up to four bones. A vertex carries
// the indices of its bones and their weights; the bones' skin matrices (bind pose to current pose,
// in the mesh's own space, for row vectors, affine) come in the block "BoneMatrices". Weights that
// sum to less than one leave the rest of the vertex where it lies, so a vertex bound to no bone
// stays in its rest place. The lighting and the pixel stage are those of "plain_3D"
// (lighting.glsl).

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

void VShader() {
    // The three columns of the blended skin matrix that an affine transform needs. Influences
    // come strongest first, so the first weight that is not positive ends them: most vertices
    // have one or two, and the bones they lack are never read.
    vec4 c0 = vec4(0.0), c1 = vec4(0.0), c2 = vec4(0.0);
    float left = 1.0;
    for (int k = 0; k < 4; ++k) {
        float weight = WEIGHTS[k];
        if (!(weight > 0.0)) break;
        int bone = clamp(int(BONES[k] + 0.5), 0, kMaxBones - 1);
        c0 += bones[bone][0] * weight;
        c1 += bones[bone][1] * weight;
        c2 += bones[bone][2] * weight;
        left -= weight;
    }
    c0.x += left;
    c1.y += left;
    c2.z += left;
    vec4 rest = vec4(POSITION, 1.0);
    vec4 position = vec4(dot(rest, c0), dot(rest, c1), dot(rest, c2), 1.0) * world;
    vec3 skinnedNormal = vec3(dot(NORMAL, c0.xyz), dot(NORMAL, c1.xyz), dot(NORMAL, c2.xyz));
    vec3 n = normalize(skinnedNormal * mat3(normalMatrix));
    litColour = LitColour(colour, n, position.xyz);
    texCoord = TEXCOORD;  // carried for materials; the lighting does not read it
    gl_Position = position * view * projection;
}
#endif
