#pragma once

#include "scene/Object.h"

// The stand-in the interactive camera rig shows for the object the user has
// picked. It is drawn the other way round from the scene: solid while the
// scene is in wireframe and the other way round, and with its bounding box
// exactly when the scene's boxes are off, so it stands out.
class GhostObject : public Object
{
public:
    using Object::Object;
    void render(double t, Node* view) override;
};
