#pragma once

#include "scene/effects/FXEmitter.h"
#include "scene/effects/ParticleFX.h"

#include <memory>
#include <vector>

class Node;

// The particle effects of a scene and their clock: the scene owns one and
// runs `update` once per outermost render, after the lens flares.
class ParticleSystem
{
public:
    // One step from the previous update to local time t, seen through view:
    // births, ageing and the emitters' own force, then every force on the
    // emitters of its group, then the moves and the drawing. The first
    // update, and any later one at the same time (the other eye in stereo),
    // steps with dt = 0: nothing is born or moved, the pools are drawn. A
    // time before the previous one (the scene restarted earlier) clears
    // every emitter and steps with dt = 0.
    void update(Node* view, double t);
    // Clears every emitter's pool and birth counters.
    void reset();

    std::vector<std::unique_ptr<FXEmitter>> emitters;
    // Wind, gravity and collision effects, applied in list order.
    std::vector<std::unique_ptr<ParticleFX>> forces;
    // Local time of the previous update; negative while there was none.
    double lastParticleTime = -1.0;
};
