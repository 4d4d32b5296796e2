// Both base64 codecs: the engine's (property-list <data>, embedded emitter textures) and the
// framework's (the save record). Each decodes inside the buffer its length function promises;
// what either decodes, encoded again and decoded, comes back the same; any bytes encoded are
// decoded back whole; and both encoders write the same text.
#include <vector>

#include "fuzz_support.h"
#include "support/zen_base64.h"
#include "trellis/services/base64.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The framework's decoder into a buffer of exactly the size its length function gives.
Bytes zenDecode(const std::string& text) {
    Bytes out(static_cast<size_t>(zen_base64_decode_len(text.c_str())));
    const int n = zen_base64_decode(out.data(), text.c_str());
    FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) <= out.size(), "decoding stays in its buffer");
    out.resize(static_cast<size_t>(n));
    return out;
}

// The framework's encoder into a buffer of exactly the size its length function gives.
std::string zenEncode(const Bytes& bytes, bool lineBreaks) {
    const int n = static_cast<int>(bytes.size());
    std::vector<char> out(static_cast<size_t>(zen_base64_encode_len(n)));
    const int written = zen_base64_encode(out.data(), bytes.data(), n, lineBreaks);
    FUZZ_CHECK(written >= 1 && static_cast<size_t>(written) <= out.size(),
               "encoding stays in its buffer");
    FUZZ_CHECK(out[static_cast<size_t>(written - 1)] == '\0', "the encoding ends with a zero");
    return std::string(out.data(), static_cast<size_t>(written - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Bytes raw(data, data + size);

    // The engine's codec.
    Bytes decoded;
    if (trellis::decodeBase64(text, decoded)) {
        Bytes again;
        FUZZ_CHECK(trellis::decodeBase64(trellis::encodeBase64(decoded), again),
                   "the engine's encoding is accepted");
        FUZZ_CHECK(again == decoded, "the engine's re-read equals what was written");
    } else {
        FUZZ_CHECK(decoded.empty(), "a refused text leaves no bytes");
    }
    const std::string engineText = trellis::encodeBase64(raw);
    Bytes back;
    FUZZ_CHECK(trellis::decodeBase64(engineText, back) && back == raw,
               "any bytes the engine encodes decode back whole");

    // The framework's codec reads up to the first zero, as it does from the settings store.
    const std::string zenText(text.substr(0, text.find('\0')));
    const Bytes zenDecoded = zenDecode(zenText);
    for (bool lineBreaks : {false, true})
        FUZZ_CHECK(zenDecode(zenEncode(zenDecoded, lineBreaks)) == zenDecoded,
                   "the framework's re-read equals what was written");
    const std::string zenPlain = zenEncode(raw, false);
    FUZZ_CHECK(zenDecode(zenPlain) == raw, "any bytes the framework encodes decode back whole");
    FUZZ_CHECK(zenDecode(zenEncode(raw, true)) == raw, "line breaks change nothing decoded");
    FUZZ_CHECK(zenPlain == engineText, "both encoders write the same text");
    return 0;
}
