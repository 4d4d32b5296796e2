/*
 * Checks FileUtils and the base64 codec against real files and real environment variables. The
 * environment tests override variables for one scope and build a fresh FileUtils inside it. The
 * resource tests share a small folder tree with the same file name at several levels, so the path
 * that comes back shows which folder won. The remaining tests call the static helpers for whole
 * reads, atomic writes and sibling paths, then run base64 both ways.
 */
#include "trellis/services/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "service_test_support.h"
#include "trellis/services/base64.h"

namespace trellis {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

// Sets or unsets environment variables for one scope, then restores them.
class ScopedEnv {
public:
    // A null value unsets the variable, while an empty string sets it to empty; the tests need
    // both states.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    // Holds no value if the variable was unset, which the destructor must tell apart from one that
    // was set but empty.
    std::optional<std::string> old_;
};

TEST(FileUtilsEnvironment, WritableFolderFollowsTheEnvironment) {
    struct Case {
        const char* dataDir;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // POMARIA_DATA_DIR wins and is used as it stands, XDG_DATA_HOME comes next with pomaria/
    // appended, and HOME is the fallback. An empty variable counts as unset and a relative XDG
    // path is passed over, so "relative/xdg" with home "/home/p" gives
    // "/home/p/.local/share/pomaria/". Each result ends in exactly one slash.
    const Case cases[] = {
        {"/data/dir", "/xdg", "/home/p", "/data/dir/"},
        {"/data/dir/", nullptr, "/home/p", "/data/dir/"},
        {nullptr, "/xdg", "/home/p", "/xdg/pomaria/"},
        {"", "/xdg/", "/home/p", "/xdg/pomaria/"},
        {nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/pomaria/"},
        {nullptr, "", "/home/p", "/home/p/.local/share/pomaria/"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/pomaria/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The guards end with each pass of the loop, so no row sees the values of the one before.
        ScopedEnv a("POMARIA_DATA_DIR", c.dataDir);
        ScopedEnv b("XDG_DATA_HOME", c.xdg);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(FileUtils::writablePathFromEnvironment(), c.expected);
        EXPECT_EQ(FileUtils().writablePath(), c.expected);
    }
}

TEST(FileUtilsEnvironment, ResourceRootFollowsPomariaResources) {
    {
        ScopedEnv r("POMARIA_RESOURCES", "/opt/res");
        EXPECT_EQ(FileUtils::resourceRootFromEnvironment("/build/resources"), "/opt/res");
        EXPECT_EQ(FileUtils().resourceRoot(), "/opt/res/");
    }
    // Unset explicitly, so that a value in the environment running the tests can't replace the
    // fallback argument.
    ScopedEnv r("POMARIA_RESOURCES", nullptr);
    EXPECT_EQ(FileUtils::resourceRootFromEnvironment("/build/resources"), "/build/resources");
}

class FileUtilsResources : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(dir_.file("root/hd"));
        fs::create_directories(dir_.file("extra/sheets"));
        writeFile(dir_.file("root/a.png"), "root a");
        writeFile(dir_.file("root/hd/a.png"), "hd a");
        writeFile(dir_.file("root/only-root.txt"), "r");
        writeFile(dir_.file("extra/a.png"), "extra a");
        writeFile(dir_.file("extra/sheets/main.plist"), "<plist/>");
        files_.setResourceRoot(dir_.file("root"));
    }

    TempFolder dir_;
    FileUtils files_;
};

TEST_F(FileUtilsResources, SearchPathsAreTriedInOrderBeforeTheRoot) {
    EXPECT_EQ(files_.fullPathFor("a.png"), dir_.file("root/a.png"));
    // A relative search path is taken from the resource root, so "hd" becomes root/hd/, while an
    // absolute one keeps its place. Both gain a closing slash.
    files_.setSearchPaths({"hd", dir_.file("extra")});
    EXPECT_EQ(files_.searchPaths()[0], dir_.file("root/hd/"));
    EXPECT_EQ(files_.searchPaths()[1], dir_.file("extra/"));
    EXPECT_EQ(files_.fullPathFor("a.png"), dir_.file("root/hd/a.png"));
    EXPECT_EQ(files_.fullPathFor("sheets/main.plist"), dir_.file("extra/sheets/main.plist"));
    EXPECT_EQ(files_.fullPathFor("only-root.txt"), dir_.file("root/only-root.txt"));
    // With true the folder goes in front of the others, so extra/a.png now beats root/hd/a.png,
    // which won a moment ago.
    files_.addSearchPath(dir_.file("extra"), true);
    EXPECT_EQ(files_.fullPathFor("a.png"), dir_.file("extra/a.png"));
}

TEST_F(FileUtilsResources, MissingNamesFoldersAndAbsoluteNamesResolveAsExpected) {
    EXPECT_EQ(files_.fullPathFor("absent.png"), "");
    EXPECT_EQ(files_.fullPathFor(""), "");
    EXPECT_EQ(files_.fullPathFor("hd"), "");  // a folder is not a resource
    EXPECT_FALSE(files_.fileExists("hd"));
    // An absolute name is returned unchanged if the file exists; otherwise the result is empty, as
    // for a relative name.
    EXPECT_EQ(files_.fullPathFor(dir_.file("extra/a.png")), dir_.file("extra/a.png"));
    EXPECT_EQ(files_.fullPathFor(dir_.file("extra/none.png")), "");
    EXPECT_TRUE(files_.fileExists("a.png"));
}

TEST_F(FileUtilsResources, ResourcesAreReadWholeAndMissingOnesAreLogged) {
    auto bytes = files_.readResource("hd/a.png");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hd a");
    test::LogCapture log;
    EXPECT_FALSE(files_.readResource("absent.png").has_value());
    EXPECT_TRUE(log.has("absent.png"));
}

TEST(FileUtilsFiles, WholeFileReadsKeepEveryByteAndRefuseNonFiles) {
    TempFolder dir;
    std::string bytes;
    // 7 shares no factor with 256, so the low bytes run through all 256 values, zero and line ends
    // included. A read that stopped at a zero byte or translated line ends would fail here.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
    writeFile(dir.file("big.bin"), bytes);
    auto read = FileUtils::readWholeFile(dir.file("big.bin"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);

    // An empty file is a successful read of no bytes, distinct from the missing value that marks a
    // failure.
    writeFile(dir.file("empty"), "");
    ASSERT_TRUE(FileUtils::readWholeFile(dir.file("empty")).has_value());
    EXPECT_TRUE(FileUtils::readWholeFile(dir.file("empty"))->empty());

    std::string error;
    EXPECT_FALSE(FileUtils::readWholeFile(dir.file("absent"), &error).has_value());
    EXPECT_NE(error.find("absent"), std::string::npos);
    EXPECT_FALSE(FileUtils::readWholeFile(dir.path(), &error).has_value());
    // A pipe with no writer would block a plain read for ever.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(FileUtils::readWholeFile(dir.file("fifo"), &error).has_value());
    EXPECT_NE(error.find("not a regular file"), std::string::npos);
}

TEST(FileUtilsFiles, WholeFileReadsAreBoundedAndSayWhyTheyFailed) {
    TempFolder dir;
    writeFile(dir.file("ten"), "0123456789");
    using Failure = FileUtils::ReadFailure;
    struct Case {
        const char* what;
        std::string path;
        size_t limit;
        Failure failure;
    };
    // The limit is inclusive: ten bytes pass at 10 and are TooLarge at 9. A path below a plain
    // file counts as Missing, just like an absent name, and /dev/zero is refused for its kind, not
    // its size.
    const Case cases[] = {
        {"at the limit", dir.file("ten"), 10, Failure::None},
        {"over the limit", dir.file("ten"), 9, Failure::TooLarge},
        {"missing", dir.file("absent"), 100, Failure::Missing},
        {"under a file", dir.file("ten/inside"), 100, Failure::Missing},
        {"a folder", dir.path(), 100, Failure::NotRegular},
        {"an endless device", "/dev/zero", 100, Failure::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Starts at a value no row expects, so a call that never sets it fails the test, even when
        // the read succeeds.
        Failure failure = Failure::System;
        auto bytes = FileUtils::readWholeFile(c.path, &error, c.limit, &failure);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(bytes.has_value(), c.failure == Failure::None);
        EXPECT_EQ(error.empty(), c.failure == Failure::None);
    }
}

TEST(FileUtilsFiles, AtomicWritesReplaceTheFileAndCreateFolders) {
    TempFolder dir;
    std::string path = dir.file("a/b/c.bin");
    const uint8_t first[] = {1, 2, 3};
    ASSERT_TRUE(FileUtils::writeFileAtomically(path, first));
    EXPECT_EQ(readFile(path), std::string("\x01\x02\x03"));
    // Empty content replaces the three bytes with an empty file; it is not treated as nothing to
    // write.
    ASSERT_TRUE(FileUtils::writeFileAtomically(path, {}));
    EXPECT_EQ(readFile(path), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::string error;
    // The first write created a/ as a folder, so this path can't be replaced by a file.
    EXPECT_FALSE(FileUtils::writeFileAtomically(dir.file("a/"), first, &error));
    EXPECT_FALSE(error.empty());
}

TEST(FileUtilsFiles, WritableFolderIsCreatedOnRequest) {
    TempFolder dir;
    FileUtils files;
    files.setWritablePath(dir.file("x/y"));
    EXPECT_EQ(files.writablePath(), dir.file("x/y/"));
    EXPECT_TRUE(files.ensureWritablePath());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("x/y")));
    // A plain file stands where a parent folder is needed, so creation fails whatever the user's
    // permissions.
    writeFile(dir.file("plain"), "");
    files.setWritablePath(dir.file("plain/sub"));
    test::LogCapture log;
    EXPECT_FALSE(files.ensureWritablePath());
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(FileUtilsFiles, SiblingPaths) {
    struct Case {
        const char* file;
        const char* name;
        const char* expected;
    };
    // The name replaces everything after the last slash of the file. Dot segments are kept
    // uncollapsed, and an absolute name is returned alone.
    const Case cases[] = {
        {"/res/sheets/main.plist", "main.png", "/res/sheets/main.png"},
        {"main.plist", "main.png", "main.png"},
        {"/res/sheets/main.plist", "../tex/a.png", "/res/sheets/../tex/a.png"},
        {"/res/main.plist", "/abs/a.png", "/abs/a.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileUtils::siblingPath(c.file, c.name), c.expected);
}

TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last row passes its length because the bytes end in zero. ff fe 00 splits into the 6-bit
    // values 63, 63, 56 and 0, giving "//4A".
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\0", 3), "//4A"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(encodeBase64(bytes), c.text);
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(decodeBase64(c.text, decoded)) << c.text;
        EXPECT_EQ(decoded, bytes);
    }
    std::vector<uint8_t> out;
    EXPECT_TRUE(decodeBase64(" Zm9v\r\nYmE ", out));  // whitespace anywhere, padding optional
    EXPECT_EQ(std::string(out.begin(), out.end()), "fooba");
    // In turn: a lone symbol (6 bits, less than a byte), a lone symbol after a full group, data
    // after padding, padding after a full group, too much padding, a foreign character, and data
    // after a padded group.
    for (const char* bad : {"Z", "Zm9vY", "Zm=9", "Zm9v=", "Zg===", "Zm9v$", "Zg==Zg=="}) {
        EXPECT_FALSE(decodeBase64(bad, out)) << bad;
        // The output still held "fooba" before the first bad text, so this shows that failure
        // clears it.
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace trellis
