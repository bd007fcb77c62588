in vec4 v_colour;
out vec4 colour;
void main()
{
    colour = vec4(v_colour.rgb * u_tint.rgb, v_colour.a * u_tint.a);
}
