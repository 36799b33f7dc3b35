#pragma once

#include "render/EngineResource.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Engine;
class Scene;

// The part of a scene that holds its nodes: cameras, objects (occluders
// among them) and lights, each list owning its nodes, and the camera the
// scene is seen through. A loaded `Scene` derives from it, and so does the
// interactive camera rig, whose own camera and pivot are nodes of this kind.
// Every node keeps its position in its list as its id. Lists may hold null
// entries where a load failed; every reader passes over them.
class SceneBase : public EngineResource
{
public:
    explicit SceneBase(Engine* engine) : engine(engine) {}
    // Deletes every camera, then every object, then every light.
    ~SceneBase() override;
    SceneBase(const SceneBase&) = delete;
    SceneBase& operator=(const SceneBase&) = delete;

    // The loaded scene this is, or null (a plain node holder, the rig).
    virtual Scene* asScene() { return nullptr; }

    // The instance-th (counting from 1) object whose name equals `name`
    // exactly and whose first level of detail is of layer `layer` (−1: an
    // object without a mesh); null when there are fewer. An instance below
    // 1 is reported as a failed assertion and finds nothing.
    Object* findObject(const std::string& name, int32_t layer, int32_t instance) const;

    // Drops the caches of every node, then of the view (which may belong to
    // another scene: then that scene's nodes too).
    void invalidateNodes(Node* view);

    // Not owned.
    Engine* engine;
    // Drawn by its meta each frame.
    bool active = false;
    // Not owned: one of `cameras`, or null.
    Camera* currentCamera = nullptr;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Light>> lights;
};
