// A mirror's outline at the far depth, colour 0: with the depth test off it
// clears what lies behind the mirror, so the reflection can be drawn there.
#include "effect.fxh"

#ifdef VERTEX_SHADER
vec4 vshader()
{
    // z = w: depth 1 after the divide.
    return clipPosition(objectPosition()).xyww;
}
#endif

#ifdef PIXEL_SHADER
vec4 pshader()
{
    return vec4(0.0);
}
#endif
