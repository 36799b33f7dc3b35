#pragma once

#include "foundation/String.h"

// Process-wide error reporting. A report whose threshold is above
// `reportLevel` is not shown; with `collectErrors` set it replaces
// `lastError` instead of being shown. Every report, whatever happens to it,
// is also written as one line to stderr, which says so: "[Error, shown]",
// "[Error, not shown]" (there was nothing to show it on), "[Error,
// collected]" or "[Error, dropped]".
extern int reportLevel;
extern bool collectErrors;
extern String lastError;

// Thresholds in use.
enum : int
{
    REPORT_LOAD = 1,    // load and resource errors, caption "Error"
    REPORT_PARSE = 2,   // effect-file and script parse errors, caption "Parse Error"
    REPORT_ASSERT = 3,  // asserted conditions, caption "Assertion failed"
};

// Shows messages to the user: `show` shows one and waits for it to be
// dismissed; `canShow` tells whether one can be shown now (whether there is
// a display to show it on), null when it always can. The program installs
// one (the player a message box); with none, reports go to stderr only.
struct ReportSink
{
    void (*show)(const char* message, const char* caption) = nullptr;
    bool (*canShow)() = nullptr;
};
ReportSink setReportSink(ReportSink sink);

void reportError(int threshold, const char* message, const char* caption = "Error");
// Reports `message` for a failure whose cause, the report `cause`, has been
// made already: the text collected or shown is the message with the cause
// on the lines after it, while stderr gets only the message, so that the
// cause is written there once.
void reportErrorWithCause(int threshold, const char* message, const char* cause, const char* caption = "Error");
// Shows the message whatever the level and the collect flag.
void showMessage(const char* message, const char* caption);
// The failed-assertion path of `reportAssert`: `conditionText` is the
// condition's source text, whose quoted part is the message.
void reportAssertFailed(const char* conditionText);

// Evaluates the condition only at report level 3 and above.
#define reportAssert(condition)                                     \
    do                                                              \
    {                                                               \
        if (reportLevel >= REPORT_ASSERT && !(condition))           \
            reportAssertFailed(#condition);                         \
    } while (0)
