/*
 * Sends error messages to an installed sink, or to stderr when there is none.
 */
#include "trellis/base/log.h"

#include <cstdarg>
#include <cstdio>

namespace trellis {

namespace {
std::function<void(std::string_view, std::string_view)>& sink() {
    static std::function<void(std::string_view, std::string_view)> s;
    return s;
}
}  // namespace

void logError(std::string_view tag, std::string_view message) {
    if (sink()) {
        sink()(tag, message);
        return;
    }
    // Views need not end in a zero byte, so the lengths are passed explicitly.
    std::fprintf(stderr, "E/%.*s: %.*s\n", static_cast<int>(tag.size()), tag.data(),
                 static_cast<int>(message.size()), message.data());
}

void logErrorf(std::string_view tag, const char* format, ...) {
    char buffer[8192];
    va_list args;
    va_start(args, format);
    // Text beyond 8191 characters is cut off, and the buffer still ends in a zero.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    logError(tag, buffer);
}

void setLogSink(std::function<void(std::string_view, std::string_view)> s) {
    sink() = std::move(s);
}

}  // namespace trellis
