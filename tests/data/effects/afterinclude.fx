// An error in the effect after an include, on line 5.
#include "test.fxh"
vec4 vshader() { return vec4(0.0); }
vec4 pshader()
{ return highlight(vec4(1.0)) * ; }
