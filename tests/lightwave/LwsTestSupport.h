#pragma once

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
