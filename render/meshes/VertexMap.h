#pragma once

#include "foundation/RefCountBase.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A holder of one counted reference to a shared object (anything with
// `addRef` and `release`). Copies take a reference of their own; the last
// holder to let go deletes the object.
template <class T>
class CountedRef
{
public:
    CountedRef() = default;
    CountedRef(std::nullptr_t) {}
    // Takes a reference of its own; the caller keeps the one it has.
    explicit CountedRef(T* p) : m_p(p)
    {
        if (m_p)
            m_p->addRef();
    }
    // Takes over the caller's reference, e.g. that of a map just created.
    static CountedRef adopt(T* p)
    {
        CountedRef r;
        r.m_p = p;
        return r;
    }
    CountedRef(const CountedRef& o) : CountedRef(o.m_p) {}
    CountedRef(CountedRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    CountedRef& operator=(CountedRef o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~CountedRef()
    {
        if (m_p)
            m_p->release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// The values of a vertex map that differ on one polygon: each listed point
// takes its value here instead of its per-point value.
struct PolygonMapValues
{
    std::vector<uint32_t> points;
    // `width` floats per entry of `points`, in the same order.
    std::vector<float> values;
};

// A LightWave vertex map of `WIDTH` floats per point, with per-polygon
// exceptions. Created by the object loader with one reference.
template <int WIDTH>
class VertexMap : public RefCountBase
{
public:
    static constexpr int width = WIDTH;

    // The loader finds maps by exact, case-sensitive name.
    std::string name;
    // The map type the object file gave it, as a four-character code
    // ("TXUV", "max ", "RGB ", "RGBA"); 0 for a map made otherwise.
    int32_t type = 0;
    // `width` floats per point; or, when `sparsePoints` is not empty, per
    // entry of `sparsePoints`.
    std::vector<float> values;
    // For a map of one value per point that does not list every point: the
    // points it lists. Empty when it lists all (or is sparse).
    std::vector<bool> listed;
    // One record per polygon of the layer, by the polygon's index as loaded;
    // or, when `polygonKeys` is not empty, one per entry of `polygonKeys`.
    std::vector<PolygonMapValues> polygons;
    // The sparse form of a map that lists few of its layer's points: the
    // points that have values, ascending. Empty for a map of one value per
    // point.
    std::vector<uint32_t> sparsePoints;
    // The polygons that have records, ascending, when only they have one.
    std::vector<int32_t> polygonKeys;

    // The value of a point; null when the map holds none for it.
    const float* pointValue(uint32_t point) const
    {
        size_t entry = point;
        if (!sparsePoints.empty())
        {
            const auto found = std::lower_bound(sparsePoints.begin(), sparsePoints.end(), point);
            if (found == sparsePoints.end() || *found != point)
                return nullptr;
            entry = size_t(found - sparsePoints.begin());
        }
        else if (!listed.empty() && (entry >= listed.size() || !listed[entry]))
            return nullptr;
        if (entry >= values.size() / WIDTH)
            return nullptr;
        return values.data() + entry * WIDTH;
    }

    // The exceptions of a polygon; null when the map has no record for it.
    const PolygonMapValues* polygonValues(int32_t polygon) const
    {
        size_t entry = size_t(polygon);
        if (!polygonKeys.empty())
        {
            const auto found = std::lower_bound(polygonKeys.begin(), polygonKeys.end(), polygon);
            if (found == polygonKeys.end() || *found != polygon)
                return nullptr;
            entry = size_t(found - polygonKeys.begin());
        }
        if (polygon < 0 || entry >= polygons.size())
            return nullptr;
        return &polygons[entry];
    }

    // Entry k of a polygon record; null when its values are missing.
    static const float* entryValue(const PolygonMapValues& record, size_t k)
    {
        if (k >= record.values.size() / WIDTH)
            return nullptr;
        return record.values.data() + k * WIDTH;
    }
};
