// Particle templates and the writable-path helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "headless/headless_driver.h"
#include "layout/zen_file_path.h"
#include "layout/zen_particle_cache.h"
#include "sheet_fixture.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/services/file_utils.h"

namespace {

using pomaria::host::HeadlessDriver;

// Checks that particle templates are read from file once and then cloned from memory, that they
// end with the engine, and how write paths and byte dumps behave. The particle tests work on a
// copy of an emitter in a temporary resource root, so they can delete the file and prove that a
// later clone did not come from it. They are skipped when the generated resources are absent.
class ParticleTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string source = std::string(POMARIA_RESOURCE_DIR) + "/113.plist";
        if (!std::filesystem::exists(source))
            GTEST_SKIP() << "no generated resources in " << POMARIA_RESOURCE_DIR;
        // A copy of the game's emitter that the test may delete.
        std::filesystem::copy_file(source, folder_.file("fx.plist"));
        // Takes the .png files whose names start with "fx_"; rfind with position 0 can match only
        // at the very start.
        for (const auto& e : std::filesystem::directory_iterator(POMARIA_RESOURCE_DIR))
            if (e.path().extension() == ".png" && e.path().filename().string().rfind("fx_", 0) == 0)
                std::filesystem::copy_file(e.path(), folder_.file(e.path().filename().string()));
    }

    // folder_ comes before root_, which needs its path. The driver is left to each test, since one
    // of them has to end an engine run midway.
    layout_test::TempFolder folder_{"zen-particle-test"};
    layout_test::ScopedResourceRoot root_{folder_.file("")};
};

TEST_F(ParticleTemplateTest, ClonesCopyTheTemplateAndTheFileIsReadOnce) {
    HeadlessDriver driver;
    trellis::ParticleSystem* original = trellis::ParticleSystem::create("fx.plist");
    ASSERT_NE(original, nullptr);
    // Set on the node after loading, so the copy has to take these from the node itself.
    original->setPosition(30.f, 40.f);
    original->setBlendFunc(trellis::BlendFunc::Additive);

    trellis::ParticleSystem* copy = zen_particle_clone(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->totalParticles(), original->totalParticles());
    EXPECT_EQ(copy->config().mode, original->config().mode);
    EXPECT_EQ(copy->config().gravityMode, original->config().gravityMode);
    EXPECT_EQ(copy->config().radiusMode, original->config().radiusMode);
    EXPECT_EQ(copy->config().life, original->config().life);
    EXPECT_EQ(copy->config().startColor, original->config().startColor);
    EXPECT_EQ(copy->config().emissionRate, original->config().emissionRate);
    EXPECT_EQ(copy->texture(), original->texture());
    EXPECT_EQ(copy->blendFunc(), trellis::BlendFunc::Additive);
    EXPECT_EQ(copy->position().x, 30.f);
    // Settings are copied but live particles are not: the clone starts empty.
    EXPECT_EQ(copy->particleCount(), 0);

    zen_particle_add("fx.plist");
    // With the file gone, both clones below can come only from the template kept by
    // zen_particle_add.
    std::filesystem::remove(folder_.file("fx.plist"));
    trellis::ParticleSystem* a = zen_particle_clone("fx.plist");
    trellis::ParticleSystem* b = zen_particle_clone("fx.plist");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->totalParticles(), original->totalParticles());
    EXPECT_EQ(zen_particle_clone("missing.plist"), nullptr);
    // The cast picks the overload; a bare nullptr would fit the file-name version as well.
    EXPECT_EQ(zen_particle_clone(static_cast<const trellis::ParticleSystem*>(nullptr)), nullptr);
}

TEST_F(ParticleTemplateTest, TemplatesAreReleasedWhenTheEngineEnds) {
    {
        HeadlessDriver driver;
        zen_particle_add("fx.plist");
    }
    // Deleted only after the first driver has ended. Were the file still there, a clone could be
    // read afresh and would not show that the template is gone.
    std::filesystem::remove(folder_.file("fx.plist"));
    HeadlessDriver driver;
    EXPECT_EQ(zen_particle_clone("fx.plist"), nullptr);  // gone with the last engine run
}

TEST(ZenFilePath, WritablePathUnlessAbsolute) {
    const std::string writable = trellis::FileUtils::shared().writablePath();
    struct Case {
        const char* path;
        std::string expected;
    };
    // A leading slash, a leading backslash or a drive letter leaves the path as it is, even
    // "C:x.bin" with no slash after the colon. Other paths are appended to the writable folder
    // with no separator added, so an empty one gives the folder itself.
    const Case cases[] = {
        {"/abs/x.bin", "/abs/x.bin"},
        {"\\share\\x.bin", "\\share\\x.bin"},
        {"C:x.bin", "C:x.bin"},
        {"rel/x.bin", writable + "rel/x.bin"},
        {"", writable},
    };
    for (const Case& c : cases) EXPECT_EQ(zen_path_get_write(c.path), c.expected) << c.path;
}

TEST(ZenFilePath, DumpWritesTheBytes) {
    layout_test::TempFolder folder("zen-dump-test");
    const std::string file = folder.file("dump.bin");
    // The zero byte in the middle shows that the length argument decides how much is written, not
    // the end of a string.
    const char bytes[] = {'a', 0, 'b', 'c'};
    zen_bin_dump(bytes, 4, file.c_str());
    std::string text = layout_test::readText(file);
    EXPECT_EQ(text, std::string(bytes, 4));
    zen_bin_dump(bytes, 4, folder.file("no/such/folder.bin").c_str());  // logged, nothing written
    EXPECT_FALSE(std::filesystem::exists(folder.file("no")));
}

}  // namespace
