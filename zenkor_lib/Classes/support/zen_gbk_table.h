// The GBK code page (Windows code page 936) as two lookups: two-byte codes to UCS-2, stored
// as a generated array, and UCS-2 to GBK, rebuilt once from it on first use.
#pragma once

#include <cstdint>

namespace zen_gbk_detail {

/// Lead bytes 0x81-0xFE times trail bytes 0x40-0x7E and 0x80-0xFE.
inline constexpr int kGbkPairCount = 126 * 190;

/// One code point whose GBK value differs from the inverse of the two-byte table.
struct Ucs2Correction {
    uint16_t codePoint;
    uint16_t gbk;  ///< one byte when 0x80 or less (or 0xFF), else high byte first; 0 = none
};

/// Two-byte codes to UCS-2 (generated; 0 = the code has no character).
extern const uint16_t kGbkToUcs2[kGbkPairCount];
/// Corrections applied after inverting kGbkToUcs2 (generated).
extern const Ucs2Correction kUcs2Corrections[];
/// Number of entries in kUcs2Corrections.
extern const int kUcs2CorrectionCount;

/// Index into kGbkToUcs2 of a valid lead (0x81-0xFE) and trail (0x40-0xFE except 0x7F).
constexpr int gbkPairIndex(unsigned lead, unsigned trail) {
    return static_cast<int>((lead - 0x81) * 190 + (trail - 0x40) - (trail > 0x7F ? 1 : 0));
}

/// The 65,536-entry UCS-2 to GBK table (values as in Ucs2Correction), built on first call.
const uint16_t* ucs2ToGbk();

}  // namespace zen_gbk_detail
