// A drop shadow under baked glyphs: the quads moved by the shadow's offset
// (already in the position), the shadow's alpha passed on.
out vec2 v_uv;
out float v_alpha;
void main()
{
    vec2 p = POSITION0 * u_vPositionAlphaScale.w + u_vPositionAlphaScale.xy;
    gl_Position = dv_Matrices[4] * vec4(p, 0.0, 1.0);
    v_alpha = u_vPositionAlphaScale.z;
    v_uv = TEXCOORD0;
}
