#include "pack_format.h"

#include <cstdio>

namespace levelpacks {

void xorRecord(std::vector<uint8_t>& record) {
    for (size_t i = 0; i < record.size(); ++i) record[i] ^= static_cast<uint8_t>(i & 0xFF);
}

void putLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> buildIndexedImage(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> image;
    uint32_t offset = static_cast<uint32_t>(records.size() * 8);
    for (const auto& record : records) {
        putLe32(image, offset);
        putLe32(image, static_cast<uint32_t>(record.size()));
        offset += static_cast<uint32_t>(record.size());
    }
    for (const auto& record : records) image.insert(image.end(), record.begin(), record.end());
    return image;
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 + 8);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        size_t n = bytes.size() - i;
        if (n > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
        column += 4;
        if (column == 76) {
            out += '\n';
            column = 0;
        }
    }
    return out;
}

std::string wrapFlowPack(const std::vector<uint8_t>& image) {
    return "<data>\n" + base64Encode(image) + "\n</data>\n";
}

std::string unblockPackText(const std::vector<UnblockLevelText>& levels) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "\t<key>%04d</key>\n\t<string>", static_cast<int>(i + 1));
        text += key;
        for (size_t b = 0; b < levels[i].boards.size(); ++b) {
            if (b) text += ',';
            text += levels[i].boards[b];
        }
        text += "</string>\n";
    }
    text += "</dict>\n</plist>\n";
    return text;
}

}  // namespace levelpacks
