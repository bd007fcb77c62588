out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = dv_Matrices[4] * vec4(POSITION0, 1.0);
    v_uv = TEXCOORD0;
    v_colour = COLOR0;
}
