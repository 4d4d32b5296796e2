/*
 * Checks that a settings store keeps its values through a text file, including when that file is
 * damaged, out of reach or interrupted while being written. A store reads its file when
 * constructed, changes live in memory, and flush writes them out through a temporary file that is
 * renamed into place. The tests therefore open a second store on the same path to see what really
 * reached the disk. Damaged content is moved aside and the store starts empty, while a system
 * error leaves the file alone and blocks writing. The write-step hook, the shared store and the
 * descriptor limit are process-wide, so tests that change them also restore them.
 */
#include "trellis/services/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include "service_test_support.h"
#include "trellis/services/file_utils.h"

namespace trellis {
namespace {

using test::LogCapture;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// All 256 byte values in one string, among them the zero byte, tab, line break and backslash that
// the file format has to escape. The counter is an int because a char could never reach 256 and
// the loop would not end.
std::string allBytes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

TEST(SettingsStore, ValuesOfEveryKindRoundTripThroughTheFile) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    {
        // This store lives in its own block, so it is gone before the file is opened again and the
        // later checks can only see what the flush wrote.
        SettingsStore store(path);
        EXPECT_EQ(store.size(), 0u);
        store.setString("data", "AAAA+/==");
        store.setString(allBytes(), allBytes());
        store.setString("", "");
        // The text holds real backslashes: a backslash and a t, not a tab. If the writer did not
        // escape the backslash itself, reading would turn the pair into a tab and \x41 into the
        // letter A.
        store.setString("back\\slash\\x41", "\\t is not a tab");
        store.setInt("coins", 1000);
        store.setInt("min", INT32_MIN);
        store.setInt("max", INT32_MAX);
        store.setBool("server_ad", true);
        store.setBool("rate_never", false);
        EXPECT_TRUE(store.dirty());
        ASSERT_TRUE(store.flush());
        EXPECT_FALSE(store.dirty());
    }
    SettingsStore store(path);
    EXPECT_EQ(store.size(), 9u);
    EXPECT_EQ(store.getString("data"), "AAAA+/==");
    EXPECT_EQ(store.getString(allBytes()), allBytes());
    EXPECT_TRUE(store.contains(""));
    // The fallback differs from the stored value, so an empty text that is present can be told
    // from a key that is missing.
    EXPECT_EQ(store.getString("", "fallback"), "");
    EXPECT_EQ(store.getString("back\\slash\\x41"), "\\t is not a tab");
    EXPECT_EQ(store.getInt("coins"), 1000);
    EXPECT_EQ(store.getInt("min"), INT32_MIN);
    EXPECT_EQ(store.getInt("max"), INT32_MAX);
    // Each fallback is the opposite of the stored boolean, so a getter that failed to find the key
    // could not pass by luck.
    EXPECT_TRUE(store.getBool("server_ad", false));
    EXPECT_FALSE(store.getBool("rate_never", true));
    EXPECT_FALSE(store.dirty());

    // The file is readable text: a header, then one escaped line per key in byte order.
    std::string text = readFile(path);
    EXPECT_EQ(text.rfind("pomaria-settings 1\n", 0), 0u);
    // The line breaks on both sides of the searched text make it match a whole line and not part
    // of a longer one.
    EXPECT_NE(text.find("\ncoins\ti\t1000\n"), std::string::npos);
    EXPECT_NE(text.find("\nserver_ad\tb\ttrue\n"), std::string::npos);
    EXPECT_NE(text.find("\\x00\\x01"), std::string::npos);
    // coins was set long after data but sorts before it, so the file order does not depend on the
    // order of the calls.
    EXPECT_LT(text.find("\ncoins\t"), text.find("\ndata\t"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// A getter of another kind converts when the value allows it and otherwise returns the caller's
// fallback.
TEST(SettingsStore, GettersConvertBetweenKindsOrFallBack) {
    TempFolder dir;
    SettingsStore s(dir.file("s.txt"));
    s.setString("text", "hello");
    s.setString("number", "-17");
    s.setString("spacedNumber", " 5");
    s.setString("tooBig", "4294967296");
    s.setString("yes", "true");
    s.setInt("seven", 7);
    s.setInt("zero", 0);
    s.setBool("on", true);
    struct Case {
        const char* key;
        std::string asString;
        int asInt;
        bool asBool;
    };
    // Text is converted to an integer strictly: the leading space in " 5" is enough for the
    // fallback -1. The value 4294967296 is 2 to the power 32 and would become 0 if it were cut to
    // 32 bits, so it must give the fallback as well. Integers read as booleans are false for 0 and
    // true for 7, and a true boolean reads as 1.
    const Case cases[] = {
        {"text", "hello", -1, true},      {"number", "-17", -17, true},
        {"spacedNumber", " 5", -1, true}, {"tooBig", "4294967296", -1, true},
        {"yes", "true", -1, true},        {"seven", "7", 7, true},
        {"zero", "0", 0, false},          {"on", "true", 1, true},
        {"absent", "fallback", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.getString(c.key, "fallback"), c.asString);
        EXPECT_EQ(s.getInt(c.key, -1), c.asInt);
        EXPECT_EQ(s.getBool(c.key, true), c.asBool);
    }
    // With the fallback turned to false the same key reads false, which shows that the true in the
    // table came from the fallback and not from the text "hello".
    EXPECT_FALSE(s.getBool("text", false));
    s.setInt("text", 3);  // a key changes kind when set again
    EXPECT_EQ(s.getInt("text"), 3);
    EXPECT_TRUE(s.erase("text"));
    EXPECT_FALSE(s.erase("text"));
    EXPECT_EQ(s.getInt("text", 9), 9);
}

// Opening a store on a path that does not exist is the normal first start: nothing is logged and
// nothing is created until the first flush.
TEST(SettingsStore, AMissingFileGivesAnEmptyStoreAndNoFileUntilFlush) {
    TempFolder dir;
    std::string path = dir.file("new/folder/settings.txt");
    LogCapture log;
    SettingsStore store(path);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(store.flush());  // creates the folders
    // Nothing was set, yet the flush writes the header line alone, so the next start finds a
    // valid, empty file.
    EXPECT_EQ(readFile(path), "pomaria-settings 1\n");
    EXPECT_EQ(SettingsStore(path).size(), 0u);
}

// One bad line is enough to reject the whole file, even when its header is right. The content is
// then moved to a second name and not deleted, so it can still be recovered by hand.
TEST(SettingsStore, AnUnreadableFileIsKeptAsideReportedAndTheStoreStartsEmpty) {
    struct Case {
        const char* what;
        std::string content;
    };
    // Each row breaks a single rule of the format. The junk row gives its length of 10 because the
    // content ends in two zero bytes, and 2147483648 is one more than the largest 32-bit integer.
    const Case cases[] = {
        {"empty file", ""},
        {"no header", "coins\ti\t5\n"},
        {"other header", "pomaria-settings 2\ncoins\ti\t5\n"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"missing type", "pomaria-settings 1\ncoins\t5\n"},
        {"extra tab", "pomaria-settings 1\ncoins\ti\t5\t6\n"},
        {"long type", "pomaria-settings 1\ncoins\tint\t5\n"},
        {"unknown type", "pomaria-settings 1\ncoins\tf\t5.0\n"},
        {"bad integer", "pomaria-settings 1\ncoins\ti\t5x\n"},
        {"integer out of range", "pomaria-settings 1\ncoins\ti\t2147483648\n"},
        {"bad boolean", "pomaria-settings 1\non\tb\tyes\n"},
        {"bad escape", "pomaria-settings 1\nk\ts\tbad \\q escape\n"},
        {"short hex escape", "pomaria-settings 1\nk\ts\t\\x4\n"},
        {"dangling backslash", "pomaria-settings 1\nk\ts\tend\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, since a file set aside by an earlier case would change
        // the name used for the next one.
        TempFolder dir;
        std::string path = dir.file("settings.txt");
        writeFile(path, c.content);
        // The capture has to exist before the store, because the constructor is what reads the
        // file and reports the problem.
        LogCapture log;
        SettingsStore store(path);
        EXPECT_EQ(store.size(), 0u);
        EXPECT_EQ(readFile(path + ".unreadable"), c.content);
        // The file was moved and not copied, which leaves the path free for the next flush.
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.has("cannot be read"));
        EXPECT_TRUE(log.has(".unreadable"));
    }
}

TEST(SettingsStore, EarlierSetAsideFilesAreNeverOverwritten) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    // Opening the store is what moves the junk away, so every round finds the path free again. The
    // first file gets the plain suffix, and later ones add .1 and .2.
    for (int i = 0; i < 3; ++i) {
        writeFile(path, "junk " + std::to_string(i));
        SettingsStore store(path);
    }
    EXPECT_EQ(readFile(path + ".unreadable"), "junk 0");
    EXPECT_EQ(readFile(path + ".unreadable.1"), "junk 1");
    EXPECT_EQ(readFile(path + ".unreadable.2"), "junk 2");
}

TEST(SettingsStore, LenientButUnambiguousFilesAreRead) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    // A blank line, no final line break and a repeated key (the later one wins).
    writeFile(path, "pomaria-settings 1\n\na\ti\t1\nb\ts\ttab\\there\na\ti\t2");
    SettingsStore store(path);
    // The text has three entries but only two keys, as the second line for a replaces the first.
    // The file counts as readable, so it is not set aside.
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.getInt("a"), 2);
    EXPECT_EQ(store.getString("b"), "tab\there");
    EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));
}

// The temporary file holds 9 and the real file 10, so the value shows which one was read. Opening
// a store never takes over a leftover temporary file, since a flush that did not finish may have
// left it incomplete.
TEST(SettingsStore, ALeftoverTemporaryFileIsIgnoredAndRemoved) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    writeFile(path, "pomaria-settings 1\ncoins\ti\t10\n");
    writeFile(path + ".tmp", "pomaria-settings 1\ncoins\ti\t9");  // a torn flush
    SettingsStore store(path);
    EXPECT_EQ(store.getInt("coins"), 10);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SettingsStore, AFailedFlushReportsItAndLeavesTheOldFile) {
    TempFolder dir;
    // A regular file stands where the store needs a folder, so the folder cannot be created and
    // the flush must fail.
    writeFile(dir.file("blocker"), "a file where a folder should be");
    LogCapture log;
    SettingsStore store(dir.file("blocker/settings.txt"));
    store.setInt("coins", 5);
    EXPECT_FALSE(store.flush());
    // The store stays dirty after a failure, so the change is not mistaken for a saved one and a
    // later flush can try again.
    EXPECT_TRUE(store.dirty());
    EXPECT_TRUE(log.has("not saved"));

    // A folder in the way of the file itself: the rename fails, the temporary file goes.
    std::string path = dir.file("settings.txt");
    // The store is opened before the folder takes its path. Opened afterwards, it would meet a
    // read error and refuse every write, and the flush would not get as far as the rename that
    // this part is about.
    SettingsStore blocked(path);
    std::filesystem::create_directory(path);
    blocked.setInt("coins", 6);
    EXPECT_FALSE(blocked.flush());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SettingsStore, TheSharedStoreLivesInTheWritableFolder) {
    TempFolder dir;
    // The writable folder is shared by the whole process, so it is remembered here and put back at
    // the end. The checks in between are EXPECT and not ASSERT, so a failed one does not skip the
    // restoring.
    std::string saved = FileUtils::shared().writablePath();
    FileUtils::shared().setWritablePath(dir.path());
    // Drops a shared store that may already be open, so that the next call to shared() opens one
    // in the temporary folder.
    SettingsStore::closeShared();
    SettingsStore::shared().setString("data", "x");
    EXPECT_EQ(SettingsStore::shared().path(), dir.path() + "/settings.txt");
    EXPECT_TRUE(SettingsStore::shared().flush());
    SettingsStore::closeShared();
    // After closing, this call opens a new shared store, so the value must come from the file and
    // not from memory.
    EXPECT_EQ(SettingsStore::shared().getString("data"), "x");
    // Closed before the folder is restored, so no later user of the shared store gets the one tied
    // to this temporary folder.
    SettingsStore::closeShared();
    FileUtils::shared().setWritablePath(saved);
}

// ---- Flushes with nothing to write ----------------------------------------------------------

// Counts the atomic writes made while it lives.
class WriteCounter {
public:
    // Starts counting from zero and installs the hook. There is one hook and one count for the
    // process, so only one WriteCounter may exist at a time.
    WriteCounter() {
        writes = 0;
        FileUtils::setWriteStepHookForTesting(count);
    }
    // Removes the hook, so writes made by later tests are not counted.
    ~WriteCounter() { FileUtils::setWriteStepHookForTesting(nullptr); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;
    int made() const { return writes; }

private:
    // A write passes through several steps, and just the one before writing is counted, so one
    // complete write adds 1. The comparison adds 1 or 0.
    static void count(FileUtils::WriteStep step) {
        writes += step == FileUtils::WriteStep::BeforeWrite;
    }
    // Static because the hook is a static function without an object in which to keep the count.
    static inline int writes = 0;
};

// The inode and modification time of a file, which any write of it changes.
std::pair<ino_t, int64_t> identity(const std::string& path) {
    // A missing file gives the pair 0 and -1. Replacing a file by a rename normally shows in the
    // inode, and writing into it in place shows in the time, which is why both are compared. The
    // time is joined into nanoseconds: 2 seconds and 5 nanoseconds become 2000000005.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, -1};
    return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A store at path holding one value of each kind, written.
void writeSample(const std::string& path) {
    SettingsStore store(path);
    store.setString("data", "AAAA");
    store.setInt("coins", 5);
    store.setBool("on", true);
    // An ASSERT leaves only this helper, not the test that called it, so after a failure here the
    // caller still goes on.
    ASSERT_TRUE(store.flush());
}

// Setting a value to what it already is, or erasing a key that is absent, must not make the store
// dirty, and the flush that follows must not touch the disk.
TEST(SettingsStore, AFlushWithNothingChangedLeavesTheFileAlone) {
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> change;
    };
    const Case cases[] = {
        {"nothing set", [](SettingsStore&) {}},
        {"the same text", [](SettingsStore& s) { s.setString("data", "AAAA"); }},
        {"the same integer", [](SettingsStore& s) { s.setInt("coins", 5); }},
        {"the same boolean", [](SettingsStore& s) { s.setBool("on", true); }},
        {"an absent key erased", [](SettingsStore& s) { EXPECT_FALSE(s.erase("gems")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::string path = dir.file("settings.txt");
        writeSample(path);
        const std::string text = readFile(path);
        // Right after opening the file, and again right after a flush that wrote it.
        SettingsStore store(path);
        // The store is the same in both passes. The first compares against a file that it has only
        // read, the second against the state left by its own flush.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "as read" : "as written");
            // Taken before the change, so that any write during this pass would show as a new
            // identity even if the text came out equal.
            const auto before = identity(path);
            WriteCounter counter;
            c.change(store);
            EXPECT_FALSE(store.dirty());
            EXPECT_TRUE(store.flush());
            EXPECT_EQ(counter.made(), 0);
            EXPECT_EQ(identity(path), before);
            EXPECT_EQ(readFile(path), text);
            // The value goes from 5 to 6 and back, so the content ends as it began and the text
            // read earlier still fits the second pass, which then starts right after a flush.
            store.setInt("coins", 6);
            store.setInt("coins", 5);
            ASSERT_TRUE(store.flush());
        }
    }
}

// Each real change makes the store dirty and leads to exactly one write, after which the file
// equals the store's own serialized text.
TEST(SettingsStore, EveryChangeIsWritten) {
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> change;
        const char* line;  // what the file holds afterwards, or null when the key went
        // Used just for a row without a line, to check in a newly opened store that the key is
        // gone.
        const char* key;
    };
    // The kind is part of the value: replacing the integer 5 by the text "5" counts as a change
    // although both read the same as text. A new key holding 0 is also a change, as a stored zero
    // is not the same as a missing key.
    const Case cases[] = {
        {"another text", [](SettingsStore& s) { s.setString("data", "BBBB"); }, "data\ts\tBBBB",
         "data"},
        {"another integer", [](SettingsStore& s) { s.setInt("coins", 6); }, "coins\ti\t6", "coins"},
        {"another boolean", [](SettingsStore& s) { s.setBool("on", false); }, "on\tb\tfalse", "on"},
        {"the same number as a text", [](SettingsStore& s) { s.setString("coins", "5"); },
         "coins\ts\t5", "coins"},
        {"a new key", [](SettingsStore& s) { s.setInt("gems", 0); }, "gems\ti\t0", "gems"},
        {"a key erased", [](SettingsStore& s) { EXPECT_TRUE(s.erase("data")); }, nullptr, "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::string path = dir.file("settings.txt");
        writeSample(path);
        SettingsStore store(path);
        // Created after writeSample, so the flush that prepared the file is not part of the count.
        WriteCounter counter;
        c.change(store);
        EXPECT_TRUE(store.dirty());
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(counter.made(), 1);
        EXPECT_EQ(readFile(path), store.serialize());
        // The line is searched with a line break on each side, so "coins\ti\t6" cannot match a
        // longer number such as 60.
        if (c.line)
            EXPECT_NE(readFile(path).find(std::string("\n") + c.line + "\n"), std::string::npos);
        else
            EXPECT_FALSE(SettingsStore(path).contains(c.key));
    }
}

// The store is clean in all of these cases, so dirty() alone cannot decide whether a flush may be
// skipped. The flush also has to notice that the file is absent or no longer holds what the store
// would write.
TEST(SettingsStore, AFlushWritesWheneverTheFileMayHoldSomethingElse) {
    struct Case {
        const char* what;
        bool beforeOpening;  // the file is touched before the store opens it, or after
        std::function<void(const std::string& path)> touch;
    };
    // The leniently read file has the right value for coins but a blank line and no final line
    // break, so its bytes differ from what the store writes. Where the file changes after opening,
    // the store's memory wins: the 99 written by the other store is replaced by 5.
    const Case cases[] = {
        {"no file yet", true, [](const std::string& path) { std::filesystem::remove(path); }},
        {"a file read leniently", true,
         [](const std::string& path) { writeFile(path, "pomaria-settings 1\n\ncoins\ti\t5"); }},
        {"a file kept aside", true, [](const std::string& path) { writeFile(path, "junk"); }},
        {"the file removed", false, [](const std::string& path) { std::filesystem::remove(path); }},
        {"the file written by another store", false,
         [](const std::string& path) {
             SettingsStore other(path);
             other.setInt("coins", 99);
             ASSERT_TRUE(other.flush());
         }},
        {"the file edited in place", false,
         [](const std::string& path) { writeFile(path, "pomaria-settings 1\ncoins\ti\t77\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::string path = dir.file("settings.txt");
        writeSample(path);
        LogCapture log;
        if (c.beforeOpening) c.touch(path);
        SettingsStore store(path);
        if (!c.beforeOpening) c.touch(path);
        EXPECT_FALSE(store.dirty());
        // Starts after the file was touched, because in one case the touching is itself a flush by
        // another store and must not be counted.
        WriteCounter counter;
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(counter.made(), 1);
        EXPECT_EQ(readFile(path), store.serialize());
        EXPECT_TRUE(store.flush());  // now the file holds it
        // Still 1 in total, so the second flush recognised its own file and wrote nothing.
        EXPECT_EQ(counter.made(), 1);
    }
}

TEST(SettingsStore, AFailedFlushIsReportedAndTheNextOneWritesAgain) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    writeSample(path);
    // Opened while the file is still good, so the store may write. The obstacle has to come
    // afterwards, or this would be a read error with different rules.
    SettingsStore store(path);
    // A folder takes the file's place: the flush, with nothing changed, must fail loudly.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    LogCapture log;
    // Nothing was set since opening. A flush that only looked at the dirty flag would report
    // success here although the saved file is gone.
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(log.has("not saved"));
    std::filesystem::remove(path);
    WriteCounter counter;
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(counter.made(), 1);
    // The old file was deleted, so this 5 can only come from the values the store kept in memory
    // through the failed flush.
    EXPECT_EQ(SettingsStore(path).getInt("coins"), 5);
}

// ---- Errors of the system --------------------------------------------------------------------

// Runs f while this process cannot open one more file: every descriptor below the limit is
// taken, so open() fails with "too many open files".
void withNoFreeDescriptor(const std::function<void()>& f) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // The system hands out the lowest free descriptor number, so opening and closing a file tells
    // which number the next open would get.
    int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit low = old;
    // The limit is one above the highest number allowed. If 0 to 4 are taken, lowest is 5, and a
    // limit of 5 leaves no number to give out, while open descriptors keep working. Only the soft
    // limit is lowered, so it can be raised again afterwards.
    low.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Has to return normally, because the limit is put back by the statement after it and not by a
    // destructor.
    f();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
}

// A system error says nothing about the content, which may be perfectly good. The store therefore
// starts empty but neither moves the file aside nor writes over it, unlike with damaged content.
TEST(SettingsStore, ASystemErrorWhileReadingKeepsTheFileAndRefusesToWriteOverIt) {
    const std::string progress = "pomaria-settings 1\ncoins\ti\t1234\ndata\ts\tAAAA\n";
    struct Case {
        const char* what;
        // Receives the opening of the store as a callback, so each case can set up its error, open
        // the store while the error lasts and then take the error away.
        std::function<void(const std::string& path, const std::function<void()>& open)> run;
    };
    const Case cases[] = {
        {"too many open files",
         [](const std::string&, const std::function<void()>& open) { withNoFreeDescriptor(open); }},
        {"a folder where the file should be",
         [](const std::string& path, const std::function<void()>& open) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
             open();
             std::filesystem::remove(path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::string path = dir.file("settings.txt");
        writeFile(path, progress);
        LogCapture log;
        // Held by pointer because the store is created inside the callback but has to outlive it.
        std::unique_ptr<SettingsStore> store;
        c.run(path, [&] { store = std::make_unique<SettingsStore>(path); });
        if (!std::filesystem::exists(path)) writeFile(path, progress);  // the folder case
        // If the setup of a case fails, the callback never runs and there is no store, so the test
        // must stop before using it.
        ASSERT_TRUE(store);
        EXPECT_EQ(store->size(), 0u);
        // The refusal belongs to this store object and lasts after the error has passed, as the
        // file is in place again by now.
        EXPECT_FALSE(store->canWrite());
        EXPECT_TRUE(log.has("cannot be read now"));
        EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));

        // The game, having started from defaults, saves them: the store must refuse, with or
        // without a change.
        EXPECT_FALSE(store->flush());
        store->setInt("coins", 1000);
        EXPECT_FALSE(store->flush());
        EXPECT_TRUE(log.has("not saved"));
        // Neither the flush without a change nor the one after setting 1000 reached the disk, so
        // the saved 1234 is still there.
        EXPECT_EQ(readFile(path), progress);

        // Once the error has passed, opening the store again finds everything.
        SettingsStore again(path);
        EXPECT_TRUE(again.canWrite());
        EXPECT_EQ(again.getInt("coins"), 1234);
        EXPECT_EQ(again.getString("data"), "AAAA");
    }
}

TEST(SettingsStore, AFileTooLargeForAnyStoreIsKeptAside) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    {
        // The block closes the stream, so the header is on disk before the file is resized.
        std::ofstream out(path, std::ios::binary);
        out << "pomaria-settings 1\n";
    }
    // One byte over the reading limit is the smallest size that must be refused.
    std::filesystem::resize_file(path, FileUtils::kMaxReadBytes + 1);  // sparse: no disk used
    LogCapture log;
    SettingsStore store(path);
    EXPECT_EQ(store.size(), 0u);
    // Writing is allowed here, unlike after a system error, because the large file was moved to
    // another name and a flush cannot destroy it.
    EXPECT_TRUE(store.canWrite());
    EXPECT_TRUE(std::filesystem::exists(path + ".unreadable"));
    EXPECT_TRUE(log.has("larger than"));
}

// ---- Crash safety ---------------------------------------------------------------------------

constexpr int kCrashedAtStep = 42;  // the exit status of a writer stopped at its fault point
// The hook is told only the step it has reached, so the step to stop at is kept here. It is set in
// the child process, whose memory is separate, so the parent's copy does not change.
FileUtils::WriteStep crashStep;

// Ends the process at once without running destructors or exit handlers, so nothing gets a chance
// to finish or tidy up a write that was under way.
void crashAtStep(FileUtils::WriteStep step) {
    if (step == crashStep) ::_exit(kCrashedAtStep);
}

// For each step, a child process opens the store, changes it and is stopped in the middle of its
// flush. The parent then checks that the file is entirely the old or entirely the new one. The
// rename is the turning point: stopped before it, the old content stays, and after it the new
// content is in place.
TEST(SettingsStoreCrash, AWriterStoppedAtEachStepOfAFlushLeavesTheOldOrTheNewStoreWhole) {
    using Step = FileUtils::WriteStep;
    struct Case {
        const char* what;
        Step step;
        bool expectNew;
    };
    // The rows follow the order of the steps within one flush, and the new content is expected
    // just in the last one.
    const Case cases[] = {
        {"before the write", Step::BeforeWrite, false},
        {"after the write", Step::AfterWrite, false},
        {"after the sync", Step::AfterSync, false},
        {"before the rename", Step::BeforeRename, false},
        {"after the rename", Step::AfterRename, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        std::string path = dir.file("settings.txt");
        std::string oldText, newText;
        {
            SettingsStore store(path);
            store.setInt("generation", 1);
            // The two versions differ in length as well as in letters, 20000 against 30000, so a
            // shortened or mixed file cannot pass for either.
            store.setString("data", std::string(20000, 'o'));
            ASSERT_TRUE(store.flush());
            oldText = store.serialize();
            store.setInt("generation", 2);
            store.setString("data", std::string(30000, 'n'));
            // Serialized but not flushed, so the file still holds generation 1 when the child
            // starts. The text serves only as the expected result.
            newText = store.serialize();
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child repeats the change on a store of its own. It must leave through _exit on every
        // path, otherwise it would return into the test runner and run the remaining tests a
        // second time.
        if (child == 0) {
            crashStep = c.step;
            FileUtils::setWriteStepHookForTesting(crashAtStep);
            SettingsStore store(path);
            store.setInt("generation", 2);
            store.setString("data", std::string(30000, 'n'));
            store.flush();
            ::_exit(0);  // the fault point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // A status of 0 would mean that the flush finished without passing the chosen step, and
        // the checks below would then prove nothing about an interruption.
        ASSERT_EQ(WEXITSTATUS(status), kCrashedAtStep) << "the writer never reached the step";

        EXPECT_EQ(readFile(path), c.expectNew ? newText : oldText);
        // Opening the store is also what clears a leftover temporary file, so the check for that
        // file has to come after this line.
        SettingsStore reopened(path);
        EXPECT_EQ(reopened.getInt("generation"), c.expectNew ? 2 : 1);
        EXPECT_EQ(reopened.getString("data").size(), c.expectNew ? 30000u : 20000u);
        EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));  // a torn write is cleared away
        EXPECT_TRUE(reopened.canWrite());
    }
}

}  // namespace
}  // namespace trellis
