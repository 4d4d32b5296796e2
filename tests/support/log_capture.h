// Collects the platform log's lines while alive, so tests can check that bad input was
// reported. Each line reads "tag: message".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trellis/base/log.h"

namespace pomaria::testing {

class LogCapture {
public:
    LogCapture() {
        trellis::setLogSink([this](std::string_view tag, std::string_view message) {
            lines.push_back(std::string(tag) + ": " + std::string(message));
        });
    }
    ~LogCapture() { trellis::setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// True when some line contains text.
    bool has(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> lines;
};

}  // namespace pomaria::testing
