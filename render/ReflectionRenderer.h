#pragma once

class Node;
class Scene;

// Draws what a planar mirror shows. A mesh's mirror pass calls it once it
// has set the stencil and the clip plane; scene/ installs the renderer,
// which renders the mirror's reflection scene again from the mirrored view.
class ReflectionRenderer
{
public:
    virtual ~ReflectionRenderer() = default;
    virtual void renderReflection(Scene* scene, double t, Node* mirrorView) = 0;
};
