// Property lists (the XML form of sheets, emitters and packs): whatever the reader accepts,
// the writer writes, and reading that back gives the same tree, so writing it again gives the
// same text (texts are compared, as a NaN real is never equal to itself).
#include "fuzz_support.h"
#include "trellis/services/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    trellis::PlistValue root = trellis::parsePlist(text, &error);
    if (root.isNull()) {
        FUZZ_CHECK(!error.empty(), "a refused list says why");
        return 0;
    }
    std::string written;
    FUZZ_CHECK(trellis::writePlist(root, written), "an accepted tree can be written");
    trellis::PlistValue reread = trellis::parsePlist(written, &error);
    FUZZ_CHECK(!reread.isNull(), "what the writer wrote is read back");
    FUZZ_CHECK(reread.type() == root.type(), "the re-read root is of the same kind");
    std::string rewritten;
    FUZZ_CHECK(trellis::writePlist(reread, rewritten), "the re-read tree can be written");
    FUZZ_CHECK(rewritten == written, "a re-read equals what was written");
    return 0;
}
