// The bot and replays as a person runs them, each run the real program in a child process
// with a data folder of its own: the same clock start plays the same games, a recorded run
// replays to the same save record and last frame, a replay cut in the middle of a move leaves
// a whole record, ten levels from a fresh data folder, and the refusals of bad options.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../script/json_value.h"
#include "support/child_program.h"
#include "support/scratch_folder.h"

namespace pomaria::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClockStart = "1767225600000000";
constexpr size_t kRecordBytes = 4328;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One run of the program in its own data folder; its standard error kept in a file there.
struct ProgramRun {
    // settings, when given, is the data folder's settings file before the run.
    explicit ProgramRun(std::vector<std::string> args, const std::string& settings = {})
        : scratch("bot-program") {
        fs::create_directories(data());
        if (!settings.empty()) std::ofstream(data() / "settings.txt", std::ios::binary) << settings;
        Child c{std::move(args), scratch.path(), {}, {}, 120, scratch.file("stderr.txt")};
        c.setEnv = {{"POMARIA_DATA_DIR", data().string()},
                    {"POMARIA_REPORT_URL", "http://127.0.0.1:9/report"}};
        outcome = run(c);
        lines = linesOf(outcome.output);
    }
    fs::path data() const { return scratch.path() / "data"; }
    std::string file(const char* name) const { return scratch.file(name); }
    std::string errors() const { return readAll(scratch.file("stderr.txt")); }
    std::string settings() const { return readAll(data() / "settings.txt"); }

    ScratchFolder scratch;
    Outcome outcome;
    std::vector<std::string> lines;
};

std::vector<std::string> botArgs(int levels, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless",  "--bot",         std::to_string(levels),
                                     "--no-render", "--clock-start", kClockStart};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The summary line without its real time, which no two runs share.
std::string withoutRealTime(const std::string& line) {
    const size_t at = line.find(",\"realSeconds\":");
    return at == std::string::npos ? line : line.substr(0, at);
}

JsonValue parsed(const std::string& line) {
    JsonValue v;
    EXPECT_TRUE(JsonReader::parse(line, v)) << line;
    return v;
}

// The save record in a settings file: the base64 text under "data", decoded.
std::string recordOf(const std::string& settings) {
    const size_t at = settings.find("\ndata\ts\t");
    if (at == std::string::npos) return {};
    const size_t from = at + 8;
    const std::string text = settings.substr(from, settings.find('\n', from) - from);
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char ch : text) {
        if (ch == '=') break;
        const size_t v = kAlphabet.find(ch);
        if (v == std::string::npos) return {};
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return bytes;
}

// settings with its record under "data" replaced by record.
std::string withRecord(const std::string& settings, const std::string& record) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < record.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(record[i]) << 16;
        if (i + 1 < record.size()) v |= static_cast<uint8_t>(record[i + 1]) << 8;
        if (i + 2 < record.size()) v |= static_cast<uint8_t>(record[i + 2]);
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += i + 1 < record.size() ? kAlphabet[v >> 6 & 63] : '=';
        text += i + 2 < record.size() ? kAlphabet[v & 63] : '=';
    }
    const size_t from = settings.find("\ndata\ts\t") + 8;
    return settings.substr(0, from) + text + settings.substr(settings.find('\n', from));
}

// The record's int32 fields the tests read and write, by byte offset.
constexpr size_t kGemsAt = 3396, kLivesAt = 4240;
int32_t fieldOf(const std::string& record, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, record.data() + at, sizeof v);
    return v;
}
void setField(std::string& record, size_t at, int32_t v) {
    std::memcpy(record.data() + at, &v, sizeof v);
}

// The recording's inputs, without its header and end line.
std::vector<std::string> inputLines(const std::string& recording) {
    std::vector<std::string> out;
    for (const std::string& line : linesOf(recording))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') out.push_back(line);
    return out;
}

TEST(BotProgram, TwoRunsWithOneClockStartPrintTheSameLines) {
    useMemoryForScratch();
    const ProgramRun a(botArgs(3)), b(botArgs(3));
    ASSERT_FALSE(a.outcome.timedOut);
    ASSERT_EQ(a.outcome.exitCode, 0) << a.outcome.output << a.errors();
    ASSERT_GE(a.lines.size(), 4u) << a.outcome.output;
    ASSERT_EQ(b.lines.size(), a.lines.size()) << b.outcome.output;
    // One line a game, the levels in order: a lost game is played again.
    int next = 1;
    for (size_t i = 0; i + 1 < a.lines.size(); ++i) {
        EXPECT_EQ(b.lines[i], a.lines[i]);
        const JsonValue game = parsed(a.lines[i]);
        EXPECT_EQ(game["level"].asInt(), next) << a.lines[i];
        EXPECT_GE(game["boardSize"].asInt(), 6);
        EXPECT_LE(game["boardSize"].asInt(), 9);
        EXPECT_GE(game["movesUsed"].asInt(), 1);
        for (const char* key : {"target", "specialsMade", "propsUsed", "simulatedSeconds"})
            EXPECT_EQ(game.members.count(key), 1u) << key << " in " << a.lines[i];
        if (!game["won"].boolean) continue;
        ++next;
        EXPECT_GE(game["stars"].asInt(), 1) << a.lines[i];
        const std::string goal = game["goal"].text;
        EXPECT_TRUE(goal == "score" || goal == "ice") << a.lines[i];
        if (goal == "score") {
            EXPECT_GE(game["score"].asInt(), game["target"].asInt()) << a.lines[i];
        }
    }
    EXPECT_EQ(next, 4);
    EXPECT_EQ(withoutRealTime(b.lines.back()), withoutRealTime(a.lines.back()));
    const JsonValue summary = parsed(a.lines.back());
    EXPECT_EQ(summary["passed"].asInt(), 3);
    // Level 2 of this clock start runs short of its goal: the bot buys a pack of three props
    // and taps them from the bar. What it says it used the record no longer holds.
    int propsUsed = 0;
    for (size_t i = 0; i + 1 < a.lines.size(); ++i)
        propsUsed += parsed(a.lines[i])["propsUsed"].asInt();
    EXPECT_EQ(summary["propsUsed"].asInt(), propsUsed);
    EXPECT_GE(propsUsed, 1);
    const std::string record = recordOf(a.settings());
    ASSERT_EQ(record.size(), kRecordBytes);
    int held = 0;
    for (size_t k = 1; k <= 3; ++k) held += fieldOf(record, kLivesAt + 4 * k);
    EXPECT_EQ((held + propsUsed) % 3, 0) << held << " held, " << propsUsed << " used";
    EXPECT_EQ(summary["livesBought"].asInt(), 0);
    EXPECT_TRUE(summary["stopped"].isNull());
    EXPECT_EQ(summary.members.count("realSeconds"), 1u);
    // Another clock start rolls other levels and boards: the lines tell them apart.
    std::vector<std::string> other = botArgs(3);
    other[5] = "1767312000000000";
    const ProgramRun c(other);
    ASSERT_EQ(c.outcome.exitCode, 0) << c.errors();
    EXPECT_NE(c.lines, a.lines);
}

TEST(BotProgram, ARecordedRunReplaysToTheSameRecordAndLastFrame) {
    useMemoryForScratch();
    const ProgramRun bot(botArgs(2, {"--record", "inputs.txt", "--shots", "shots"}));
    ASSERT_EQ(bot.outcome.exitCode, 0) << bot.errors();
    const std::string recording = readAll(bot.file("inputs.txt"));
    ASSERT_NE(recording.find("\nend "), std::string::npos) << recording;
    const ProgramRun replay({"--headless", "--replay", bot.file("inputs.txt"), "--no-render",
                             "--shots", "shots", "--record", "again.txt"});
    ASSERT_EQ(replay.outcome.exitCode, 0) << replay.errors();
    ASSERT_EQ(replay.lines.size(), 1u) << replay.outcome.output;
    const JsonValue said = parsed(replay.lines[0]);
    EXPECT_EQ(said["replayed"].asInt(), static_cast<int>(inputLines(recording).size()));
    EXPECT_FALSE(said["cut"].boolean);
    EXPECT_EQ(recordOf(replay.settings()).size(), kRecordBytes);
    EXPECT_EQ(replay.settings(), bot.settings()) << "the save record, byte for byte";
    const std::string frame = readAll(bot.file("shots/last-frame.png"));
    EXPECT_FALSE(frame.empty());
    EXPECT_EQ(readAll(replay.file("shots/last-frame.png")), frame) << "the last frame";
    EXPECT_EQ(readAll(replay.file("again.txt")), recording) << "the replay sends the same inputs";
}

TEST(BotProgram, AScriptedRunIsRecordedWithItsBackgroundAndForegroundAndReplaysAlike) {
    useMemoryForScratch();
    ScratchFolder files("bot-script");
    const std::string script = files.file("run.script");
    std::ofstream(script) << "settle\nwait 1\npress p1-03.png1\nsettle\nwait 3\nbackground\n"
                             "wait 2\nforeground\nback\nwait 1\nquit\n";
    const ProgramRun scripted(
        {"--headless", "--clock-start", kClockStart, "--script", script, "--record", "inputs.txt"});
    ASSERT_EQ(scripted.outcome.exitCode, 0) << scripted.outcome.output << scripted.errors();
    const std::string recording = readAll(scripted.file("inputs.txt"));
    const std::vector<std::string> inputs = inputLines(recording);
    ASSERT_EQ(inputs.size(), 5u) << recording;  // the press's down and up, then the three keys
    EXPECT_NE(recording.find("\nend "), std::string::npos) << "a whole recording: " << recording;
    EXPECT_NE(inputs[2].find(" background"), std::string::npos) << recording;
    EXPECT_NE(inputs[3].find(" foreground"), std::string::npos) << recording;
    EXPECT_NE(inputs[4].find(" back"), std::string::npos) << recording;
    const ProgramRun replay({"--headless", "--replay", scripted.file("inputs.txt"), "--no-render"});
    ASSERT_EQ(replay.outcome.exitCode, 0) << replay.errors();
    EXPECT_EQ(replay.settings(), scripted.settings());
}

TEST(BotProgram, AReplayCutInTheMiddleOfAMoveLeavesAWholeRecord) {
    useMemoryForScratch();
    const ProgramRun bot(botArgs(1, {"--record", "inputs.txt"}));
    ASSERT_EQ(bot.outcome.exitCode, 0) << bot.errors();
    // The last swipe on the board: a finger down, then its moves a frame apart.
    const std::vector<std::string> lines = linesOf(readAll(bot.file("inputs.txt")));
    size_t lastDown = 0;
    for (size_t i = 0; i + 8 < lines.size(); ++i)
        if (lines[i].find(" down ") != std::string::npos &&
            lines[i + 8].find(" move ") != std::string::npos)
            lastDown = i;
    ASSERT_GT(lastDown, 0u) << "no swipe in the recording";
    std::string cut;
    for (size_t i = 0; i <= lastDown + 8; ++i) cut += lines[i] + "\n";
    {
        std::ofstream out(bot.file("cut.txt"), std::ios::binary);
        out << cut;
    }
    const ProgramRun replay({"--headless", "--replay", bot.file("cut.txt"), "--no-render"});
    ASSERT_FALSE(replay.outcome.timedOut);
    ASSERT_EQ(replay.outcome.exitCode, 0) << replay.errors();
    ASSERT_EQ(replay.lines.size(), 1u) << replay.outcome.output;
    EXPECT_TRUE(parsed(replay.lines[0])["cut"].boolean);
    const std::string settings = replay.settings();
    EXPECT_EQ(settings.rfind("pomaria-settings 1\n", 0), 0u) << settings;
    EXPECT_EQ(recordOf(settings).size(), kRecordBytes) << "a whole record";
    for (const auto& entry : fs::directory_iterator(replay.data()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "no half-written file is left";
    // The cut run is a run like any other: once more, the same record.
    const ProgramRun again({"--headless", "--replay", bot.file("cut.txt"), "--no-render"});
    EXPECT_EQ(again.settings(), settings);
}

TEST(BotSoak, TenLevelsFromAFreshDataFolder) {
    useMemoryForScratch();
    const ProgramRun bot(botArgs(10));
    ASSERT_FALSE(bot.outcome.timedOut);
    ASSERT_EQ(bot.outcome.exitCode, 0) << bot.outcome.output << bot.errors();
    const JsonValue summary = parsed(bot.lines.back());
    EXPECT_EQ(summary["passed"].asInt(), 10);
    int next = 1;
    for (size_t i = 0; i + 1 < bot.lines.size(); ++i) {
        const JsonValue game = parsed(bot.lines[i]);
        EXPECT_EQ(game["level"].asInt(), next) << bot.lines[i];
        if (game["won"].boolean) ++next;
    }
    EXPECT_EQ(next, 11);
}

TEST(BotProgram, WithNoLivesLeftTheBotBuysThemWithGems) {
    useMemoryForScratch();
    const ProgramRun first(botArgs(1));
    ASSERT_EQ(first.outcome.exitCode, 0) << first.errors();
    std::string record = recordOf(first.settings());
    ASSERT_EQ(record.size(), kRecordBytes);
    setField(record, kLivesAt, 0);
    setField(record, kGemsAt, 105);
    const ProgramRun bot(botArgs(1, {"--from", "2"}), withRecord(first.settings(), record));
    ASSERT_FALSE(bot.outcome.timedOut);
    ASSERT_EQ(bot.outcome.exitCode, 0) << bot.outcome.output << bot.errors();
    const JsonValue summary = parsed(bot.lines.back());
    EXPECT_EQ(summary["livesBought"].asInt(), 6);
    // The six lives cost 100 gems: what is left is the 5 and the stars of the level passed,
    // less any game lost on the way, which costs a life.
    int stars = 0, lost = 0;
    for (size_t i = 0; i + 1 < bot.lines.size(); ++i) {
        const JsonValue game = parsed(bot.lines[i]);
        if (game["won"].boolean) {
            stars += game["stars"].asInt();
        } else {
            ++lost;
        }
    }
    const std::string after = recordOf(bot.settings());
    ASSERT_EQ(after.size(), kRecordBytes);
    EXPECT_EQ(fieldOf(after, kGemsAt), 5 + stars);
    EXPECT_EQ(fieldOf(after, kLivesAt), 6 - lost);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on standard error
};

class BotRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BotRefusal, SaysWhy) {
    useMemoryForScratch();
    const RefusalCase& c = GetParam();
    std::vector<std::string> args = c.args;
    ScratchFolder files("bot-refusal");  // where the file that is no recording lies
    for (std::string& a : args)
        if (a == "BAD") {
            a = files.file("bad.txt");
            std::ofstream(a) << "pomaria-settings 1\n";
        }
    const ProgramRun r(args);
    ASSERT_FALSE(r.outcome.timedOut);
    EXPECT_EQ(r.outcome.exitCode, c.exitCode) << r.errors();
    EXPECT_NE(r.errors().find(c.says), std::string::npos) << r.errors();
}

const RefusalCase kRefusals[] = {
    {"NoLevels", {"--headless", "--bot", "0"}, 2, "--bot wants a number of 1 to 105"},
    {"TooManyLevels", {"--headless", "--bot", "106"}, 2, "--bot wants a number of 1 to 105"},
    {"FromNowhere", {"--headless", "--bot", "1", "--from", "x"}, 2, "--from wants a number"},
    {"NotHeadless", {"--bot", "1"}, 2, "--bot and --replay run the game headless only"},
    {"BotAndReplay", {"--headless", "--bot", "1", "--replay", "f"}, 2, "one of them"},
    {"RecordAlone", {"--headless", "--record", "f"}, 2, "--record goes with"},
    {"NoRecordingFile", {"--headless", "--replay", "missing.txt"}, 1, "cannot read the recording"},
    {"NotARecording", {"--headless", "--replay", "BAD"}, 1, "no recording of inputs: line 1"},
    // A fresh data folder opens level 1 alone: the bot says so and stops.
    {"FromALockedLevel",
     {"--headless", "--bot", "1", "--from", "2", "--no-render"},
     1,
     "the map does not open level 2 (no button, or it is locked)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BotRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pomaria::testing
