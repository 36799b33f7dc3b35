#pragma once

// The common root of the engine's and the scene's objects: owners delete any
// of them through this base. Families that hold device objects declare their
// own release and restore operations.
class EngineResource
{
public:
    virtual ~EngineResource() = default;
};
