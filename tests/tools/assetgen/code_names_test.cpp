// The resource names written in the game's and the framework's code, checked against what
// the generator made: a picture, font, emitter or sound that the code asks for by a literal
// name must exist. Names built with a format ("p3-%02d-%02d.png") are covered by the
// expanded list of the other tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plist_read.h"
#include "test_support.h"

using namespace assetgen;
using namespace assetgen_test;

namespace {

/// Every literal resource name in a source text: "....png", ".png1", ".plist", ".fnt", ".wav".
std::vector<std::string> literalResourceNames(const std::string& source) {
    static const std::regex literal(R"re("([^"%\\]+\.(png1?|plist|fnt|wav|WAV))")re");
    std::vector<std::string> out;
    // Line by line: std::regex over a whole large file is slow and deeply recursive.
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('.') == std::string::npos) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
            out.push_back((*it)[1].str());
    }
    return out;
}

std::set<std::string> generatedFrameNames() {
    std::set<std::string> names;
    for (const std::string& sheet : gameSheets()) {
        auto plist = readPlistFile(resourceDir() + "/" + sheet);
        const PlistValue* frames = plist ? plist->find("frames") : nullptr;
        if (!frames) continue;
        for (const auto& [name, entry] : frames->dict) names.insert(name);
    }
    return names;
}

TEST(CodeNames, TheScannerFindsLiteralNamesAndSkipsFormats) {
    const std::string code = R"(a("p10-01.png1"); b("Good .wav"); c("main.plist");
        d("p3-%02d-%02d.png"); e("Yasong32.fnt"); f("note.txt"); g("S_FLUTE.WAV");)";
    EXPECT_EQ(literalResourceNames(code),
              (std::vector<std::string>{"p10-01.png1", "Good .wav", "main.plist", "Yasong32.fnt",
                                        "S_FLUTE.WAV"}));
}

TEST(CodeNames, EveryLiteralNameInTheCodeWasGenerated) {
    namespace fs = std::filesystem;
    const std::set<std::string> frames = generatedFrameNames();
    ASSERT_FALSE(frames.empty()) << "no generated sheets in " << resourceDir();
    // Files the code writes into the writable folder, never reads as resources.
    const std::set<std::string> written = {"share.png"};
    const fs::path root = POMARIA_SOURCE_DIR;
    int scanned = 0;
    for (const char* folder : {"app", "board", "pages", "zenkor_lib/Classes"}) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++scanned;
            for (std::string name : literalResourceNames(readText(entry.path().string()))) {
                if (written.count(name)) continue;
                const bool picture = name.find(".png") != std::string::npos;
                if (picture && name.back() == '1') name.pop_back();  // the design frame
                const bool found =
                    picture ? frames.count(name) != 0 : fs::exists(fs::path(resourceDir()) / name);
                EXPECT_TRUE(found) << entry.path() << " names \"" << name << "\"";
            }
        }
    }
    EXPECT_GT(scanned, 0);
}

}  // namespace
