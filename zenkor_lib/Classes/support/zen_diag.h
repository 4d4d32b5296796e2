// The framework's diagnostics: throttled message boxes, the development log under the tag
// "ZenZen", simple assertion counters and the once-per-run version banner. Texts given to the
// GBK functions are GBK (the framework's own messages are); the engine is handed UTF-8.
// Message texts are cut at 1024 bytes and log texts at 8192 bytes, never overrun.
#pragma once

#include <string_view>

/// The framework header's version, passed to zen_show_version.
#define ZENKOR_VERSION_MAJOR 2
#define ZENKOR_VERSION_MINOR 140

/// Shows an engine message box with a printf-formatted UTF-8 text (title may be null); a box
/// asked for less than 0.5 s after the last one shown is dropped.
void zen_msg_utf8(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// As zen_msg_utf8 for a GBK title and format; both are converted to UTF-8 first.
void zen_msg_gbk(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Writes a wide text as UTF-8 to the platform log at error priority under the tag "ZenZen".
void zen_platform_log(std::wstring_view text);

/// The printf-like formatter that __ZENLOG returns; its format and arguments are GBK. A typedef,
/// because only that form lets the compiler check the format at every call through it.
typedef void (*ZenLogFormatter)(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Records the source location and returns the formatter that logs "file(line): ..." with it.
ZenLogFormatter __ZENLOG(const char* file, int line);
/// Logs a GBK message with the caller's file and line: ZENLOG("x = %d", x).
#define ZENLOG __ZENLOG(__FILE__, __LINE__)
/// Logs a printf-formatted GBK message alone, when the log is enabled.
void __ZENLOG2(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Turns __ZENLOG and __ZENLOG2 on or off (on at start).
void zen_set_debuglog_enable(bool enable);

/// Number of assertions checked so far.
extern int __zen_test_count;
/// Number of assertions that held.
extern int __zen_pass_count;
/// Counts one assertion and logs the location when condition is false (whatever the log switch).
void __ZEN_ASSERT(const char* file, int line, const char* function, bool condition);
/// Checks an assertion at the caller's location.
#define ZEN_ASSERT(condition) __ZEN_ASSERT(__FILE__, __LINE__, __func__, (condition))
/// Logs how many assertions ran and passed (whatever the log switch).
void __ZEN_RESULT();

/// On its first call of the run: logs the version, and when it is not this library's (2.140)
/// logs and shows the mismatch and ends the engine. Later calls do nothing.
void zen_show_version(int major, int minor);
