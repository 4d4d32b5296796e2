// The resource file cache: read once, kept, listed in name order and removed on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "layout/zen_resource_file_cache.h"
#include "support/log_capture.h"
#include "support/scratch_folder.h"

namespace {

// Checks that the resource file cache reads a file on first request and then answers from its own
// record until that record is removed, even when the first read found no file. The tests change or
// create the file behind the cache's back and look at which content comes back. Records outlive a
// test, so each test removes its own.
void writeText(const std::string& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the cache reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(ResourceFileCache, ReadsOnceKeepsAndRemoves) {
    pomaria::testing::ScratchFolder scratch("pomaria-file-cache");
    // b is cached before a, so a sorted listing cannot come merely from the order of insertion.
    const std::string b = scratch.file("b.bin"), a = scratch.file("a.bin");
    writeText(b, "second");
    writeText(a, "first!");
    ZenFileCache first = zen_get_resource_file_cache(b.c_str());
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.length, 6);
    EXPECT_EQ(first.name, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first.data), 6), "second");
    // Later changes to the file are not seen: the content is kept from the first read.
    writeText(b, "changed");
    ZenFileCache again = zen_get_resource_file_cache(b.c_str());
    // The same pointer, not just equal bytes: a second request shares the first one's buffer.
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(again.length, 6);
    zen_get_resource_file_cache(a.c_str());

    std::vector<std::string> names;
    for (const ZenFileCache& record : zen_get_all_resource_file_cache())
        names.push_back(record.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), a), names.end());

    zen_remove_resource_file_cache(b.c_str());
    zen_remove_resource_file_cache(b.c_str());  // unknown now: nothing happens
    zen_remove_resource_file_cache("never-cached");
    ZenFileCache reread = zen_get_resource_file_cache(b.c_str());
    // "changed" has 7 bytes against the 6 of "second".
    EXPECT_EQ(reread.length, 7) << "a removed record is read again";
    zen_remove_resource_file_cache(b.c_str());
    zen_remove_resource_file_cache(a.c_str());
}

TEST(ResourceFileCache, MissingFileIsCachedWithoutData) {
    pomaria::testing::ScratchFolder scratch("pomaria-file-cache");
    const std::string name = scratch.file("later.bin");
    pomaria::testing::LogCapture log;
    ZenFileCache missing = zen_get_resource_file_cache(name.c_str());
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.length, 0);
    // Not tried again, even once the file exists.
    writeText(name, "here now");
    EXPECT_EQ(zen_get_resource_file_cache(name.c_str()).data, nullptr);
    bool listed = false;
    // The failed read holds a listed record too, and removing it is what allows another try.
    for (const ZenFileCache& record : zen_get_all_resource_file_cache())
        listed |= record.name == name;
    EXPECT_TRUE(listed);
    zen_remove_resource_file_cache(name.c_str());
    EXPECT_NE(zen_get_resource_file_cache(name.c_str()).data, nullptr);
    zen_remove_resource_file_cache(name.c_str());
}

}  // namespace
