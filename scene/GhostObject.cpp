#include "scene/GhostObject.h"

#include "render/Engine.h"

void GhostObject::render(double t, Node* view)
{
    if (!engine)
        return;
    engine->wireframe = !engine->wireframe;
    engine->showBoundingBoxes = !engine->showBoundingBoxes;
    Object::render(t, view);
    engine->wireframe = !engine->wireframe;
    engine->showBoundingBoxes = !engine->showBoundingBoxes;
}
