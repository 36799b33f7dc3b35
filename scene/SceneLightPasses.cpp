#include "scene/Scene.h"

// The shadow-map and lens-flare passes around the scene's render. They draw
// nothing yet.

void Scene::renderShadowMaps(double /*t*/)
{
}

void Scene::renderLensFlares(Node* /*view*/, std::vector<AntiPortal*>* /*occluders*/, double /*t*/)
{
}
