#pragma once

#include "foundation/RefCountBase.h"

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
    // `width` floats per point.
    std::vector<float> values;
    // One record per polygon of the layer, by the polygon's index as loaded.
    std::vector<PolygonMapValues> polygons;

    // The value of a point; null when the map holds none for it.
    const float* pointValue(uint32_t point) const
    {
        if (point >= values.size() / WIDTH)
            return nullptr;
        return values.data() + size_t(point) * WIDTH;
    }

    // The exceptions of a polygon; null when the map has no record for it.
    const PolygonMapValues* polygonValues(int32_t polygon) const
    {
        if (polygon < 0 || size_t(polygon) >= polygons.size())
            return nullptr;
        return &polygons[size_t(polygon)];
    }

    // Entry k of a polygon record; null when its values are missing.
    static const float* entryValue(const PolygonMapValues& record, size_t k)
    {
        if (k >= record.values.size() / WIDTH)
            return nullptr;
        return record.values.data() + k * WIDTH;
    }
};
