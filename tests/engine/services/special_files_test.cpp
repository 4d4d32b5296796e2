// Every file the engine reads goes through its one reader: a pipe, a device or a folder named
// as a texture, a font, a font page or a property list is refused at once, with a log line,
// instead of blocking the frame loop or reading without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "service_test_support.h"
#include "trellis/base/ref.h"
#include "trellis/nodes/label.h"
#include "trellis/render/image.h"
#include "trellis/render/texture.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/plist.h"
#include "trellis/text/bmfont.h"

namespace trellis {
namespace {

using test::LogCapture;
using test::TempFolder;
using test::writeFile;

// A named pipe with no writer. Should a reader open it the blocking way (which waits for a
// writer), a helper opens and closes the write end, so that a regression fails the test with
// an empty read instead of hanging it.
class Fifo {
public:
    explicit Fifo(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
        rescuer_ = std::thread([this] {
            while (!done_) {
                int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);  // a reader was waiting: hand it the end of the file
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Fifo() {
        done_ = true;
        rescuer_.join();
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread rescuer_;
};

struct Loader {
    const char* what;
    std::function<bool(const std::string& path)> loads;  // true when something came back
};

const Loader kLoaders[] = {
    {"texture", [](const std::string& p) { return Texture::createFromPng(p) != nullptr; }},
    {"image", [](const std::string& p) { return Image::createFromPng(p) != nullptr; }},
    {"texture cache", [](const std::string& p) { return TextureCache::shared().addImage(p); }},
    {"bitmap font", [](const std::string& p) { return loadBMFontFile(p).has_value(); }},
    {"property list", [](const std::string& p) { return !loadPlistFile(p).isNull(); }},
};

TEST(SpecialFiles, PipesDevicesAndFoldersAreRefusedByEveryLoader) {
    TempFolder dir;
    const std::string fifoPath = dir.file("pipe.png");
    Fifo fifo(fifoPath);
    const std::string specials[] = {fifoPath, "/dev/zero", "/dev/null", dir.path()};
    for (const std::string& special : specials) {
        for (const Loader& loader : kLoaders) {
            SCOPED_TRACE(std::string(loader.what) + " from " + special);
            AutoreleasePool pool;
            LogCapture log;
            EXPECT_FALSE(loader.loads(special));
            EXPECT_TRUE(log.has("not a regular file"));
        }
    }
}

TEST(SpecialFiles, AFontPageThatIsAPipeLeavesThePageOut) {
    TempFolder dir;
    Fifo fifo(dir.file("page.png"));
    writeFile(dir.file("font.fnt"),
              "common lineHeight=6 base=5 scaleW=4 scaleH=4 pages=1\n"
              "page id=0 file=\"page.png\"\n"
              "char id=65 x=0 y=0 width=4 height=4 xoffset=0 yoffset=1 xadvance=5 page=0\n");
    AutoreleasePool pool;
    LogCapture log;
    LabelBMFont* label = LabelBMFont::create("A", dir.file("font.fnt"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pageTexture(0), nullptr);
    EXPECT_TRUE(log.has("not a regular file"));
    LabelBMFont::purgeFontCache();
}

}  // namespace
}  // namespace trellis
