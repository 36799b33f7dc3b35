// Compiles while "numTexLUMI" is below 3: its array would be empty then.
vec4 vshader()
{
    return vec4(0.0, 0.0, 0.5, 1.0);
}

vec4 pshader()
{
    float weights[3 - numTexLUMI];
    weights[0] = 1.0;
    return vec4(weights[0]);
}
