#include "render/TextureLayer.h"

#include <cmath>
#include <iterator>

namespace
{
const char* const GRADIENT_INPUTS[] = {
    "Previous Layer",
    "Bump",
    "Slope",
    "Incidence Angle",
    "Light Incidence",
    "Distance to Camera",
    "Distance to Object",
    "X Distance to Object",
    "Y Distance to Object",
    "Z Distance to Object",
    "Distance to Pivot Point",
    "X Distance to Pivot Point",
    "Y Distance to Pivot Point",
    "Z Distance to Pivot Point",
    "Weight Map",
};

// Rows are the images of x, y and z under heading h, pitch p and bank b.
void rotationRows(double h, double p, double b, double r[3][3])
{
    const double ch = std::cos(h), sh = std::sin(h);
    const double cp = std::cos(p), sp = std::sin(p);
    const double cb = std::cos(b), sb = std::sin(b);
    r[0][0] = cb * ch - sb * sp * sh;
    r[0][1] = -cb * sp * sh - sb * ch;
    r[0][2] = -cp * sh;
    r[1][0] = cp * sb;
    r[1][1] = cp * cb;
    r[1][2] = -sp;
    r[2][0] = sb * sp * ch + cb * sh;
    r[2][1] = cb * sp * ch - sb * sh;
    r[2][2] = cp * ch;
}

// translate(−c) × R × scale(1 / s) × translate(offset), fourth column
// (0, 0, 0, 1).
Matrix layerMatrix(const double c[3], const double r[3][3], const double s[3], double offset)
{
    Matrix m{};
    for (int j = 0; j < 3; ++j)
    {
        double shifted = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            m(i, j) = float(r[i][j] / s[j]);
            shifted -= c[i] * r[i][j];
        }
        m(3, j) = float(shifted / s[j] + offset);
    }
    m(3, 3) = 1.0f;
    return m;
}

// A size of 0 would scale its axis without bound: it leaves the axis as it is.
double divisor(double size)
{
    return size != 0.0 ? size : 1.0;
}
}

TextureLayer::TextureLayer() : matrix{}
{
    matrix(3, 3) = 1.0f;
}

bool TextureLayer::isTransformAnimated() const
{
    for (int i = 0; i < 3; ++i)
        if (center[i].envelope || rotation[i].envelope || size[i].envelope)
            return true;
    return false;
}

Matrix TextureLayer::computeTransform(double t)
{
    double c[3], angles[3], s[3], r[3][3];
    for (int i = 0; i < 3; ++i)
    {
        c[i] = center[i].get(t);
        angles[i] = rotation[i].get(t);
        s[i] = divisor(size[i].get(t));
    }
    rotationRows(angles[0], angles[1], angles[2], r);
    return layerMatrix(c, r, s, 0.5);
}

Matrix TextureLayer::rotationAndCenter() const
{
    double c[3], r[3][3];
    const double one[3] = {1.0, 1.0, 1.0};
    for (int i = 0; i < 3; ++i)
        c[i] = center[i].value;
    rotationRows(rotation[0].value, rotation[1].value, rotation[2].value, r);
    return layerMatrix(c, r, one, 0.0);
}

const Matrix& TextureLayer::getMatrix()
{
    if (!matrixValid)
    {
        if (projection == PROJECTION_CYLINDRICAL || projection == PROJECTION_SPHERICAL)
            matrix = rotationAndCenter();
        else
            matrix = computeTransform(0.0);
        matrixValid = true;
    }
    return matrix;
}

int32_t TextureLayer::findGradientInput(const std::string& name)
{
    for (int32_t i = 0; i < int32_t(std::size(GRADIENT_INPUTS)); ++i)
        if (name == GRADIENT_INPUTS[i])
            return i;
    return -1;
}
