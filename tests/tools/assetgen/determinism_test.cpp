// Running the generator again gives the same bytes as the build's run, file for file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "generator.h"
#include "support/scratch_folder.h"
#include "test_support.h"

using namespace assetgen_test;
namespace fs = std::filesystem;

// The build's resource folder stands for the first run, so the generator runs once here, into a
// scratch folder, from the same layout and fonts.
TEST(AssetGenerator, SecondRunWritesIdenticalBytes) {
    ASSERT_TRUE(fs::exists(resourceDir() + "/main.plist")) << "build the pomaria_resources target";
    const pomaria::testing::ScratchFolder scratch("pomaria-assetgen");
    const fs::path& tmp = scratch.path();
    assetgen::GeneratorOptions opt;
    opt.layoutPath = layoutFile();
    opt.fontDir = fontDir();
    opt.outDir = tmp.string();
    std::string error;
    ASSERT_TRUE(assetgen::generate(opt, error)) << error;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.insert(e.path().filename().string());
    // Without a floor on the count, a run that wrote nothing would pass, since the loop below
    // would have nothing to compare.
    EXPECT_GT(names.size(), 70u);
    for (const std::string& n : names) {
        ASSERT_TRUE(fs::exists(fs::path(resourceDir()) / n))
            << n << " is not in the build's resources";
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not both byte
        // vectors.
        EXPECT_TRUE(readBytes((tmp / n).string()) == readBytes(resourceDir() + "/" + n))
            << n << " differs between runs";
    }
}
