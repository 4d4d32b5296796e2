/*
 * Moves binary data between memory, the settings store and resource files. A stored blob is
 * decoded into a temporary buffer first, so the caller's buffer is written only once the real
 * length is known to fit.
 */
#include "support/zen_data.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/zen_base64.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

void zen_data_save(const char* key, const void* data, int length) {
    // Null data is handled like zero length: the old value is overwritten with empty text, which
    // zen_data_load reports as 0.
    if (length <= 0 || data == nullptr) {
        trellis::SettingsStore::shared().setString(key, std::string());
        return;
    }
    std::vector<char> text(zen_base64_encode_len(length));
    int written =
        zen_base64_encode(text.data(), static_cast<const unsigned char*>(data), length, false);
    // written includes the terminating zero, which must stay out of the stored text: 3 bytes give
    // written = 5 and 4 stored characters.
    trellis::SettingsStore::shared().setString(key, std::string(text.data(), written - 1));
}

int zen_data_load(const char* key, void* buffer, int capacity) {
    auto* out = static_cast<unsigned char*>(buffer);
    const std::string text = trellis::SettingsStore::shared().getString(key);
    if (text.empty()) {
        if (capacity > 0) out[0] = 0;
        return 0;
    }
    std::vector<unsigned char> decoded(zen_base64_decode_len(text.c_str()));
    int length = zen_base64_decode(decoded.data(), text.c_str());
    if (length > capacity) return 0;
    // A text holding no whole group decodes to nothing; the buffer may then be null.
    if (length > 0) std::memcpy(out, decoded.data(), static_cast<size_t>(length));
    // A blob that fills the buffer exactly gets no zero, so a caller reading it as a string needs
    // one spare byte.
    if (length < capacity) out[length] = 0;
    return length;
}

std::unique_ptr<unsigned char[]> zen_bin_load(const char* path, size_t* length) {
    if (length) *length = 0;
    if (path == nullptr) return nullptr;
    auto bytes = trellis::FileUtils::shared().readResource(path);  // logs what went wrong
    if (!bytes) return nullptr;
    auto buffer = std::make_unique<unsigned char[]>(bytes->size() + 1);  // zeroed: terminated
    if (!bytes->empty()) std::memcpy(buffer.get(), bytes->data(), bytes->size());
    if (length) *length = bytes->size();
    return buffer;
}
