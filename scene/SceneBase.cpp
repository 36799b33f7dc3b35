#include "scene/SceneBase.h"

#include "foundation/Report.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Object.h"

SceneBase::~SceneBase()
{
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
        if (++found == instance)
            return object.get();
    }
    return nullptr;
}
