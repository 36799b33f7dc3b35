#include "loop.fx"
