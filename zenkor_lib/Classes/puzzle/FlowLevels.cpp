// Readers of the flow level packs and the "flow20k.dat" builder.
//
// Every reader checks its bounds before it touches a byte: the table entry must lie inside the
// image, the record inside the image, the record length must be a positive multiple of 4, the
// board size 2 to 15 and every circle inside the board. A pack or level that fails gives null
// and a line in the log instead of a read outside the buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layout/zen_resource_file_cache.h"
#include "puzzle/FlowBoard.h"
#include "puzzle/zen_level_pack.h"
#include "support/zen_base64.h"
#include "support/zen_data.h"
#include "support/zen_diag.h"
#include "support/zen_hooks.h"
#include "support/zen_random.h"

namespace {

using namespace zen_level_pack;

constexpr int kCombinedRecords =
    kNumberedPacks * kLevelsPerSize * (kPackLargestSize - kPackSmallestSize + 1);

using Image = std::vector<unsigned char>;

// Finds table entry index of an image of size bytes; false (with a log line) when the entry
// or its record lies outside the image.
bool findRecord(const unsigned char* image, size_t size, int index, const char* what,
                uint32_t* offset, uint32_t* length) {
    if (!image || index < 0 ||
        (static_cast<uint64_t>(index) + 1) * kTableEntryBytes > static_cast<uint64_t>(size)) {
        ZENLOG("level pack %s: table entry %d lies outside the %zu-byte image", what, index, size);
        return false;
    }
    const unsigned char* entry = image + static_cast<size_t>(index) * kTableEntryBytes;
    *offset = readLe32(entry);
    *length = readLe32(entry + 4);
    if (static_cast<uint64_t>(*offset) + *length > static_cast<uint64_t>(size) ||
        *length > static_cast<uint32_t>(INT32_MAX)) {
        ZENLOG("level pack %s: record %d (offset %u, length %u) lies outside the %zu-byte image",
               what, index, *offset, *length, size);
        return false;
    }
    return true;
}

// A record must consist of whole 4-byte entries, the first one carrying the board size.
bool recordShapeIsValid(const unsigned char* bytes, int length) {
    if (!bytes || length < kEntryBytes || length % kEntryBytes != 0) {
        ZENLOG("flow level record of %d bytes is not a run of 4-byte entries", length);
        return false;
    }
    return true;
}

// The decoded image of a pack in the text form "<data>" base64 "</data>"; null (with a log
// line) when the file is missing or not in that form.
std::unique_ptr<Image> loadPackImage(const char* file) {
    size_t length = 0;
    std::unique_ptr<unsigned char[]> text = zen_bin_load(file, &length);
    if (!text) {
        ZENLOG("level pack %s cannot be read", file);
        return nullptr;
    }
    // zen_bin_load ends the bytes with a zero, so the text can be searched as a C string;
    // a zero inside the file simply ends the search early.
    const char* begin = std::strstr(reinterpret_cast<const char*>(text.get()), kDataOpen);
    const char* end = begin ? std::strstr(begin, kDataClose) : nullptr;
    if (!begin || !end) {
        ZENLOG("level pack %s has no <data> ... </data> section", file);
        return nullptr;
    }
    std::string base64(begin + std::strlen(kDataOpen), end);
    auto image =
        std::make_unique<Image>(static_cast<size_t>(zen_base64_decode_len(base64.c_str())));
    int decoded = zen_base64_decode(image->data(), base64.c_str());
    image->resize(static_cast<size_t>(decoded > 0 ? decoded : 0));
    return image;
}

// The built-in pack "flow.bin", decoded on first use and kept for the process.
Image* builtInImage = nullptr;
bool builtInTried = false;

void freeBuiltInImage(void* data) {
    // Frees the image this hook was registered for, if it is still the current one.
    if (data && data == builtInImage) {
        delete builtInImage;
        builtInImage = nullptr;
    }
}

Image* flowImage() {
    if (!builtInImage && !builtInTried) {
        builtInTried = true;  // a missing or damaged pack is reported once, not on every call
        builtInImage = loadPackImage("flow.bin").release();
        if (builtInImage) zen_atexit(freeBuiltInImage, builtInImage);
    }
    return builtInImage;
}

// Parses record (size, level) of the built-in image in place: the XOR is undone for the parse
// and applied again afterwards, so the image always stays as stored.
template <class Result, class Parse>
Result* parseBuiltIn(int size, int level, Parse parse) {
    Image* image = flowImage();
    if (!image) return nullptr;
    uint32_t offset = 0, length = 0;
    if (!findRecord(image->data(), image->size(), recordIndex(size, level), "flow.bin", &offset,
                    &length))
        return nullptr;
    unsigned char* record = image->data() + offset;
    xorRecord(record, length);
    Result* result = parse(record, static_cast<int>(length));
    xorRecord(record, length);
    return result;
}

}  // namespace

FlowBoard* FlowBoard::load_board_from_data(const unsigned char* bytes, int length) {
    if (!recordShapeIsValid(bytes, length)) return nullptr;
    const int wh = bytes[1];
    if (wh < kSmallestBoard || wh > kLargestBoard) {
        ZENLOG("flow level record gives board size %d, outside 2 to 15", wh);
        return nullptr;
    }
    // A cell holds one circle: a second one on it would leave the first pointing at a cell
    // that no longer holds it.
    std::vector<bool> taken(static_cast<size_t>(wh * wh), false);
    for (int at = 0; at < length; at += kEntryBytes) {
        const unsigned char* e = bytes + at;
        if (e[0] != kPairEntry) continue;
        if ((e[1] & 15) >= wh || (e[1] >> 4) >= wh || e[2] >= wh || e[3] >= wh) {
            ZENLOG("flow level record puts a circle outside its %d x %d board", wh, wh);
            return nullptr;
        }
        for (int cell : {(e[1] & 15) + (e[1] >> 4) * wh, e[2] + e[3] * wh}) {
            if (taken[static_cast<size_t>(cell)]) {
                ZENLOG("flow level record puts two circles on cell (%d,%d)", cell % wh, cell / wh);
                return nullptr;
            }
            taken[static_cast<size_t>(cell)] = true;
        }
    }
    FlowBoard* board = FlowBoard::create(wh);
    for (int at = 0; at < length; at += kEntryBytes) {
        const unsigned char* e = bytes + at;
        if (e[0] == kPairEntry) board->addPair(e[1] & 15, e[1] >> 4, e[2], e[3]);
    }
    return board;
}

trellis::Array* FlowBoard::load_step_from_data(const unsigned char* bytes, int length) {
    if (!recordShapeIsValid(bytes, length)) return nullptr;
    trellis::Array* steps = trellis::Array::create(static_cast<size_t>(length / kEntryBytes));
    for (int at = 0; at < length; at += kEntryBytes) {
        const unsigned char* e = bytes + at;
        const int type = e[0];
        if (type < kDownEntry || type > kUpEntry) continue;
        FlowStep* step = FlowStep::create();
        step->setIsDown(type == kDownEntry);
        step->setIsMove(type == kMoveEntry);
        step->setIsUp(type == kUpEntry);
        step->setX(e[1]);
        step->setY(e[2] | e[3] << 8);
        steps->items.pushBack(step);
    }
    return steps;
}

FlowBoard* FlowBoard::load_board(int size, int level) {
    return parseBuiltIn<FlowBoard>(size, level, &FlowBoard::load_board_from_data);
}

trellis::Array* FlowBoard::load_step(int size, int level) {
    return parseBuiltIn<trellis::Array>(size, level, &FlowBoard::load_step_from_data);
}

const unsigned char* zen_flow_pack_image(int* length) {
    if (length) *length = builtInImage ? static_cast<int>(builtInImage->size()) : 0;
    return builtInImage ? builtInImage->data() : nullptr;
}

unsigned char* zen_load_level_data(const char* file, int index, int* length) {
    if (length) *length = 0;
    ZenFileCache cached = zen_get_resource_file_cache(file);
    if (!cached.data) {
        ZENLOG("level pack %s cannot be read", file ? file : "(null)");
        return nullptr;
    }
    uint32_t offset = 0, size = 0;
    if (!findRecord(cached.data, static_cast<size_t>(cached.length), index, file, &offset, &size))
        return nullptr;
    // One spare byte so that an empty record still gets a buffer of its own.
    auto* copy = static_cast<unsigned char*>(std::malloc(size + 1));
    if (!copy) {
        ZENLOG("level pack %s: no memory for record %d of %u bytes", file, index, size);
        return nullptr;
    }
    std::memcpy(copy, cached.data + offset, size);
    xorRecord(copy, size);
    if (length) *length = static_cast<int>(size);
    return copy;
}

FlowBoard* FlowBoard::load2kboard(const char* file, int n) {
    int length = 0;
    unsigned char* record = zen_load_level_data(file, n - 1, &length);
    if (!record) return nullptr;
    FlowBoard* board = load_board_from_data(record, length);
    std::free(record);
    return board;
}

trellis::Array* FlowBoard::load2kstep(const char* file, int n) {
    int length = 0;
    unsigned char* record = zen_load_level_data(file, n - 1, &length);
    if (!record) return nullptr;
    trellis::Array* steps = load_step_from_data(record, length);
    std::free(record);
    return steps;
}

void combine_20000() {
    zen_srand_now();
    // Record 4000 × (s − 4) + 1000 × (pack − 1) + (l − 1), still XORed as stored.
    std::vector<std::vector<unsigned char>> records(kCombinedRecords);
    for (int size = kPackSmallestSize; size <= kPackLargestSize; ++size) {
        for (int pack = 1; pack <= kNumberedPacks; ++pack) {
            char file[32];
            std::snprintf(file, sizeof file, "flow_%d.plist", pack);
            std::unique_ptr<Image> image = loadPackImage(file);
            if (!image) {
                ZENLOG("combine_20000: %s is missing or damaged; flow20k.dat not written", file);
                return;
            }
            for (int level = 1; level <= kLevelsPerSize; ++level) {
                uint32_t offset = 0, length = 0;
                if (!findRecord(image->data(), image->size(), recordIndex(size, level), file,
                                &offset, &length)) {
                    ZENLOG("combine_20000: %s is damaged; flow20k.dat not written", file);
                    return;
                }
                const unsigned char* record = image->data() + offset;
                records[static_cast<size_t>(kNumberedPacks * kLevelsPerSize *
                                                (size - kPackSmallestSize) +
                                            kLevelsPerSize * (pack - 1) + (level - 1))]
                    .assign(record, record + length);
            }
        }
    }
    // Shuffle each size's group: draw one of the records left, 4000 times.
    const int group = kNumberedPacks * kLevelsPerSize;
    std::vector<std::vector<unsigned char>> order;
    order.reserve(kCombinedRecords);
    for (int first = 0; first < kCombinedRecords; first += group) {
        std::vector<int> left;
        for (int i = 0; i < group; ++i) left.push_back(i);
        for (int i = 0; i < group; ++i) {
            int k = zen_rand_int(1, static_cast<int>(left.size()));
            order.push_back(
                std::move(records[static_cast<size_t>(first + left[static_cast<size_t>(k - 1)])]));
            left.erase(left.begin() + (k - 1));
        }
    }
    const Image image = buildIndexedImage(order);
    FILE* out = std::fopen("flow20k.dat", "wb");
    if (!out) {
        ZENLOG("combine_20000: flow20k.dat cannot be opened for writing");
        return;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written) ZENLOG("combine_20000: writing flow20k.dat failed");
}
