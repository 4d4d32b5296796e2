#include "support/zen_data.h"

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/zen_base64.h"
#include "trellis/base/log.h"

namespace {

constexpr const char* kLogTag = "zenkor";

// Stand-in for the engine's settings store until it lands: texts under keys, in memory.
std::map<std::string, std::string>& standinStore() {
    static std::map<std::string, std::string> store;
    return store;
}

std::string storeGetText(const char* key) {
    auto& store = standinStore();
    auto it = store.find(key);
    return it == store.end() ? std::string() : it->second;
}

void storeSetText(const char* key, const std::string& text) {
    standinStore()[key] = text;
}

// Stand-in for the engine's whole-file read of a resource path.
bool readWholeFile(const char* path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

void zen_data_save(const char* key, const void* data, int length) {
    if (length <= 0 || data == nullptr) {
        storeSetText(key, std::string());
        return;
    }
    std::vector<char> text(zen_base64_encode_len(length));
    int written =
        zen_base64_encode(text.data(), static_cast<const unsigned char*>(data), length, false);
    storeSetText(key, std::string(text.data(), written - 1));
}

int zen_data_load(const char* key, void* buffer, int capacity) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::string text = storeGetText(key);
    if (text.empty()) {
        if (capacity > 0) out[0] = 0;
        return 0;
    }
    std::vector<unsigned char> decoded(zen_base64_decode_len(text.c_str()));
    int length = zen_base64_decode(decoded.data(), text.c_str());
    if (length > capacity) return 0;
    std::memcpy(out, decoded.data(), static_cast<size_t>(length));
    if (length < capacity) out[length] = 0;
    return length;
}

std::unique_ptr<unsigned char[]> zen_bin_load(const char* path, size_t* length) {
    if (length) *length = 0;
    std::vector<unsigned char> bytes;
    if (path == nullptr || !readWholeFile(path, bytes)) {
        trellis::logErrorf(kLogTag, "zen_bin_load: cannot read \"%s\"", path ? path : "(null)");
        return nullptr;
    }
    auto buffer = std::make_unique<unsigned char[]>(bytes.size() + 1);  // zeroed, so terminated
    if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
    if (length) *length = bytes.size();
    return buffer;
}
