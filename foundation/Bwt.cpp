#include "foundation/Bwt.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace
{
// A large array of 32-bit values for the transforms' random access: mapped
// on its own and backed by huge pages where the system allows it, which
// spares most of the address-translation misses of a walk over many
// megabytes. Contents start at zero.
template <class T>
class WorkArray
{
public:
    explicit WorkArray(size_t count) : m_bytes(std::max<size_t>(count, 1) * sizeof(T))
    {
        void* p = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        if (m_bytes >= (2u << 20))
            madvise(p, m_bytes, MADV_HUGEPAGE);
        m_data = static_cast<T*>(p);
    }
    ~WorkArray()
    {
        if (m_data)
            munmap(m_data, m_bytes);
    }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;

    explicit operator bool() const { return m_data != nullptr; }
    T& operator[](size_t i) { return m_data[i]; }
    T* get() { return m_data; }

private:
    size_t m_bytes;
    T* m_data = nullptr;
};

// The text of the top level: byte values shifted up by one, with the unique
// smallest value 0 as the end-of-text sentinel after the last byte.
struct ByteText
{
    const uint8_t* p;
    int32_t n;
    int32_t operator[](int32_t i) const { return i < n ? p[i] + 1 : 0; }
};

struct IntText
{
    const int32_t* p;
    int32_t operator[](int32_t i) const { return p[i]; }
};

// Suffix sorting by induced sorting (SA-IS): linear time whatever the
// input, so long runs and short repeating patterns cost no more than text.
// `s` holds n symbols in 0..k and ends with a unique smallest sentinel.
template <class Text>
void sortSuffixes(const Text& s, int32_t* sa, int32_t n, int32_t k)
{
    // Type of each suffix: 1 = S (smaller than the next suffix), 0 = L.
    std::vector<uint8_t> type(static_cast<size_t>(n));
    type[n - 1] = 1;
    if (n >= 2)
        type[n - 2] = 0;
    for (int32_t i = n - 3; i >= 0; --i)
        type[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && type[i + 1]);
    auto isLms = [&](int32_t i) { return i > 0 && type[i] && !type[i - 1]; };

    std::vector<int32_t> count(static_cast<size_t>(k) + 1, 0), bucket(static_cast<size_t>(k) + 1);
    for (int32_t i = 0; i < n; ++i)
        ++count[s[i]];
    auto bucketStarts = [&] {
        int32_t sum = 0;
        for (int32_t c = 0; c <= k; ++c)
        {
            bucket[c] = sum;
            sum += count[c];
        }
    };
    auto bucketEnds = [&] {
        int32_t sum = 0;
        for (int32_t c = 0; c <= k; ++c)
        {
            sum += count[c];
            bucket[c] = sum;
        }
    };
    auto induce = [&] {
        bucketStarts();
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t j = sa[i] - 1;
            if (sa[i] > 0 && !type[j])
                sa[bucket[s[j]]++] = j;
        }
        bucketEnds();
        for (int32_t i = n - 1; i >= 0; --i)
        {
            const int32_t j = sa[i] - 1;
            if (sa[i] > 0 && type[j])
                sa[--bucket[s[j]]] = j;
        }
    };

    // Sort the LMS substrings.
    bucketEnds();
    std::fill(sa, sa + n, -1);
    for (int32_t i = 1; i < n; ++i)
        if (isLms(i))
            sa[--bucket[s[i]]] = i;
    induce();

    // Name them in sorted order; equal substrings share a name.
    int32_t n1 = 0;
    for (int32_t i = 0; i < n; ++i)
        if (isLms(sa[i]))
            sa[n1++] = sa[i];
    std::fill(sa + n1, sa + n, -1);
    int32_t names = 0;
    int32_t prev = -1;
    for (int32_t i = 0; i < n1; ++i)
    {
        const int32_t pos = sa[i];
        bool differs = prev < 0;
        for (int32_t d = 0; !differs; ++d)
        {
            if (s[pos + d] != s[prev + d] || type[pos + d] != type[prev + d])
                differs = true;
            else if (d > 0 && (isLms(pos + d) || isLms(prev + d)))
                break;
        }
        if (differs)
        {
            ++names;
            prev = pos;
        }
        sa[n1 + pos / 2] = names - 1;
    }
    for (int32_t i = n - 1, j = n - 1; i >= n1; --i)
        if (sa[i] >= 0)
            sa[j--] = sa[i];

    // Sort the reduced string, recursing while names repeat.
    int32_t* reduced = sa + n - n1;
    if (names < n1)
        sortSuffixes(IntText{reduced}, sa, n1, names - 1);
    else
        for (int32_t i = 0; i < n1; ++i)
            sa[reduced[i]] = i;

    // Induce the order of all suffixes from the sorted LMS suffixes.
    for (int32_t i = 1, j = 0; i < n; ++i)
        if (isLms(i))
            reduced[j++] = i;
    for (int32_t i = 0; i < n1; ++i)
        sa[i] = reduced[sa[i]];
    std::fill(sa + n1, sa + n, -1);
    bucketEnds();
    for (int32_t i = n1 - 1; i >= 0; --i)
    {
        const int32_t j = sa[i];
        sa[i] = -1;
        sa[--bucket[s[j]]] = j;
    }
    induce();
}

// The inverse walk. Each step goes from a row to the row of the suffix one
// byte earlier and yields the byte before the row's suffix; a single walk
// from row 0 (the empty suffix) back to row `primary` (the whole text) is
// one long chain of dependent memory reads, one miss each once the rows
// outgrow the caches. So the rows are cut at evenly spaced start rows into
// segments that are walked side by side, many misses in flight at once,
// each into chunks of a scratch buffer; the segments are then put in text
// order by following where each one ended. Rows are numbered over all n + 1
// suffixes; the stored bytes omit row `primary`. Damaged data shows as a
// walk that runs too long, or segments that do not join into one text.
class ChainWalk
{
public:
    static constexpr uint32_t kRowsPerChain = 1u << 16;
    static constexpr uint32_t kChunk = 4096;
    static constexpr size_t kLanes = 16;

    ChainWalk(uint32_t n, uint32_t primary)
        : m_n(n), m_primary(primary), m_scratchSize(size_t(n) + size_t(std::max<uint32_t>(1, n / kRowsPerChain)) * kChunk),
          m_scratch(m_scratchSize)
    {
        const uint32_t chains = std::max<uint32_t>(1, n / kRowsPerChain);
        m_marks.assign(n / 64 + 1, 0);
        for (uint32_t k = 0; k < chains; ++k)
        {
            uint32_t row = static_cast<uint32_t>(uint64_t(k) * (n + 1) / chains);
            if (row == primary)
                row = row < n ? row + 1 : row - 1;
            m_chains.push_back({row, row, 0, {}});
            m_marks[row / 64] |= uint64_t(1) << (row % 64);
        }
    }

    // Whether a walk ends on arriving at `row`: at the whole text, or at
    // the start of another segment.
    bool stopsAt(uint32_t row) const { return row == m_primary || (m_marks[row / 64] >> (row % 64) & 1); }

    // `next(index, &byte)`: the rank of the row at stored index `index`
    // (the row of the earlier suffix is rank + 1) and its last-column byte.
    template <class Next>
    bool run(const Next& next, uint8_t* out)
    {
        size_t lanes[kLanes];
        size_t active = std::min(kLanes, m_chains.size());
        size_t waiting = active;
        for (size_t a = 0; a < active; ++a)
            lanes[a] = a;
        uint64_t steps = 0;
        while (active > 0)
        {
            for (size_t a = 0; a < active;)
            {
                Chain& c = m_chains[lanes[a]];
                if (c.room == 0 && !newChunk(c))
                    return false;
                uint8_t byte;
                const uint32_t rank = next(c.row < m_primary ? c.row : c.row - 1, &byte);
                *c.cursor++ = byte;
                --c.room;
                ++c.count;
                c.row = rank + 1;
                if (++steps > m_n)
                    return false;  // a cycle: the rows do not form one text
                if (stopsAt(c.row))
                {
                    // Finished: the lane takes the next chain, or closes.
                    if (waiting < m_chains.size())
                        lanes[a] = waiting++;
                    else
                        lanes[a] = lanes[--active];
                    continue;
                }
                ++a;
            }
        }
        return join(out);
    }

private:
    struct Chain
    {
        uint32_t start, row, count;
        std::vector<size_t> chunks;
        uint8_t* cursor = nullptr;
        uint32_t room = 0;
    };

    bool newChunk(Chain& c)
    {
        if (!m_scratch || m_used + kChunk > m_scratchSize)
            return false;
        c.chunks.push_back(m_used);
        c.cursor = m_scratch.get() + m_used;
        c.room = kChunk;
        m_used += kChunk;
        return true;
    }

    // Lays the segments out from the end of the text: the chain from row 0
    // yields its last bytes, each chain ends where the next one starts, and
    // the chain that reaches row `primary` yields its first bytes.
    bool join(uint8_t* out)
    {
        std::vector<bool> placed(m_chains.size());
        uint32_t end = m_n;
        size_t current = 0;
        for (size_t visited = 0; visited < m_chains.size(); ++visited)
        {
            const Chain& c = m_chains[current];
            if (placed[current] || c.count > end)
                return false;
            placed[current] = true;
            end -= c.count;
            uint8_t* to = out + end + c.count;
            uint32_t left = c.count;
            for (size_t chunk : c.chunks)
            {
                const uint32_t take = std::min(left, kChunk);
                const uint8_t* from = m_scratch.get() + chunk;
                for (uint32_t i = 0; i < take; ++i)
                    *--to = from[i];
                left -= take;
            }
            if (c.row == m_primary)
                return end == 0 && visited + 1 == m_chains.size();
            const auto found = std::lower_bound(m_chains.begin(), m_chains.end(), c.row,
                                                [](const Chain& x, uint32_t row) { return x.start < row; });
            if (found == m_chains.end() || found->start != c.row)
                return false;
            current = static_cast<size_t>(found - m_chains.begin());
        }
        return false;
    }

    uint32_t m_n, m_primary;
    std::vector<Chain> m_chains;  // in order of their start rows
    std::vector<uint64_t> m_marks;
    size_t m_scratchSize;
    WorkArray<uint8_t> m_scratch;  // the segments' bytes, in chunks
    size_t m_used = 0;
};

bool inverseWalk(const uint8_t* last, uint32_t n, uint32_t primary, const uint32_t* first, uint8_t* out)
{
    uint32_t cursor[256];
    std::copy(first, first + 256, cursor);
    ChainWalk walk(n, primary);
    if (n < (1u << 24))
    {
        // Rank and byte share one word: one memory access per step.
        WorkArray<uint32_t> words(n);
        if (!words)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            words[i] = cursor[last[i]]++ | uint32_t(last[i]) << 24;
        const uint32_t* w = words.get();
        return walk.run(
            [w](uint32_t i, uint8_t* byte) {
                const uint32_t v = w[i];
                *byte = static_cast<uint8_t>(v >> 24);
                return v & 0xFFFFFF;
            },
            out);
    }
    WorkArray<uint32_t> ranks(n);
    if (!ranks)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        ranks[i] = cursor[last[i]]++;
    const uint32_t* r = ranks.get();
    return walk.run(
        [r, last](uint32_t i, uint8_t* byte) {
            *byte = last[i];
            return r[i];
        },
        out);
}
}

int32_t Bwt::forward(const ByteBuffer& source, ByteBuffer& target)
{
    const int32_t n = std::max(source.size, 0);
    if (n == INT32_MAX || !target.resize(n))
        return -1;
    target.position = 0;
    if (n == 0)
        return 0;
    WorkArray<int32_t> sa(static_cast<size_t>(n) + 1);
    if (!sa)
        return -1;
    try
    {
        sortSuffixes(ByteText{source.data, n}, sa.get(), n + 1, 256);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    int32_t primary = 0;
    int32_t out = 0;
    for (int32_t row = 0; row <= n; ++row)
    {
        const int32_t s = sa[row];
        if (s > 0)
            target.data[out++] = source.data[s - 1];
        else
            primary = row;
    }
    return primary;
}

bool Bwt::inverse(const ByteBuffer& source, uint32_t primary, ByteBuffer& target)
{
    const uint32_t n = static_cast<uint32_t>(std::max(source.size, 0));
    const bool valid = n == 0 ? primary == 0 : primary >= 1 && primary <= n;
    if (!valid || !target.resize(static_cast<int32_t>(n)))
    {
        target.clear();
        return false;
    }
    target.position = 0;
    if (n == 0)
        return true;
    uint32_t count[256] = {};
    for (uint32_t i = 0; i < n; ++i)
        ++count[source.data[i]];
    uint32_t first[256];
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b)
    {
        first[b] = sum;
        sum += count[b];
    }
    bool ok;
    try
    {
        ok = inverseWalk(source.data, n, primary, first, target.data);
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    if (!ok)
        target.clear();
    return ok;
}
