/*
 * Checks reading and writing of property lists as XML text, using sample files on disk and small
 * documents built in the tests. Text becomes a PlistValue tree through parsePlist or
 * loadPlistFile, and the round trips send that tree through the writer and back, then compare
 * trees by value and not texts. A refused read has to give a null value together with a message,
 * so the failure tests look at both. Tests that need sample files skip themselves when the folder
 * is absent. The tests share no state, so their order does not matter.
 */
#include "trellis/services/plist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "service_test_support.h"

namespace trellis {
namespace {

using test::readFile;
using test::samplesFolder;

std::string wrap(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" +
           std::string(body) + "\n</plist>\n";
}

// Gathers the .plist files of both sample subfolders, or nothing when the sample folder is absent,
// which callers take as the sign to skip. If the folder exists but a subfolder does not,
// directory_iterator throws and the calling test fails instead of skipping.
std::vector<std::string> samplePlists() {
    std::vector<std::string> files;
    std::string dir = samplesFolder();
    if (dir.empty()) return files;
    for (const char* sub : {"sheet", "particle"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/" + sub)) {
            if (entry.path().extension() == ".plist") files.push_back(entry.path().string());
        }
    }
    // Directory iteration has no specified order. Sorting makes a run visit the files in the same
    // order on every machine, so failures are easy to compare.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PlistSamples, EverySampleParsesAndSurvivesAWriteAndReread) {
    auto files = samplePlists();
    if (files.empty()) GTEST_SKIP() << "sample folder " << POMARIA_SAMPLES_DIR << " is absent";
    // A lower bound, so that a sample folder that is only partly filled fails here instead of
    // passing with few files checked.
    ASSERT_GE(files.size(), 17u);
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        std::string error;
        PlistValue root = loadPlistFile(file, &error);
        ASSERT_TRUE(root.isDict()) << error;
        EXPECT_TRUE(error.empty());
        // The kind of sample is told from its path, which works because samplePlists joins the
        // subfolder name between slashes. Renaming the subfolder means changing both places.
        bool isSheet = file.find("/sheet/") != std::string::npos;
        if (isSheet) {
            const PlistValue& frames = root["frames"];
            ASSERT_TRUE(frames.isDict());
            EXPECT_GT(frames.size(), 0u);
            for (const PlistEntry& frame : *frames.dict())
                EXPECT_TRUE(frame.value.isDict()) << frame.key;
        } else {
            EXPECT_TRUE(root["maxParticles"].isNumber());
            EXPECT_GT(root["maxParticles"].asInt(), 0);
        }
        std::string written;
        ASSERT_TRUE(writePlist(root, written, &error)) << error;
        PlistValue reread = parsePlist(written, &error);
        // Trees are compared, not texts, because the writer is free to lay out the document
        // differently from the sample. Any lost key, changed kind or altered number still shows up
        // here.
        EXPECT_EQ(reread, root) << error;
    }
}

TEST(PlistSamples, KeysKeepTheFileOrder) {
    if (samplesFolder().empty()) GTEST_SKIP() << "sample folder is absent";
    // This sample puts metadata before frames, the reverse of alphabetical order, so a dictionary
    // that sorted its keys would fail the two checks below.
    std::string file = samplesFolder() + "/sheet/fmt3_floats_metadata_first.plist";
    PlistValue root = loadPlistFile(file);
    ASSERT_TRUE(root.isDict());
    ASSERT_EQ(root.dict()->entries().size(), 2u);
    EXPECT_EQ(root.dict()->entries()[0].key, "metadata");
    EXPECT_EQ(root.dict()->entries()[1].key, "frames");

    // Frame names must come out in the order they appear in the text.
    std::string text = readFile(samplesFolder() + "/sheet/fmt3_aliases.plist");
    // Parsed from the same string that is searched below, so that offsets in the text and keys in
    // the tree belong to the same bytes.
    PlistValue aliases = parsePlist(text);
    ASSERT_TRUE(aliases["frames"].isDict());
    size_t last = 0;
    for (const PlistEntry& frame : *aliases["frames"].dict()) {
        // Finds the first place where the key is written in the raw text. The key is searched in
        // its decoded form, so a frame name written with an entity such as &amp; would not be
        // found and would stop the test at the next line.
        size_t at = text.find("<key>" + frame.key + "</key>");
        ASSERT_NE(at, std::string::npos) << frame.key;
        // Each key must start after the one before it, which makes the offsets strictly
        // increasing. Starting from 0 works for the first frame because the document has other
        // text in front of it.
        EXPECT_GT(at, last) << frame.key;
        last = at;
    }
}

TEST(PlistSamples, NumbersReadEitherWayTheFileWroteThem) {
    if (samplesFolder().empty()) GTEST_SKIP() << "sample folder is absent";
    PlistValue p = loadPlistFile(samplesFolder() + "/particle/gravity_embedded_gzip_png.plist");
    ASSERT_TRUE(p.isDict());
    EXPECT_TRUE(p["maxParticles"].isReal());  // written as <real>934</real>
    EXPECT_EQ(p["maxParticles"].asInt(), 934);
    EXPECT_TRUE(p["blendFuncSource"].isInteger());
    // The opposite direction of the check on maxParticles: a value stored as an integer is read as
    // a floating-point number, while its kind stays integer.
    EXPECT_DOUBLE_EQ(p["blendFuncSource"].asFloat(), 770.0);
}

// Cuts each sample at about forty places and expects every prefix to be refused with a message,
// never returned as a partly filled tree.
TEST(PlistSamples, TruncatedSamplesAreRefusedAtEveryCut) {
    auto files = samplePlists();
    if (files.empty()) GTEST_SKIP() << "sample folder is absent";
    for (const auto& file : files) {
        std::string text = readFile(file);
        size_t end = text.rfind("</plist>");
        ASSERT_NE(end, std::string::npos) << file;
        // With end at 4000 the step is 100, giving cuts at 0, 100 and so on up to 4000. A text
        // shorter than 40 bytes would give a step of 0 and an endless loop, hence the minimum of
        // 1.
        size_t step = std::max<size_t>(1, end / 40);
        // The closing tag is eight characters long, so the largest cut, end + 6, still leaves it
        // unfinished as "</plis". Going past the whole tag would give a complete document, which
        // is rightly accepted.
        for (size_t cut = 0; cut < end + 7; cut += step) {
            std::string error;
            PlistValue v = parsePlist(std::string_view(text).substr(0, cut), &error);
            EXPECT_TRUE(v.isNull()) << file << " cut at " << cut;
            EXPECT_FALSE(error.empty()) << file << " cut at " << cut;
        }
    }
}

// Runs one document holding each kind of value through the parser. Whitespace is treated by kind:
// it is kept in strings, but ignored around integers and inside base64 data.
TEST(PlistReader, ReadsEveryKind) {
    std::string error;
    PlistValue v = parsePlist(wrap(R"(<dict>
  <key>s</key><string>a &amp; b</string>
  <key>spaces</key><string>   </string>
  <key>empty</key><string/>
  <key>cdata</key><string><![CDATA[<raw>]]></string>
  <key>i</key><integer> -42 </integer>
  <key>big</key><integer>9007199254740993</integer>
  <key>r</key><real>2.5e-1</real>
  <key>t</key><true/>
  <key>f</key><false/>
  <key>d</key><data>
    AAEC
    /w==
  </data>
  <key>when</key><date>2013-05-17T10:00:00Z</date>
  <key>a</key><array><integer>1</integer><array/><dict/></array>
</dict>)"),
                              &error);
    ASSERT_TRUE(v.isDict()) << error;
    EXPECT_EQ(v["s"], PlistValue("a & b"));
    EXPECT_EQ(v["spaces"], PlistValue("   "));
    EXPECT_EQ(v["empty"], PlistValue(""));
    EXPECT_EQ(v["cdata"], PlistValue("<raw>"));
    EXPECT_EQ(v["i"], PlistValue(-42));
    // This is 2 to the power 53 plus 1, which a double cannot hold. A parser that went through
    // floating point would return a number ending in 992.
    EXPECT_EQ(v["big"].asInt(), 9007199254740993);
    EXPECT_EQ(v["r"], PlistValue(0.25));
    EXPECT_EQ(v["t"], PlistValue(true));
    EXPECT_EQ(v["f"], PlistValue(false));
    // The base64 group AAEC decodes to 0, 1, 2 and the padded group /w== to the single byte 255,
    // although they stand on separate indented lines.
    EXPECT_EQ(v["d"], PlistValue(PlistValue::Data{0, 1, 2, 255}));
    EXPECT_EQ(v["when"], PlistValue(PlistDate{"2013-05-17T10:00:00Z"}));
    ASSERT_TRUE(v["a"].isArray());
    EXPECT_EQ(v["a"].size(), 3u);
    EXPECT_TRUE(v["a"][1].isArray());
    EXPECT_TRUE(v["a"][2].isDict());
    // The array has three items, so index 3 is one past its end. Such an index, like a missing
    // key, reads as null and is not an error, which lets callers chain lookups without checking
    // each step.
    EXPECT_TRUE(v["a"][3].isNull());
    EXPECT_TRUE(v["missing"].isNull());
}

// The XML header and the plist element are both optional, and the root may be something other than
// a dictionary.
TEST(PlistReader, AcceptsABareRootAndScalarRoots) {
    EXPECT_EQ(parsePlist("<dict><key>k</key><integer>1</integer></dict>")["k"], PlistValue(1));
    EXPECT_EQ(parsePlist(wrap("<string>x</string>")), PlistValue("x"));
}

// The repeated key keeps its first position but takes the last value: a=1, b=2, a=3 gives two
// entries, with a still in front and holding 3.
TEST(PlistReader, ALaterDuplicateKeyReplacesTheValueInPlace) {
    PlistValue v =
        parsePlist(wrap("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                        "<key>a</key><integer>3</integer></dict>"));
    ASSERT_TRUE(v.isDict());
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v.dict()->entries()[0].key, "a");
    EXPECT_EQ(v["a"], PlistValue(3));
}

TEST(PlistReader, RefusesMalformedInputWithAMessage) {
    // The field mentions is a fragment the error must contain. Only a fragment is compared, so the
    // wording around it may change without touching the table.
    struct Case {
        const char* what;
        std::string text;
        const char* mentions;
    };
    // The rows go from broken XML, through well-formed XML that is no valid property list, to bad
    // contents of single elements. In the row one character short, AAECA has a full group of four
    // and one character left over, whose 6 bits cannot make a byte.
    const Case cases[] = {
        {"empty input", "", "malformed XML"},
        {"not XML", "hello", "malformed XML"},
        {"unclosed tag", wrap("<dict><key>a</key><string>x</dict>"), "malformed XML"},
        {"mismatched tag", wrap("<array><integer>1</real></array>"), "malformed XML"},
        {"no closing plist", "<plist><dict></dict>", "malformed XML"},
        {"binary plist", "bplist00\x01\x02", "binary"},
        {"empty plist", wrap(""), "empty <plist>"},
        {"two roots", wrap("<dict/><dict/>"), "more than one value"},
        {"integer text", wrap("<integer>12abc</integer>"), "not a number"},
        {"empty integer", wrap("<integer/>"), "not a number"},
        {"real text", wrap("<real>one</real>"), "not a number"},
        {"true with text", wrap("<true>yes</true>"), "must be empty"},
        {"bad base64", wrap("<data>AB$C</data>"), "base64"},
        {"base64 one char short", wrap("<data>AAECA</data>"), "base64"},
        {"key without value", wrap("<dict><key>a</key></dict>"), "has no value"},
        {"two keys", wrap("<dict><key>a</key><key>b</key><true/></dict>"), "has no value"},
        {"value without key", wrap("<dict><string>x</string></dict>"), "expected <key>"},
        {"key in array", wrap("<array><key>a</key></array>"), "outside a dictionary"},
        {"unknown element", wrap("<array><float>1</float></array>"), "unknown element <float>"},
        {"text in array", wrap("<array>loose<true/></array>"), "unexpected text"},
        {"element in string", wrap("<string>a<b/>c</string>"), "unexpected <b>"},
        {"element in key", wrap("<dict><key>a<i/></key><true/></dict>"), "unexpected <i>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        PlistValue v = parsePlist(c.text, &error);
        EXPECT_TRUE(v.isNull());
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(PlistReader, ErrorsNameTheLine) {
    std::string error;
    parsePlist("<plist>\n<dict>\n<key>a</key>\n<integer>x</integer>\n</dict>\n</plist>", &error);
    // The integer stands on the fourth line when counting from 1. Calling rfind with position 0
    // tests for a prefix, so the message has to begin with the line number.
    EXPECT_EQ(error.rfind("line 4:", 0), 0u) << error;
}

// Builds a document of the given depth by repeating the opening piece and, if closed is set, the
// closing piece. Without closed the plist element stays open too, so the text ends in the middle
// of the nesting.
std::string nested(int levels, std::string_view open, std::string_view close, bool closed) {
    std::string text = "<plist>";
    // The spare 20 bytes cover the plist tags, which take 7 and 8. For 100,000 arrays this
    // reserves 1,500,020 bytes at once and avoids repeated growth.
    text.reserve(static_cast<size_t>(levels) * (open.size() + close.size()) + 20);
    for (int i = 0; i < levels; ++i) text += open;
    if (closed) {
        for (int i = 0; i < levels; ++i) text += close;
        text += "</plist>";
    }
    return text;
}

// A parser that called itself once per level could run out of stack on 100,000 levels and take the
// whole test program down, so finishing at all is part of the check. The exact limit is then
// tested from both sides.
TEST(PlistReader, DeepNestingIsRefusedWithoutDeepRecursion) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"100,000 closed arrays", nested(100000, "<array>", "</array>", true)},
        {"100,000 unclosed arrays", nested(100000, "<array>", "</array>", false)},
        {"100,000 closed dicts", nested(100000, "<dict><key>k</key>", "</dict>", true)},
        {"one level too many", nested(kPlistMaxDepth + 1, "<array>", "</array>", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_TRUE(parsePlist(c.text, &error).isNull());
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // Exactly kPlistMaxDepth levels must be accepted, while the last row above has one more and
    // must fail. The writer has to agree with this limit, otherwise a tree that was read could not
    // be saved again.
    PlistValue deepest = parsePlist(nested(kPlistMaxDepth, "<array>", "</array>", true), &error);
    ASSERT_TRUE(deepest.isArray()) << error;
    std::string written;
    EXPECT_TRUE(writePlist(deepest, written, &error)) << error;
    EXPECT_EQ(parsePlist(written), deepest);
}

TEST(PlistWriter, RoundTripsAwkwardContentExactly) {
    PlistDict d;
    d.set("zeta", PlistValue("first key stays first"));
    d.set("markup", PlistValue("<a href=\"x\">&amp;</a>"));
    d.set("whitespace", PlistValue(" \t\n "));
    // XML rules let a reader turn a literal carriage return and line feed into one line feed, so
    // this value checks that carriage returns come back unchanged.
    d.set("cr", PlistValue("line\r\nnext\r"));
    // The explicit length makes all three control bytes part of the string without relying on a
    // terminator.
    d.set("control", PlistValue(std::string("\x01\x02\x1f", 3)));
    d.set("utf8", PlistValue("果实 ✓"));
    d.set("", PlistValue("empty key"));
    d.set("data", PlistValue(PlistValue::Data{0, 0x80, 0xff, 10, 13}));
    d.set("noData", PlistValue(PlistValue::Data{}));
    d.set("date", PlistValue(PlistDate{"2024-01-02T03:04:05Z"}));
    // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 on its
    // own does not fit a signed 64-bit literal.
    d.set("ints", PlistValue(PlistValue::Array{PlistValue(int64_t{-9223372036854775807 - 1}),
                                               PlistValue(0), PlistValue(int64_t{1} << 53)}));
    d.set("reals", PlistValue(PlistValue::Array{PlistValue(0.1), PlistValue(-0.0),
                                                PlistValue(1e300), PlistValue(90.0)}));
    d.set("bools", PlistValue(PlistValue::Array{PlistValue(true), PlistValue(false)}));
    d.set("emptyArray", PlistValue(PlistValue::Array{}));
    d.set("emptyDict", PlistValue(PlistDict{}));
    PlistValue root(std::move(d));

    std::string text;
    std::string error;
    ASSERT_TRUE(writePlist(root, text, &error)) << error;
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    PlistValue back = parsePlist(text, &error);
    EXPECT_EQ(back, root) << error << "\n" << text;
    EXPECT_EQ(back.dict()->entries()[0].key, "zeta");
    // 90.0 has no fraction, so a writer that dropped the kind could bring it back as an integer.
    // It has to stay a real.
    EXPECT_TRUE(back["reals"][3].isReal());
}

TEST(PlistWriter, RefusesNullValuesAndOverDeepTrees) {
    std::string text;
    std::string error;
    // Null marks the absence of a value and cannot be written, even as the root. The output string
    // must remain empty.
    EXPECT_FALSE(writePlist(PlistValue(), text, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(text.empty());

    PlistValue deep(PlistValue::Array{});
    // The tree starts as one empty array and each round wraps it once more, which ends at
    // kPlistMaxDepth + 1 levels, one too many.
    for (int i = 0; i < kPlistMaxDepth; ++i) deep = PlistValue(PlistValue::Array{std::move(deep)});
    EXPECT_FALSE(writePlist(deep, text, &error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
}

TEST(PlistFiles, SaveThenLoadAndMissingFilesAreLogged) {
    test::TempFolder dir;
    PlistDict d;
    d.set("frames", PlistValue(PlistDict{}));
    d.set("format", PlistValue(2));
    PlistValue root(std::move(d));
    // The folder sub does not exist yet, so saving has to create it.
    ASSERT_TRUE(savePlistFile(root, dir.file("sub/out.plist")));
    EXPECT_EQ(loadPlistFile(dir.file("sub/out.plist")), root);

    // The capture starts after the successful save and load, so the two lines counted at the end
    // come from the two failed loads, one each.
    test::LogCapture log;
    std::string error;
    EXPECT_TRUE(loadPlistFile(dir.file("absent.plist"), &error).isNull());
    EXPECT_NE(error.find("absent.plist"), std::string::npos);
    test::writeFile(dir.file("broken.plist"), "<plist><dict>");
    EXPECT_TRUE(loadPlistFile(dir.file("broken.plist"), &error).isNull());
    EXPECT_NE(error.find("broken.plist"), std::string::npos);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.has("broken.plist"));
}

TEST(PlistValue, LenientReadings) {
    // The expected columns are the results for the fallbacks -1, -1.0, "fallback" and true. A -1
    // in the table therefore means that the value could not be read as a number.
    struct Case {
        PlistValue value;
        int64_t asInt;
        double asFloat;
        std::string asString;
        bool asBool;
    };
    // Reals lose their fraction towards zero, so -2.75 gives -2, and 1e30 is held at INT64_MAX.
    // Text is read as a number with the spaces around it ignored, yet returned as text with them
    // kept. As a boolean, text such as "3.5" gives false and not the fallback, whereas dates,
    // arrays and null do give the fallback.
    const Case cases[] = {
        {PlistValue(7), 7, 7.0, "7", true},
        {PlistValue(0), 0, 0.0, "0", false},
        {PlistValue(-2.75), -2, -2.75, "-2.75", true},
        {PlistValue(1e30), INT64_MAX, 1e30, "1e+30", true},
        {PlistValue(" 12 "), 12, 12.0, " 12 ", false},
        {PlistValue("3.5"), 3, 3.5, "3.5", false},
        {PlistValue("true"), -1, -1.0, "true", true},
        {PlistValue("YES"), -1, -1.0, "YES", true},
        {PlistValue("no"), -1, -1.0, "no", false},
        {PlistValue(true), 1, 1.0, "true", true},
        {PlistValue(PlistDate{"2020-01-01T00:00:00Z"}), -1, -1.0, "2020-01-01T00:00:00Z", true},
        {PlistValue(PlistValue::Array{}), -1, -1.0, "fallback", true},
        {PlistValue(), -1, -1.0, "fallback", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.asInt(-1), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asFloat(-1.0), c.asFloat);
        EXPECT_EQ(c.value.asString("fallback"), c.asString);
        EXPECT_EQ(c.value.asBool(true), c.asBool);
    }
}

TEST(PlistDict, LargeDictionariesFindSetAndEraseByKey) {
    PlistDict d;
    // Filled in counting order, so entry number i holds the key k followed by i. The position
    // checks below rely on this.
    for (int i = 0; i < 1000; ++i) d.set("k" + std::to_string(i), PlistValue(i));
    EXPECT_EQ(d.size(), 1000u);
    EXPECT_EQ(d.find("k999")->asInt(), 999);
    d.set("k500", PlistValue("replaced"));
    EXPECT_EQ(d.size(), 1000u);
    // Setting an existing key changes the value where it stands, so the replaced entry is still at
    // position 500 and the size stays 1000.
    EXPECT_EQ(d.entries()[500].value, PlistValue("replaced"));
    EXPECT_TRUE(d.erase("k0"));
    EXPECT_FALSE(d.erase("k0"));
    EXPECT_EQ(d.find("k0"), nullptr);
    EXPECT_EQ(d.find("k1")->asInt(), 1);  // positions after the erased key moved down
    EXPECT_EQ(d.find("k999")->asInt(), 999);
    EXPECT_EQ(d.entries()[0].key, "k1");
    PlistDict copy = d;
    EXPECT_EQ(copy, d);
    // Looks a late key up in the copy, which must find it by itself at position 997 after the
    // erase.
    EXPECT_EQ(copy.find("k998")->asInt(), 998);
}

}  // namespace
}  // namespace trellis
