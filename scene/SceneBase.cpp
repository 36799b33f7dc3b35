/*
 * Manages the node lists a scene owns: deletes them, searches the objects by name, layer and
 * occurrence, and drops the nodes' caches. Null entries are skipped in both the search and the
 * invalidation.
 */
#include "scene/SceneBase.h"

#include "foundation/Report.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Object.h"

SceneBase::~SceneBase()
{
    // Reset before its camera is deleted, so that it never dangles.
    currentCamera = nullptr;
    cameras.clear();
    objects.clear();
    lights.clear();
}

Object* SceneBase::findObject(const std::string& name, int32_t layer, int32_t instance) const
{
    reportAssert(instance > 0 && "instance number must be > 0");
    int32_t found = 0;
    for (const auto& object : objects)
    {
        if (!object || object->name != name || object->layerIndex() != layer)
            continue;
        // For instance 2, the first match raises the count to 1 and the loop goes on; the second
        // returns.
        if (++found == instance)
            return object.get();
    }
    return nullptr;
}

namespace
{
template <typename T>
void invalidateAll(const std::vector<std::unique_ptr<T>>& list)
{
    for (const auto& node : list)
        if (node)
            node->invalidate();
}
}

void SceneBase::invalidateNodes(Node* view)
{
    invalidateAll(cameras);
    invalidateAll(objects);
    invalidateAll(lights);
    if (!view)
        return;
    // Caches are never kept across renders: a view's matrices may have
    // been built for another time or another depth range.
    view->invalidate();
    if (view->scene && view->scene != this)
    {
        invalidateAll(view->scene->cameras);
        invalidateAll(view->scene->objects);
        invalidateAll(view->scene->lights);
    }
}
