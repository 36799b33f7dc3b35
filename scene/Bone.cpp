#include "scene/Bone.h"

#include "scene/SceneBase.h"

Bone::Bone(SceneBase* scene, int32_t a, int32_t b)
    : PerspectiveNode(scene, TYPE_BONE, static_cast<int32_t>(uint32_t(b) * 65536u + uint32_t(a)))
{
    engine = scene ? scene->engine : nullptr;
    m_wires = std::make_unique<BoneWiresMesh>(engine, this);
    extraWireMesh = m_wires.get();
}

Bone::~Bone()
{
    extraWireMesh = nullptr;
}

BoneRestData Bone::restData(double t)
{
    if (!restValid)
        updateRestMatrix(t);
    const Matrix& m = restWorld;
    return {{m(3, 0), m(3, 1), m(3, 2)}, {m(2, 0), m(2, 1), m(2, 2)}, restLength, strength, scaleStrength,
            limitedRange, minRange, maxRange};
}

Matrix Bone::computeWorld(double t, bool /*advanceClock*/)
{
    Matrix m = buildLocalMatrix(t);
    if (parentBone)
        matrixMultiplyAffine(&m, m, parentBone->getMatrix(t, true));
    return m;
}

void Bone::updateRestMatrix(double t)
{
    if (m_restBuilding)
        return;
    m_restBuilding = true;
    Matrix local;
    matrixMultiplyAffine(&local, Matrix::rotationZ(restRotation[2]), Matrix::rotationX(restRotation[0]));
    matrixMultiplyAffine(&local, local, Matrix::rotationY(restRotation[1]));
    matrixMultiplyAffine(&local, local, Matrix::translation(restPosition.x, restPosition.y, restPosition.z));
    if (parentBone)
    {
        if (!parentBone->restValid)
            parentBone->updateRestMatrix(t);
        matrixMultiplyAffine(&restWorld, local, parentBone->restWorld);
    }
    else
    {
        restWorld = local;
    }
    restValid = true;
    m_restBuilding = false;
}

const Matrix* Bone::getInvRestMatrix(double t)
{
    if (!restValid)
        updateRestMatrix(t);
    matrixInverseAffine(&invRestWorld, restWorld);
    invRestValid = true;
    return &invRestWorld;
}
