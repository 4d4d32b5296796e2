// zen_data_load, which reads a blob back from its base64 text in the settings store. The
// input's first byte gives the buffer's capacity (0 with no buffer at all), the rest is the
// stored text. The load writes only inside the buffer, returns what the codec decodes when it
// fits and 0 (buffer untouched) when not; a blob saved with zen_data_save comes back whole.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "support/zen_base64.h"
#include "support/zen_data.h"
#include "trellis/services/settings_store.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    pomaria::fuzz::useScratchSettings();
    if (size == 0) return 0;
    const int capacity = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    trellis::SettingsStore::shared().setString("fuzz", text);

    std::vector<uint8_t> expected(static_cast<size_t>(zen_base64_decode_len(text.c_str())));
    expected.resize(static_cast<size_t>(zen_base64_decode(expected.data(), text.c_str())));
    // Exactly capacity bytes, so a write past the end is caught; none at all for capacity 0.
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity), kUntouched);
    const int length = zen_data_load("fuzz", capacity ? buffer.data() : nullptr, capacity);
    FUZZ_CHECK(length >= 0 && length <= capacity, "the length fits the capacity");
    if (expected.size() > static_cast<size_t>(capacity)) {
        FUZZ_CHECK(length == 0, "a blob too large gives 0");
        for (uint8_t b : buffer) FUZZ_CHECK(b == kUntouched, "a blob too large leaves the buffer");
        return 0;
    }
    FUZZ_CHECK(static_cast<size_t>(length) == expected.size(), "the load gives what decodes");
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), buffer.begin()), "the bytes decode");
    if (length < capacity) FUZZ_CHECK(buffer[static_cast<size_t>(length)] == 0, "a zero follows");
    for (size_t i = static_cast<size_t>(length) + 1; i < buffer.size(); ++i)
        FUZZ_CHECK(buffer[i] == kUntouched, "nothing is written beyond the zero");

    // Any bytes saved come back whole.
    zen_data_save("fuzz", data, static_cast<int>(size));
    std::vector<uint8_t> back(size);
    FUZZ_CHECK(zen_data_load("fuzz", back.data(), static_cast<int>(size)) == static_cast<int>(size),
               "a saved blob loads at its length");
    FUZZ_CHECK(std::equal(back.begin(), back.end(), data), "a re-read equals what was written");
    return 0;
}
