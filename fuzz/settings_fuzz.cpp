// The settings file. A file the store reads is written back so that reading that gives the
// same store, and the text flush writes is what serialize says; a file it refuses is kept
// aside byte for byte, never lost, and the store starts empty.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "trellis/services/settings_store.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = pomaria::fuzz::scratchFolder() + "/settings.txt";
    const std::string aside = path + ".unreadable";
    std::error_code ec;
    std::filesystem::remove(aside, ec);
    pomaria::fuzz::writeFile(path, input);

    trellis::SettingsStore store(path);
    FUZZ_CHECK(store.canWrite(), "a regular file is always read");
    if (std::filesystem::exists(aside)) {
        FUZZ_CHECK(readAll(aside) == input, "a refused file is kept byte for byte");
        FUZZ_CHECK(!std::filesystem::exists(path), "a refused file is moved, not copied");
        FUZZ_CHECK(store.size() == 0, "a refused file gives an empty store");
        return 0;
    }
    FUZZ_CHECK(!store.dirty(), "reading changes nothing");
    const std::string text = store.serialize();
    FUZZ_CHECK(store.flush(), "a read store can be saved");
    FUZZ_CHECK(readAll(path) == text, "flush writes what serialize says");
    trellis::SettingsStore reread(path);
    FUZZ_CHECK(!std::filesystem::exists(aside), "what the store wrote is never refused");
    FUZZ_CHECK(reread.size() == store.size(), "a re-read has every key");
    FUZZ_CHECK(reread.serialize() == text, "a re-read equals what was written");
    return 0;
}
