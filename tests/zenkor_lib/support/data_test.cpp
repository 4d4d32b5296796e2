// Blobs kept as base64 text in the settings store, and whole-file reads.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/zen_data.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

namespace {

// Points the process-wide settings store at a fresh folder for one test, so that no test reads
// or writes the user's own settings, and puts everything back afterwards.
class ZenDataTest : public testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the real
    // folder name is read back from it. The old writable path is saved before it is replaced, and
    // closing the shared store makes the next use open it in the new folder.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zen-data-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        previous_ = trellis::FileUtils::shared().writablePath();
        trellis::FileUtils::shared().setWritablePath(folder_);
        trellis::SettingsStore::closeShared();
    }
    // The store is closed while the path still points at the test folder, so closing cannot touch
    // the folder that is put back next. Removal reports through an error code and so does not
    // throw if it fails.
    void TearDown() override {
        trellis::SettingsStore::closeShared();
        trellis::FileUtils::shared().setWritablePath(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::string folder_;
    std::string previous_;
};

}  // namespace

TEST_F(ZenDataTest, BlobIsStoredAsBase64TextWithoutLineBreaks) {
    std::vector<unsigned char> blob(200, 0xAB);
    zen_data_save("zen_data_test.text", blob.data(), 200);
    const std::string text = trellis::SettingsStore::shared().getString("zen_data_test.text");
    // 200 bytes make 67 groups, or 268 characters, which is well past one 76-character line, so a
    // break would show up here if the encoder had been asked for them.
    EXPECT_EQ(text.size(), 4u * 67u);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    // Three bytes of 0xAB split into the six-bit values 42, 58, 46 and 43, which are "q6ur".
    EXPECT_EQ(text.substr(0, 4), "q6ur");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/settings.txt")) << "saving does not flush";
}

TEST_F(ZenDataTest, RoundTripWithTerminatorWhenThereIsRoom) {
    const unsigned char blob[5] = {1, 0, 255, 7, 9};
    zen_data_save("zen_data_test.blob", blob, 5);
    std::array<unsigned char, 8> buffer;
    // The filler differs from both the data and the terminator, so a byte that was not written can
    // be told apart.
    buffer.fill(0xEE);
    // The blob contains a zero itself, so the returned length, and not the terminator, tells a
    // caller where the data ends.
    ASSERT_EQ(zen_data_load("zen_data_test.blob", buffer.data(), 8), 5);
    EXPECT_EQ(0, std::memcmp(buffer.data(), blob, 5));
    EXPECT_EQ(buffer[5], 0);     // terminator after the data
    EXPECT_EQ(buffer[6], 0xEE);  // nothing beyond it
}

TEST_F(ZenDataTest, ExactCapacityWritesNoTerminator) {
    const unsigned char blob[4] = {10, 20, 30, 40};
    zen_data_save("zen_data_test.exact", blob, 4);
    std::array<unsigned char, 5> buffer;
    buffer.fill(0xEE);
    // The capacity passed is 4 although the array has 5 bytes; the fifth is a guard that a
    // terminator would overwrite.
    ASSERT_EQ(zen_data_load("zen_data_test.exact", buffer.data(), 4), 4);
    EXPECT_EQ(buffer[3], 40);
    EXPECT_EQ(buffer[4], 0xEE);
}

TEST_F(ZenDataTest, TooLongBlobLeavesTheBufferUntouched) {
    std::vector<unsigned char> blob(10, 3);
    zen_data_save("zen_data_test.long", blob.data(), 10);
    std::array<unsigned char, 9> buffer;
    buffer.fill(0xEE);
    // One byte too few gives 0 and writes nothing, not even the zero byte that an absent key
    // leaves. A caller that sees 0 therefore cannot assume the buffer was cleared.
    EXPECT_EQ(zen_data_load("zen_data_test.long", buffer.data(), 9), 0);
    for (unsigned char b : buffer) EXPECT_EQ(b, 0xEE);
}

TEST_F(ZenDataTest, AbsentOrEmptyGivesZeroAndOneZeroByte) {
    zen_data_save("zen_data_test.empty", nullptr, 0);
    // The fallback "absent" does not come back, so saving an empty blob really creates the key.
    EXPECT_EQ(trellis::SettingsStore::shared().getString("zen_data_test.empty", "absent"), "");
    // Loading gives the same result for a stored empty blob and for a key that was not written, so
    // the return value cannot tell them apart.
    for (const char* key : {"zen_data_test.empty", "zen_data_test.never_written"}) {
        std::array<unsigned char, 3> buffer;
        buffer.fill(0xEE);
        EXPECT_EQ(zen_data_load(key, buffer.data(), 3), 0) << key;
        EXPECT_EQ(buffer[0], 0) << key;
        EXPECT_EQ(buffer[1], 0xEE) << key;
    }
    // With no room at all nothing is written.
    unsigned char none = 0xEE;
    EXPECT_EQ(zen_data_load("zen_data_test.empty", &none, 0), 0);
    EXPECT_EQ(none, 0xEE);
}

TEST_F(ZenDataTest, TextDecodingToNothingGivesZeroEvenWithoutABuffer) {
    // Stored texts that are not empty but hold no base64 group: nothing to copy, so a caller
    // with no buffer at all is never handed a copy to or from null (the sanitizer build checks).
    for (const char* text : {"=", "====", "*AAAA", "A", " \r\n"}) {
        SCOPED_TRACE(text);
        trellis::SettingsStore::shared().setString("zen_data_test.nothing", text);
        // A null buffer is acceptable here because the capacity is 0 and there is no data to copy.
        EXPECT_EQ(zen_data_load("zen_data_test.nothing", nullptr, 0), 0);
        std::array<unsigned char, 3> buffer;
        buffer.fill(0xEE);
        EXPECT_EQ(zen_data_load("zen_data_test.nothing", buffer.data(), 3), 0);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], 0xEE);
    }
}

TEST(ZenBinLoad, ReadsWholeFileInBinaryWithATrailingZero) {
    const pomaria::testing::ScratchFolder scratch("pomaria-bin-load");
    auto path = scratch.path() / "zen_bin_load_test.bin";
    // The length is given explicitly because the content holds a zero byte, where a plain literal
    // would be cut. The "\r\n" would reveal a read in text mode.
    const std::string content("a\0b\r\nc\xff", 7);
    {
        // The inner block closes the stream, so the bytes are in the file before it is read.
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    size_t length = 99;
    auto bytes = zen_bin_load(path.c_str(), &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, content.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), content);
    // The extra zero lies just past the reported length, so the buffer holds length + 1 bytes.
    EXPECT_EQ(bytes[length], 0);
}

TEST(ZenBinLoad, ResolvesNamesAgainstTheSearchPaths) {
    const pomaria::testing::ScratchFolder scratch("pomaria-bin-load");
    const auto& folder = scratch.path();
    {
        std::ofstream out(folder / "pack.bin", std::ios::binary);
        out << "<data>QUJD</data>";
    }
    auto& files = trellis::FileUtils::shared();
    // The search paths are shared by the whole process. They are put back right after the load and
    // ahead of the assertions, since a failing ASSERT leaves the test at once.
    const auto previous = files.searchPaths();
    files.addSearchPath(folder.string(), true);
    size_t length = 0;
    auto bytes = zen_bin_load("pack.bin", &length);
    files.setSearchPaths(previous);
    ASSERT_NE(bytes, nullptr);
    // The string is built from the pointer alone, which depends on the trailing zero. The tags and
    // the base64 text come back undecoded: 6 + 4 + 7 = 17 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get())), "<data>QUJD</data>");
    EXPECT_EQ(length, 17u);
}

TEST(ZenBinLoad, MissingFileGivesNullAndZero) {
    // Starts at a nonzero value so that the check proves a failed load sets the length to 0 and
    // does not leave it alone.
    size_t length = 99;
    EXPECT_EQ(zen_bin_load("/nonexistent/zen_bin_load_missing.bin", &length), nullptr);
    EXPECT_EQ(length, 0u);
}
