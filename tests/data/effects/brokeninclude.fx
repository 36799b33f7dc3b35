// The included file has an error on its line 3.
#include "broken.fxh"
#ifdef VERTEX_SHADER
in vec4 inPosition;
vec4 vshader() { return inPosition; }
#endif
vec4 pshader() { return shade(); }
