// The byte format of the puzzle kit's flow level packs, the one place it is written down: the
// framework's readers, the tool that makes the packs and the tests all take it from here.
//
// An indexed image is a table of {offset, length} pairs, each a little-endian 32-bit value,
// followed by the records; offsets count from the image's first byte. A record is a run of
// 4-byte entries stored XORed with their byte position (byte i with i modulo 256); its first
// entry is the header, which carries the board size. The built-in pack flow.bin and the
// numbered packs flow_1 to flow_4 hold the image as base64 text between "<data>" and
// "</data>"; flow20k.dat is a bare image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zen_level_pack {

/// Bytes of one record entry.
inline constexpr int kEntryBytes = 4;
/// Bytes of one table entry: offset, then length.
inline constexpr int kTableEntryBytes = 8;

/// Entry types, byte 0 of an entry. A pair entry holds x1 | y1 << 4, then x2 and y2; a step
/// entry holds x, then y as a little-endian 16-bit value.
enum EntryType : uint8_t {
    kHeaderEntry = 0,  ///< the first entry: byte 1 is the board size; readers skip it
    kPairEntry = 1,    ///< two circles of one colour
    kDownEntry = 2,    ///< a finger goes down
    kMoveEntry = 3,    ///< the finger moves
    kUpEntry = 4,      ///< the finger comes up
};

/// Board sizes a record may give; circle coordinates have 4 bits.
inline constexpr int kSmallestBoard = 2;
inline constexpr int kLargestBoard = 15;

/// A pack holds kLevelsPerSize levels of each board size from kPackSmallestSize to
/// kPackLargestSize, in that order: record 1000 × (size − 4) + (level − 1).
inline constexpr int kLevelsPerSize = 1000;
inline constexpr int kPackSmallestSize = 4;
inline constexpr int kPackLargestSize = 8;
/// The numbered packs (flow_1 to flow_4) that flow20k.dat combines.
inline constexpr int kNumberedPacks = 4;

/// The text around a pack's base64 image.
inline constexpr const char* kDataOpen = "<data>";
inline constexpr const char* kDataClose = "</data>";

/// Table index of a level (from 1) of a board size in a pack.
constexpr int recordIndex(int size, int level) {
    return kLevelsPerSize * (size - kPackSmallestSize) + (level - 1);
}

/// The little-endian 32-bit value at p.
inline uint32_t readLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/// Writes value at p as little-endian 32 bits.
inline void writeLe32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

/// XORs byte i of a record with i modulo 256; its own inverse, so it both stores and reads.
inline void xorRecord(unsigned char* record, size_t length) {
    for (size_t i = 0; i < length; ++i) record[i] ^= static_cast<unsigned char>(i & 0xFF);
}

/// The indexed image of records, copied as given (XOR them first to store them).
inline std::vector<unsigned char> buildIndexedImage(
    const std::vector<std::vector<unsigned char>>& records) {
    std::vector<unsigned char> image(records.size() * kTableEntryBytes);
    uint32_t offset = static_cast<uint32_t>(image.size());
    for (size_t i = 0; i < records.size(); ++i) {
        writeLe32(&image[i * kTableEntryBytes], offset);
        writeLe32(&image[i * kTableEntryBytes + 4], static_cast<uint32_t>(records[i].size()));
        offset += static_cast<uint32_t>(records[i].size());
    }
    for (const auto& record : records) image.insert(image.end(), record.begin(), record.end());
    return image;
}

}  // namespace zen_level_pack
