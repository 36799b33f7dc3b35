/*
 * Swaps the process-wide report sink and settings for the life of an object, with messages landing
 * in one static list that all instances share, so nested captures must end in reverse order.
 */
#pragma once

#include "foundation/Report.h"

#include <string>
#include <vector>

// Installs a report sink that records what would have been shown, and
// restores the report globals afterwards.
class ReportCapture
{
public:
    struct Shown
    {
        std::string message, caption;
    };

    ReportCapture(int level = 0, bool collect = false)
        : m_level(reportLevel), m_collect(collectErrors), m_previous(setReportSink({&record}))
    {
        reportLevel = level;
        collectErrors = collect;
        // Emptied here and again at the end, so an earlier error text is not brought back.
        lastError = "";
        shown().clear();
    }
    ~ReportCapture()
    {
        setReportSink(m_previous);
        reportLevel = m_level;
        collectErrors = m_collect;
        lastError = "";
    }

    static std::vector<Shown>& shown()
    {
        static std::vector<Shown> list;
        return list;
    }

private:
    static void record(const char* message, const char* caption) { shown().push_back({message, caption}); }

    int m_level;
    bool m_collect;
    ReportSink m_previous;
};
