/*
 * Formats messages into fixed stack buffers and sends them to a message box or the engine's log.
 * Log texts go from GBK through wide characters to UTF-8; GBK message boxes are converted and
 * passed to the UTF-8 one, so one time limit governs both. __ZENLOG works in two steps: it stores
 * the source location in shared variables and returns the formatter to call next. Assertions count
 * and log failures without stopping the program, and __ZEN_RESULT reports the totals.
 */
#include "support/zen_diag.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/zen_encoding.h"
#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/services/message_box.h"

int __zen_test_count = 0;
int __zen_pass_count = 0;

namespace {

constexpr size_t kMessageBufferSize = 1024;
constexpr size_t kLogBufferSize = 8192;
constexpr uint64_t kMessageIntervalMicros = 500000;
constexpr const char* kLogTag = "ZenZen";

// Framework texts, GBK-encoded as every framework message is (the comment gives the text).
constexpr const char* kLogMarker =
    "  \xA1\xEF\xA1\xEFZENLOG\xCA\xE4\xB3\xF6\xA3\xBA";  // "  ★★ZENLOG输出："
constexpr const char* kAssertFailed =  // "%s(%d):%s() 测试出错 ■, ■test %d, pass %d■"
    "%s(%d):%s() \xB2\xE2\xCA\xD4\xB3\xF6\xB4\xED \xA1\xF6, \xA1\xF6test %d, pass %d\xA1\xF6";
constexpr const char* kResultLine =  // "断言结果★  RUN %d, PASS %d, ★★%s"
    "\xB6\xCF\xD1\xD4\xBD\xE1\xB9\xFB\xA1\xEF  RUN %d, PASS %d, \xA1\xEF\xA1\xEF%s";
constexpr const char* kResultPerfect =  // "完美通过★★  ★"
    "\xCD\xEA\xC3\xC0\xCD\xA8\xB9\xFD\xA1\xEF\xA1\xEF  \xA1\xEF";
constexpr const char* kResultFailed = "\xB7\xA2\xCF\xD6\xB4\xED\xCE\xF3";  // "发现错误"
constexpr const char* kResultFailures = " %d \xB8\xF6\xA1\xEF\n";          // " %d 个★\n"
constexpr const char* kBinaryVersion =  // "●●ZENKOR库二进制版本号：%s\n"
    "\xA1\xF1\xA1\xF1ZENKOR\xBF\xE2\xB6\xFE\xBD\xF8\xD6\xC6\xB0\xE6\xB1\xBE\xBA\xC5\xA3\xBA%s\n";
constexpr const char* kHeaderVersion =  // "●●ZENKOR库头文件版本号：V%d.%03d\n"
    "\xA1\xF1\xA1\xF1ZENKOR\xBF\xE2\xCD\xB7\xCE\xC4\xBC\xFE\xB0\xE6\xB1\xBE\xBA\xC5\xA3\xBAV%d.%"
    "03d\n";
constexpr const char* kMismatch =  // "●●  头文件与库文件不对应。  ●●"
    "\xA1\xF1\xA1\xF1  \xCD\xB7\xCE\xC4\xBC\xFE\xD3\xEB\xBF\xE2\xCE\xC4\xBC\xFE\xB2\xBB\xB6\xD4"
    "\xD3\xA6\xA1\xA3  \xA1\xF1\xA1\xF1";

// 0 means no box has been shown yet, so the first one is not held back.
uint64_t lastMessageMicros = 0;
// Governs __ZENLOG and __ZENLOG2 only; failed assertions and test results are logged regardless.
bool logEnabled = true;
const char* _myfile = nullptr;  // source location of the pending __ZENLOG call
int _myline = 0;
bool versionShown = false;

// vsnprintf into a fixed buffer; longer results are cut. Returns the length kept and sets cut.
template <size_t N>
size_t formatInto(char (&buffer)[N], const char* format, va_list args, bool* cut = nullptr) {
    int n = std::vsnprintf(buffer, N, format ? format : "", args);
    // vsnprintf returns the length of the full text without its zero, so n equal to N already
    // means a lost character.
    if (cut) *cut = n >= static_cast<int>(N);
    // A negative result is a formatting error; the buffer is emptied so that callers can still use
    // it as a string.
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // With N = 1024, a result of 1500 bytes keeps 1023.
    return static_cast<size_t>(n) < N ? static_cast<size_t>(n) : N - 1;
}

// Drops a UTF-8 sequence left incomplete at the end of a cut text.
std::string_view trimBrokenUtf8Tail(std::string_view text) {
    size_t end = text.size();
    // Steps back over at most four continuation bytes (10xxxxxx) to reach the byte that should
    // lead the last sequence.
    size_t i = end;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
    // With no byte left before them there is no lead to judge by, so the text is kept.
    if (i == 0) return text;
    unsigned char lead = static_cast<unsigned char>(text[i - 1]);
    // A text ending in E4 BD has a lead that needs 3 bytes but only 2 present, so both are
    // dropped; E4 BD A0 is complete and stays.
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && end - (i - 1) < need) return text.substr(0, i - 1);
    return text;
}

void logGbk(std::string_view gbk) {
    zen_platform_log(zen_gbk_to_wchar(gbk));
}

// The attribute lets the compiler check arguments against the format. It stands on a declaration
// of its own because GCC does not accept it after the declarator of a definition.
void logGbkf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logGbkf(const char* format, ...) {
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    size_t n = formatInto(buffer, format, args);
    va_end(args);
    logGbk(std::string_view(buffer, n));
}

void showUtf8(const char* title, std::string_view text, bool cut) {
    uint64_t now = static_cast<uint64_t>(trellis::timeOfDayMicros());
    // Unsigned on purpose: a clock that went back reads as a huge difference and shows.
    uint64_t sinceLast = now - lastMessageMicros;
    // A box that comes too soon is dropped, not queued, and does not move the time mark, so a
    // steady stream still gets one through about every half second.
    if (lastMessageMicros != 0 && sinceLast <= kMessageIntervalMicros) return;
    // Only a cut text is trimmed, since only there can the end fall inside a character by our
    // doing.
    trellis::showMessageBox(title ? title : "", cut ? trimBrokenUtf8Tail(text) : text);
    // The + 1 keeps the mark from being 0 when the clock reads 0, as 0 stands for no box yet.
    lastMessageMicros = now + 1;
}

void formatLocated(const char* format, ...) __attribute__((format(printf, 1, 2)));
void formatLocated(const char* format, ...) {
    if (!logEnabled) return;
    char prefix[kLogBufferSize];
    char message[kLogBufferSize];
    char line[kLogBufferSize];
    std::snprintf(prefix, sizeof prefix, "%s(%d):%s", _myfile ? _myfile : "", _myline, kLogMarker);
    va_list args;
    va_start(args, format);
    formatInto(message, format, args);
    va_end(args);
    int n = std::snprintf(line, sizeof line, "%s%s\r\n", prefix, message);
    // snprintf returns the uncut length, so it is clamped to 8191; a long prefix and message
    // together would otherwise make the view run past the buffer.
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof line - 1);
    logGbk(std::string_view(line, length));
}

}  // namespace

void zen_msg_utf8(const char* title, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    bool cut = false;
    size_t n = formatInto(text, format, args, &cut);
    va_end(args);
    showUtf8(title, std::string_view(text, n), cut);
}

void zen_msg_gbk(const char* title, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    size_t n = formatInto(text, format, args);
    va_end(args);
    std::string utf8Title = zen_gbk_to_utf8(title ? title : "");
    std::string utf8Text = zen_gbk_to_utf8(std::string_view(text, n));
    // Passed as an argument so that percent signs in the text are not read as conversions.
    // Two-byte GBK characters often take three bytes in UTF-8, so the text can be cut again there,
    // and is then trimmed to whole characters.
    zen_msg_utf8(utf8Title.c_str(), "%s", utf8Text.c_str());
}

void zen_platform_log(std::wstring_view text) {
    std::string utf8 = zen_wchar_to_utf8(text);
    trellis::logError(kLogTag, utf8);
}

ZenLogFormatter __ZENLOG(const char* file, int line) {
    // The location waits here until the returned formatter runs, so call that at once: another
    // __ZENLOG in between would replace it. Only the pointer is kept, so file must stay valid
    // until then.
    _myfile = file;
    _myline = line;
    return &formatLocated;
}

void __ZENLOG2(const char* format, ...) {
    if (!logEnabled) return;
    char message[kLogBufferSize];
    va_list args;
    va_start(args, format);
    size_t n = formatInto(message, format, args);
    va_end(args);
    logGbk(std::string_view(message, n));
}

void zen_set_debuglog_enable(bool enable) {
    logEnabled = enable;
}

void __ZEN_ASSERT(const char* file, int line, const char* function, bool condition) {
    // Counted before the test, so a failure line includes the current assertion: a failure after 4
    // passes logs test 5, pass 4.
    ++__zen_test_count;
    if (condition) {
        ++__zen_pass_count;
        return;
    }
    logGbkf(kAssertFailed, file ? file : "", line, function ? function : "", __zen_test_count,
            __zen_pass_count);
}

void __ZEN_RESULT() {
    char line[kLogBufferSize];
    // When no assertion has run, both counts are 0 and the result is a full pass.
    bool perfect = __zen_test_count == __zen_pass_count;
    int n = std::snprintf(line, sizeof line, kResultLine, __zen_test_count, __zen_pass_count,
                          perfect ? kResultPerfect : kResultFailed);
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof line - 1);
    std::string text(line, length);
    if (perfect) {
        text += '\n';
    } else {
        char tail[64];
        // With 10 run and 8 passed, the line ends with 2.
        std::snprintf(tail, sizeof tail, kResultFailures, __zen_test_count - __zen_pass_count);
        text += tail;
    }
    logGbk(text);
}

void zen_show_version(int major, int minor) {
    if (versionShown) return;
    // Set whatever the outcome, so later calls do nothing even with other numbers.
    versionShown = true;
    __ZENLOG2("\n\nV%d.%03d\n\n", major, minor);
    // The caller passes its own numbers, while the macros hold those this source was built with. A
    // difference in either one leads to the message and ends the engine.
    if (major == ZENKOR_VERSION_MAJOR && minor == ZENKOR_VERSION_MINOR) return;
    __ZENLOG2(kBinaryVersion, "V2.140");
    __ZENLOG2(kHeaderVersion, major, minor);
    __ZENLOG2("%s\n", kMismatch);
    zen_msg_gbk(nullptr, "%s", kMismatch);
    trellis::Director::instance().end();
}
