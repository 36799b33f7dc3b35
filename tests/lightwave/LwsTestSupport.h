#pragma once

#include "lightwave/LightWaveLoader.h"
#include "scene/PerspectiveNode.h"

#include <string>

// A node to read motions into.
class LwsTestNode : public PerspectiveNode
{
public:
    LwsTestNode() : PerspectiveNode(nullptr, TYPE_OBJECT, 1) {}
};

inline std::string lightwaveData(const std::string& name)
{
    return std::string(GLIM_TEST_DATA_DIR) + "/lightwave/" + name;
}

// The program's LightWave loader as the content loader while it lives; the
// one before it comes back after.
class InstalledLoader
{
public:
    InstalledLoader() : m_previous(installContentLoader(&m_loader)) {}
    ~InstalledLoader() { installContentLoader(m_previous); }
    InstalledLoader(const InstalledLoader&) = delete;
    InstalledLoader& operator=(const InstalledLoader&) = delete;

private:
    LightWaveLoader m_loader;
    ContentLoader* m_previous;
};
