// Glyphs of a page font or a sprite font: the page's texel tinted.
in vec2 v_uv;
in vec4 v_colour;
out vec4 colour;
void main()
{
    colour = texture(dv_BaseTexture, v_uv) * v_colour;
}
