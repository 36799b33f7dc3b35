#include "foundation/Bwt.h"
#include "foundation/HugePages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <divsufsort.h>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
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
    // Gives the memory back before the array goes.
    void release()
    {
        if (m_data)
            munmap(m_data, m_bytes);
        m_data = nullptr;
    }
    T& operator[](size_t i) { return m_data[i]; }
    T* get() { return m_data; }

private:
    size_t m_bytes;
    T* m_data = nullptr;
};

// The threads for work over n rows: one per 2 M rows, up to 8 and no more
// than the processor runs at once. Every result is the same whatever the
// count.
unsigned threadsFor(uint32_t n)
{
    constexpr uint32_t kRowsPerThread = 1u << 21;
    constexpr unsigned kMaxThreads = 8;
    return static_cast<unsigned>(std::clamp<uint64_t>(
        n / kRowsPerThread, 1, std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()))));
}

// Runs work(k) for k = 0 .. count - 1, each on a thread of its own (the
// caller's among them) where threads can be had, and returns once all are
// done.
template <class Work>
void runParts(unsigned count, const Work& work)
{
    std::vector<std::thread> workers;
    unsigned k = 1;
    try
    {
        for (; k < count; ++k)
            workers.emplace_back(work, k);
    }
    catch (const std::system_error&)
    {
        // The caller does the parts no thread took.
    }
    for (unsigned rest = k; rest < count; ++rest)
        work(rest);
    work(0u);
    for (std::thread& worker : workers)
        worker.join();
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
    static constexpr size_t kLanes = 64;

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

    // `ranks[index]`: the rank of the row at stored index `index` (the row
    // of the earlier suffix is rank + 1); `byteOf(rank)`: its last-column
    // byte. Each lane asks for the word of its next row as soon as it knows
    // it, so the lanes' misses overlap. A long text is walked by several
    // threads, each taking the next chain not yet taken: every chain yields
    // the same bytes whichever thread walks it.
    template <class ByteOf>
    bool run(const uint32_t* ranks, const ByteOf& byteOf)
    {
        const unsigned threads = threadsFor(m_n);
        std::atomic<size_t> nextChain{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            if (!walk(ranks, byteOf, nextChain, failed))
                failed = true;
        };
        std::vector<std::thread> workers;
        try
        {
            for (unsigned t = 1; t < threads; ++t)
                workers.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            // Fewer threads walk it, no differently.
        }
        work();
        for (std::thread& worker : workers)
            worker.join();
        return !failed;
    }

private:
    template <class ByteOf>
    bool walk(const uint32_t* ranks, const ByteOf& byteOf, std::atomic<size_t>& nextChain,
              const std::atomic<bool>& failed)
    {
        auto take = [&](size_t& lane) {
            const size_t chain = nextChain.fetch_add(1);
            if (chain >= m_chains.size())
                return false;
            lane = chain;
            return true;
        };
        size_t lanes[kLanes];
        size_t active = 0;
        while (active < kLanes && take(lanes[active]))
            ++active;
        uint64_t steps = 0;
        while (active > 0)
        {
            if (failed.load(std::memory_order_relaxed))
                return false;
            for (size_t a = 0; a < active;)
            {
                Chain& c = m_chains[lanes[a]];
                if (c.room == 0 && !newChunk(c))
                    return false;
                const uint32_t rank = ranks[c.row < m_primary ? c.row : c.row - 1];
                *c.cursor++ = byteOf(rank);
                --c.room;
                ++c.count;
                c.row = rank + 1;
                __builtin_prefetch(ranks + (c.row < m_primary ? c.row : c.row - 1));
                if (++steps > m_n)
                    return false;  // a cycle: the rows do not form one text
                if (stopsAt(c.row))
                {
                    // Finished: the lane takes the next chain, or closes.
                    if (!take(lanes[a]))
                        lanes[a] = lanes[--active];
                    continue;
                }
                ++a;
            }
        }
        return true;
    }

    struct Chain
    {
        uint32_t start, row, count;
        std::vector<size_t> chunks;
        uint8_t* cursor = nullptr;
        uint32_t room = 0;
    };

    bool newChunk(Chain& c)
    {
        if (!m_scratch)
            return false;
        const size_t at = m_used.fetch_add(kChunk);
        if (at + kChunk > m_scratchSize)
            return false;
        c.chunks.push_back(at);
        c.cursor = m_scratch.get() + at;
        c.room = kChunk;
        return true;
    }

public:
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

private:
    uint32_t m_n, m_primary;
    std::vector<Chain> m_chains;  // in order of their start rows
    std::vector<uint64_t> m_marks;
    size_t m_scratchSize;
    WorkArray<uint8_t> m_scratch;  // the segments' bytes, in chunks
    std::atomic<size_t> m_used{0};
};

// The byte of the first column at each rank: the ranks of byte b run from
// first[b] to first[b + 1] - 1. The byte at a row's rank is the byte before
// the row's suffix, so the walk needs only the ranks in memory: a table over
// the rank's top bits gives the smallest candidate, and a short scan over
// the bucket ends (in the first cache line or two) finishes it.
class FirstColumn
{
public:
    static constexpr uint32_t kCells = 1u << 14;

    FirstColumn(const uint32_t* first, uint32_t n)
    {
        for (int b = 0; b < 256; ++b)
            m_end[b] = b < 255 ? first[b + 1] : n;
        while ((uint64_t(n - 1) >> m_shift) >= kCells)
            ++m_shift;
        uint32_t b = 0;
        for (uint32_t c = 0; c <= (n - 1) >> m_shift; ++c)
        {
            while (m_end[b] <= uint64_t(c) << m_shift)
                ++b;
            m_cell[c] = static_cast<uint8_t>(b);
        }
    }

    uint8_t at(uint32_t rank) const
    {
        uint32_t b = m_cell[rank >> m_shift];
        while (m_end[b] <= rank)
            ++b;
        return static_cast<uint8_t>(b);
    }

private:
    uint32_t m_end[256];
    uint32_t m_shift = 0;
    uint8_t m_cell[kCells];
};

// Gives each row its rank, `ranks[i]` = first[last[i]] plus the count of
// earlier rows with the same byte, and fills `first`: where each byte's
// ranks begin. Long columns are cut into slices that are counted, then
// ranked, side by side, each slice starting where the ones before it leave
// off.
void rankRows(const uint8_t* last, uint32_t n, uint32_t* ranks, uint32_t* first)
{
    const unsigned slices = threadsFor(n);
    std::vector<std::array<uint32_t, 256>> cursors(slices);
    auto begin = [&](unsigned k) { return static_cast<uint32_t>(uint64_t(n) * k / slices); };
    runParts(slices, [&](unsigned k) {
        std::array<uint32_t, 256>& count = cursors[k];
        count.fill(0);
        for (uint32_t i = begin(k), end = begin(k + 1); i < end; ++i)
            ++count[last[i]];
    });
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b)
    {
        first[b] = sum;
        for (std::array<uint32_t, 256>& cursor : cursors)
        {
            const uint32_t count = cursor[b];
            cursor[b] = sum;
            sum += count;
        }
    }
    runParts(slices, [&](unsigned k) {
        std::array<uint32_t, 256> cursor = cursors[k];
        for (uint32_t i = begin(k), end = begin(k + 1); i < end; ++i)
            ranks[i] = cursor[last[i]]++;
    });
}

bool inverseWalk(const uint8_t* last, uint32_t n, uint32_t primary, ByteBuffer& target, ByteBuffer* release)
{
    // One word per row: its rank. The byte follows from the rank, so each
    // step reads one word, and the last column can go before the walk.
    WorkArray<uint32_t> ranks(n);
    if (!ranks)
        return false;
    uint32_t first[256];
    rankRows(last, n, ranks.get(), first);
    if (release)
        release->clear();
    const auto column = std::make_unique<FirstColumn>(first, n);
    ChainWalk walk(n, primary);
    const uint32_t* r = ranks.get();
    const FirstColumn& f = *column;
    if (!walk.run(r, [&f](uint32_t rank) { return f.at(rank); }))
        return false;
    // The ranks are done with: the text is written only once they are gone.
    ranks.release();
    if (!target.resize(static_cast<int32_t>(n)))
        return false;
    adviseHugePages(target.data, size_t(std::max(target.size, 0)));
    return walk.join(target.data);
}

bool inverseOf(const ByteBuffer& source, uint32_t primary, ByteBuffer& target, ByteBuffer* release)
{
    const uint32_t n = static_cast<uint32_t>(std::max(source.size, 0));
    const bool valid = n == 0 ? primary == 0 : primary >= 1 && primary <= n;
    // Whatever the target held goes now: its memory is taken anew only
    // for the text, once the walk's tables are gone.
    target.clear();
    if (!valid)
        return false;
    if (n == 0)
        return true;
    bool ok;
    try
    {
        ok = inverseWalk(source.data, n, primary, target, release);
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    if (!ok)
        target.clear();
    return ok;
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
    // The library sorts the n non-empty suffixes in the order of the rows
    // here, and writes the byte of the empty suffix's row (the last byte)
    // first, skipping the whole text's row, whose number it returns.
    WorkArray<int32_t> sa(static_cast<size_t>(n));
    if (!sa)
        return -1;
    const int32_t primary = divbwt(source.data, target.data, sa.get(), n);
    return primary >= 1 ? primary : -1;
}

bool Bwt::inverse(const ByteBuffer& source, uint32_t primary, ByteBuffer& target)
{
    return inverseOf(source, primary, target, nullptr);
}

bool Bwt::inverseReleasing(ByteBuffer& source, uint32_t primary, ByteBuffer& target)
{
    const bool ok = inverseOf(source, primary, target, &source);
    source.clear();
    return ok;
}
