// Glyphs of a distance-field font: the page's alpha holds the distance to
// the outline, one half on the outline; thresholded there with an edge one
// screen pixel wide at any scale, as the engine draws such a font.
in vec2 v_uv;
in vec4 v_colour;
out vec4 colour;
void main()
{
    float distance = texture(dv_BaseTexture, v_uv).a;
    float edge = max(fwidth(distance) * 0.5, 0.001);
    float inside = smoothstep(0.5 - edge, 0.5 + edge, distance);
    colour = vec4(v_colour.rgb, v_colour.a * inside);
}
