// The pixel entry has a syntax error on line 8.
#ifdef VERTEX_SHADER
in vec4 inPosition;
vec4 vshader() { return inPosition; }
#endif
vec4 pshader()
{
    vec4 c = vec4(1.0) +;
    return c;
}
