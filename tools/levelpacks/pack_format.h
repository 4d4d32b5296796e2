// The text forms of the puzzle kit's level packs: the "<data>" base64 wrapping of the flow
// packs and the key/string text of "unblock.bin". The flow packs' byte format (records, entry
// types, the XOR and the index table) is the framework's, in puzzle/zen_level_pack.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace levelpacks {

/// The text form of a flow pack: "<data>", the base64 text of image in lines of 76
/// characters, "</data>".
std::string wrapFlowPack(const std::vector<uint8_t>& image);

/// One unblock level for the pack text: the board strings of the start and after every move.
struct UnblockLevelText {
    std::vector<std::string> boards;
};

/// The property-list text of "unblock.bin": key "%04d" (level number from 1) to the
/// comma-joined board strings.
std::string unblockPackText(const std::vector<UnblockLevelText>& levels);

}  // namespace levelpacks
