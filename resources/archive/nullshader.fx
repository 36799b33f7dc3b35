// The depth pass: the mesh, moved by its bones, into the depth buffer.
#include "effect.fxh"

#ifdef VERTEX_SHADER
vec4 vshader()
{
    return clipPosition(objectPosition());
}
#endif

#ifdef PIXEL_SHADER
vec4 pshader()
{
    return vec4(1.0);
}
#endif
