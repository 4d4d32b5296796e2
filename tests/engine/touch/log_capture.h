// Collects log lines while alive, so tests can check that bad input was reported.
#pragma once

#include <string>
#include <vector>

#include "trellis/base/log.h"

namespace trellis::testing {

struct LogCapture {
    LogCapture() {
        setLogSink([this](std::string_view, std::string_view m) { lines.emplace_back(m); });
    }
    ~LogCapture() { setLogSink(nullptr); }
    /// True when some line contains text.
    bool has(std::string_view text) const {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

}  // namespace trellis::testing
