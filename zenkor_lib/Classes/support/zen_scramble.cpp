#include "support/zen_scramble.h"

#include <vector>

#include "support/zen_base64.h"

namespace {

// Start value a, step d and modulus m of the shift. m is 256 so that the shift is a bijection
// on bytes; any other modulus would make some bytes decode wrongly.
constexpr unsigned kStart = 13;
constexpr unsigned kStep = 7;
constexpr unsigned kModulus = 256;

// The shift of byte i, already reduced modulo m (so it cannot overflow for long inputs).
unsigned shiftAt(size_t i) {
    return static_cast<unsigned>((kStart + (i % kModulus) * kStep) % kModulus);
}

}  // namespace

std::string zenBase64Encode(const void* data, int length) {
    if (data == nullptr || length <= 0) return {};
    const auto* in = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> shifted(static_cast<size_t>(length));
    for (size_t i = 0; i < shifted.size(); ++i)
        shifted[i] = static_cast<unsigned char>((in[i] + shiftAt(i)) % kModulus);
    std::vector<char> text(static_cast<size_t>(zen_base64_encode_len(length)));
    int written = zen_base64_encode(text.data(), shifted.data(), length, false);
    return std::string(text.data(), static_cast<size_t>(written > 0 ? written - 1 : 0));
}

std::string zenBase64Decode(std::string_view text) {
    std::string terminated(text);  // the base64 decoder reads up to a terminating zero
    std::vector<unsigned char> bytes(
        static_cast<size_t>(zen_base64_decode_len(terminated.c_str())));
    int n = zen_base64_decode(bytes.data(), terminated.c_str());
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>((bytes[i] + kModulus - shiftAt(i)) % kModulus);
    return out;
}
