/*
 * Builds both text forms in memory as whole strings, leaving the writing to the caller.
 */
#include "pack_format.h"

#include <cstdio>

#include "puzzle/zen_level_pack.h"
#include "trellis/services/base64.h"

namespace levelpacks {

namespace {

constexpr size_t kLineLength = 76;

}  // namespace

std::string wrapFlowPack(const std::vector<uint8_t>& image) {
    // A line feed after every full line of 76 characters, as the packs have always had.
    const std::string base64 = trellis::encodeBase64(image);
    std::string text = zen_level_pack::kDataOpen;
    text += '\n';
    for (size_t at = 0; at < base64.size(); at += kLineLength) {
        text.append(base64, at, kLineLength);
        // A text of 100 characters gives lines of 76 and 24. At an exact multiple of 76, the last
        // line gets this line feed and the one after the loop, leaving a blank line before the
        // closing tag.
        if (base64.size() - at >= kLineLength) text += '\n';
    }
    text += '\n';
    text += zen_level_pack::kDataClose;
    text += '\n';
    return text;
}

std::string unblockPackText(const std::vector<UnblockLevelText>& levels) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        char key[32];
        // Level 7 becomes key 0007. The buffer has room for numbers of up to nine digits.
        std::snprintf(key, sizeof key, "\t<key>%04d</key>\n\t<string>", static_cast<int>(i + 1));
        text += key;
        for (size_t b = 0; b < levels[i].boards.size(); ++b) {
            if (b) text += ',';
            // Boards are inserted unescaped, so they must not contain commas or XML markup
            // characters.
            text += levels[i].boards[b];
        }
        text += "</string>\n";
    }
    text += "</dict>\n</plist>\n";
    return text;
}

}  // namespace levelpacks
