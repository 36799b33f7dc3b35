#pragma once

#include "platform/gfx/Device.h"

// The layer's stand-in for the fixed-function pipeline: one program that
// draws transformed (world × view × projection) or pretransformed
// vertices with their diffuse colour and texture stage 0 (the colour and
// alpha operations SELECTARG1/2, MODULATE, MODULATE2X/4X, ADD, SUBTRACT
// with the arguments DIFFUSE, CURRENT, TEXTURE, TFACTOR), the alpha test,
// user clip planes and the point size. Lighting, fog, texture transforms
// and the later stages are left to the full emulation that replaces it.
namespace gfx
{
class BasicFixedFunction : public FixedFunctionPipeline
{
public:
    ~BasicFixedFunction() override;
    Program* prepare(Device& device, const VertexDeclaration& declaration) override;

private:
    Program* m_program = nullptr;
    bool m_failed = false;
    int m_worldViewProj = -1, m_world = -1, m_pretransformed = -1, m_viewport = -1, m_depthRange = -1;
    int m_pointSize = -1, m_clipPlanes = -1, m_useTexture = -1, m_colorOp = -1, m_alphaOp = -1;
    int m_textureFactor = -1;
};

// Row-vector product a × b.
Matrix multiply(const Matrix& a, const Matrix& b);
}
