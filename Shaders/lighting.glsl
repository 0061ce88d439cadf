// The lighting of the lit programs ("plain_3D", "plain_3D_instanced", "skinned_3D"), which the
// loader puts after the prelude: an ambient term plus a directional light, with a soft highlight
// seen from the eye. One source, so a box or a mesh looks the same whichever program draws it.
// Lighting is worked out per vertex: the scene's shapes are flat or smoothly shaded boxes, and a
// software rasteriser then pays for almost nothing per pixel. The lit programs' vertex stages
// write LitColour to litColour; the pixel stage here shows it.

#ifdef VERTEX_SHADER
const vec3 kLightDirection = vec3(-0.4, -1.0, 0.6);  // the way the light travels
const float kAmbient = 0.35;

// The lit colour of a surface of colour `surface` at worldPosition with the unit normal n.
vec4 LitColour(vec4 surface, vec3 n, vec3 worldPosition) {
    vec3 toLight = normalize(-kLightDirection);
    float diffuse = max(dot(n, toLight), 0.0) * 0.65;
    vec3 toEye = normalize(eye.xyz - worldPosition);
    float highlight = pow(max(dot(reflect(-toLight, n), toEye), 0.0), 16.0) * 0.15;
    return vec4(surface.rgb * (kAmbient + diffuse) + vec3(highlight), surface.a);
}
#endif

#ifdef PIXEL_SHADER
in vec4 litColour;
out vec4 outColour;

void PShader() {
    outColour = litColour;
}
#endif
