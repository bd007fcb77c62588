in vec2 v_uv;
in vec4 v_colour;
out vec4 colour;
void main()
{
    vec4 c = texture(dv_BaseTexture, v_uv) * v_colour;
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    colour = vec4(mix(c.rgb, vec3(grey), g_Amount), c.a);
}
