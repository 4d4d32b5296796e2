// What every harness shares: a rule check that stops the run with the reader's name and the
// broken rule, a quiet log, a scratch folder of the process and the split of one input into a
// text part and a PNG part.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/base/log.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace pomaria::fuzz {

/// Stops the run (a finding for libFuzzer, a failure for the replay) when a reader broke rule.
#define FUZZ_CHECK(condition, rule)                                                         \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: rule broken: %s (%s)\n", __FILE__, __LINE__, rule, \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

/// Drops the log lines that every refused input causes, once per process.
inline void quietLog() {
    static const bool quiet = [] {
        trellis::setLogSink([](std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
}

/// A folder of this process under the system's temporary folder, made on first use and removed
/// when the process ends normally.
inline const std::string& scratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            path = (std::filesystem::temp_directory_path() /
                    ("pomaria-fuzz-" + std::to_string(::getpid())))
                       .string();
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

/// Points the process-wide settings store at the scratch folder, once per process, so that no
/// run reads or writes the user's own settings.
inline void useScratchSettings() {
    static const bool moved = [] {
        trellis::FileUtils::shared().setWritablePath(scratchFolder());
        trellis::SettingsStore::closeShared();
        return true;
    }();
    (void)moved;
}

/// Replaces the file at path with bytes.
inline void writeFile(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

/// The input up to its first PNG signature (a text file: a sheet, a font, an emitter), and
/// from there on (its picture); the picture is empty when there is no signature.
struct TextAndPicture {
    std::string_view text;
    std::string_view picture;
};
inline TextAndPicture splitAtPng(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t at = all.find("\x89PNG\r\n\x1a\n");
    if (at == std::string_view::npos) return {all, {}};
    return {all.substr(0, at), all.substr(at)};
}

}  // namespace pomaria::fuzz
