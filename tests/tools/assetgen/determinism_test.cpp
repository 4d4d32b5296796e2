// Running the generator again gives the same bytes as the build's run, file for file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "generator.h"
#include "test_support.h"

using namespace assetgen_test;
namespace fs = std::filesystem;

TEST(AssetGenerator, SecondRunWritesIdenticalBytes) {
    ASSERT_TRUE(fs::exists(resourceDir() + "/main.plist")) << "build the pomaria_resources target";
    fs::path tmp =
        fs::temp_directory_path() /
        ("pomaria_assetgen_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + std::to_string(static_cast<long>(fs::file_size(layoutFile()))));
    fs::remove_all(tmp);
    assetgen::GeneratorOptions opt;
    opt.layoutPath = layoutFile();
    opt.fontDir = fontDir();
    opt.outDir = tmp.string();
    std::string error;
    ASSERT_TRUE(assetgen::generate(opt, error)) << error;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.insert(e.path().filename().string());
    EXPECT_GT(names.size(), 70u);
    for (const std::string& n : names) {
        ASSERT_TRUE(fs::exists(fs::path(resourceDir()) / n))
            << n << " is not in the build's resources";
        EXPECT_TRUE(readBytes((tmp / n).string()) == readBytes(resourceDir() + "/" + n))
            << n << " differs between runs";
    }
    fs::remove_all(tmp);
}
