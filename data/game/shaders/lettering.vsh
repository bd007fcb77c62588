// Baked glyphs without a vertex colour: the quads lie in the font's pixels
// about the draw position; scaled, moved there, and coloured with the
// caller's colour and alpha.
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    vec2 p = POSITION0 * u_vPositionAlphaScale.w + u_vPositionAlphaScale.xy;
    gl_Position = dv_Matrices[4] * vec4(p, 0.0, 1.0);
    vec3 caller = vec3(float(u_iColour & 255), float((u_iColour >> 8) & 255), float((u_iColour >> 16) & 255)) / 255.0;
    v_colour = vec4(caller, u_vPositionAlphaScale.z);
    v_uv = TEXCOORD0;
}
