/*
 * Turns the time between two updates into one particle step. Births come first, so new particles
 * already feel the forces of their first step. Each emitter's own apply precedes the forces,
 * because from then until its step a particle's velocity holds a displacement.
 */
#include "scene/effects/ParticleSystem.h"

void ParticleSystem::reset()
{
    for (const auto& emitter : emitters)
        if (emitter)
            emitter->reset();
}

void ParticleSystem::update(Node* view, double t)
{
    // A negative lastParticleTime gives 0; going from 5.0 back to 3.0 gives -2.0, which clears the
    // pools below.
    double dt = lastParticleTime < 0.0 ? 0.0 : t - lastParticleTime;
    // Running backwards would age particles into the future: start afresh.
    if (!(dt >= 0.0))
    {
        reset();
        dt = 0.0;
    }

    if (dt != 0.0)
    {
        for (const auto& emitter : emitters)
            if (emitter)
                emitter->emit(t, dt);
        for (const auto& emitter : emitters)
            if (emitter)
                emitter->apply(emitter->particles, 0, emitter->recordCount(), t, dt, view);
        for (const auto& force : forces)
        {
            if (!force)
                continue;
            for (const auto& emitter : emitters)
                if (emitter && (force->group == 0 || force->group == emitter->group))
                    force->apply(emitter->particles, 0, emitter->recordCount(), t, dt, view);
        }
    }
    for (const auto& emitter : emitters)
        if (emitter)
            emitter->step(view, t, dt);
    lastParticleTime = t;
}
