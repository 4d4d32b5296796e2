// The platform log: one line under a tag at error priority (standard error on this machine).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace trellis {

/// Writes one line "tag: message" at error priority to the platform log.
void logError(std::string_view tag, std::string_view message);

/// printf-style form of logError; texts longer than 8191 bytes are cut.
void logErrorf(std::string_view tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Replaces where log lines go (tests capture them); an empty function restores standard error.
void setLogSink(std::function<void(std::string_view tag, std::string_view message)> sink);

}  // namespace trellis
