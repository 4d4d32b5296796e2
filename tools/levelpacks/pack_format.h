// Byte layouts of the puzzle kit's level packs, as the framework's readers expect them:
// 4-byte record entries XORed with their byte position, an {offset, length} table in front of
// the records, the "<data>" base64 wrapping of "flow.bin" and the key/string text of
// "unblock.bin".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace levelpacks {

/// Record entry types of a flow level; the header entry carries the board size in byte 1.
enum FlowEntryType : uint8_t {
    kFlowHeader = 0,  ///< never 1 to 4, so the readers skip it
    kFlowPair = 1,
    kFlowDown = 2,
    kFlowMove = 3,
    kFlowUp = 4,
};

/// XORs byte i of the record with i modulo 256 (its own inverse).
void xorRecord(std::vector<uint8_t>& record);

/// A table of {offset, length} little-endian 32-bit pairs followed by the records, offsets
/// counted from the image's first byte; records are copied as given.
std::vector<uint8_t> buildIndexedImage(const std::vector<std::vector<uint8_t>>& records);

/// Standard base64 with "=" padding and a line feed after every 76 characters.
std::string base64Encode(const std::vector<uint8_t>& bytes);

/// The text form of a flow pack: "<data>", the base64 text of image, "</data>".
std::string wrapFlowPack(const std::vector<uint8_t>& image);

/// One unblock level for the pack text: the board strings of the start and after every move.
struct UnblockLevelText {
    std::vector<std::string> boards;
};

/// The property-list text of "unblock.bin": key "%04d" (level number from 1) to the
/// comma-joined board strings.
std::string unblockPackText(const std::vector<UnblockLevelText>& levels);

/// Appends a little-endian 32-bit value.
void putLe32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace levelpacks
