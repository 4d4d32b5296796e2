// The tests' scratch folders: unique even within one test, and gone with everything in them
// once the test is done.
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using pomaria::testing::ScratchFolder;

TEST(ScratchFolder, EveryOneIsNewAndUnderTheTemporaryFolder) {
    const ScratchFolder first("pomaria-scratch"), second("pomaria-scratch");
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(fs::is_directory(first.path()));
    EXPECT_TRUE(fs::is_empty(first.path()));
    EXPECT_EQ(first.path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(first.path().filename().string().rfind("pomaria-scratch-", 0), 0u);
    EXPECT_EQ(first.file("a.txt"), (first.path() / "a.txt").string());
}

TEST(ScratchFolder, IsRemovedWithItsContents) {
    fs::path kept;
    {
        const ScratchFolder scratch("pomaria-scratch");
        kept = scratch.path();
        fs::create_directories(kept / "inner");
        std::ofstream(kept / "inner" / "file.bin") << "bytes";
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
