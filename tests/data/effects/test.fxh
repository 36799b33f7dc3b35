// Shared by both stages of test.fx.
vec4 highlight(vec4 c)
{
    return specularEnabled != 0 ? c * vec4(1.0, 0.5, 0.5, 1.0) : c;
}
