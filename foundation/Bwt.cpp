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

// The inverse walk for texts below 2^24 bytes: each row's successor and
// byte share one word, so a step costs one random memory access, and two
// independent walks run at once, one back from the end of the text (through
// the last column) and one forward from its start (through the first), so
// the processor waits for two misses at a time. Rows are numbered over all
// n + 1 suffixes; the stored bytes omit row `primary`, the whole text. The
// walks must meet at the same row: any other outcome is damaged data.
bool inversePacked(const uint8_t* last, uint32_t n, uint32_t primary, const uint32_t* first, uint8_t* out)
{
    constexpr uint32_t kMask = 0xFFFFFF;
    WorkArray<uint32_t> back(n), ahead(size_t(n) + 1);
    if (!back || !ahead)
        return false;
    uint32_t cursor[256];
    std::copy(first, first + 256, cursor);
    ahead[0] = 0;  // the empty suffix has no successor; never read below
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t c = last[i];
        const uint32_t rank = cursor[c]++;
        const uint32_t row = i < primary ? i : i + 1;
        back[i] = rank | c << 24;          // row rank + 1 holds the suffix one earlier
        ahead[rank + 1] = row | c << 24;   // ...and its first byte is c
    }
    const uint32_t half = n / 2;
    uint32_t backRow = 0;        // the empty suffix: its last-column byte is the final one
    uint32_t aheadRow = primary; // the whole text
    uint32_t k = n;
    auto stepBack = [&] {
        const uint32_t v = back[backRow < primary ? backRow : backRow - 1];
        out[--k] = static_cast<uint8_t>(v >> 24);
        backRow = (v & kMask) + 1;
        return backRow != primary || k == 0;
    };
    uint32_t f = 0;
    for (; f < half; ++f)
    {
        const uint32_t v = ahead[aheadRow];
        out[f] = static_cast<uint8_t>(v >> 24);
        aheadRow = v & kMask;
        if (aheadRow == 0 || !stepBack())
            return false;
    }
    while (k > half)
        if (!stepBack())
            return false;
    return backRow == aheadRow;
}

bool inverseWide(const uint8_t* last, uint32_t n, uint32_t primary, const uint32_t* first, uint8_t* out)
{
    WorkArray<uint32_t> next(n);
    if (!next)
        return false;
    uint32_t cursor[256];
    std::copy(first, first + 256, cursor);
    for (uint32_t i = 0; i < n; ++i)
        next[i] = cursor[last[i]]++;
    uint32_t j = 0;
    uint32_t rank = 0;
    for (uint32_t k = n; k-- > 0;)
    {
        if (j >= n)
            return false;
        out[k] = last[j];
        rank = next[j];
        if (rank == primary - 1 && k != 0)
            return false;
        j = rank < primary ? rank + 1 : rank;
    }
    return rank == primary - 1;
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
    const bool ok = n < (1u << 24) - 1 ? inversePacked(source.data, n, primary, first, target.data)
                                   : inverseWide(source.data, n, primary, first, target.data);
    if (!ok)
        target.clear();
    return ok;
}
