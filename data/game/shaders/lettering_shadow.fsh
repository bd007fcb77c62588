// A drop shadow of a distance-field font in one colour: the outline's
// threshold widened by the softness (0 a hard edge, 0.5 the whole spread).
in vec2 v_uv;
in float v_alpha;
out vec4 colour;
void main()
{
    float distance = texture(dv_BaseTexture, v_uv).a;
    float edge = max(max(fwidth(distance) * 0.5, 0.001), u_vColorSoftness.w);
    float inside = smoothstep(0.5 - edge, 0.5 + edge, distance);
    colour = vec4(u_vColorSoftness.rgb, v_alpha * inside);
}
