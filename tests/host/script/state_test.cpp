// The state object in process: message boxes since the previous state, texts quoted as JSON,
// and the play page's absence.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "headless/headless_driver.h"
#include "json_value.h"
#include "script/script_runner.h"
#include "script/script_state.h"
#include "trellis/services/message_box.h"

namespace pomaria::testing {
namespace {

// The answers a runner wrote into a temporary file, one line each.
std::vector<std::string> linesOf(std::FILE* f) {
    std::vector<std::string> lines;
    std::rewind(f);
    char buffer[1 << 16];
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(ScriptState, BoxesAreReportedOnceEachByTheNextState) {
    host::HeadlessDriver driver;
    trellis::headlessMessageBox().setEcho(false);
    trellis::showMessageBox("", "shown before the run");
    std::FILE* answers = std::tmpfile();
    ASSERT_NE(answers, nullptr);
    host::ScriptRunner runner(driver, answers, "");
    trellis::showMessageBox("", "not Props!");
    trellis::showMessageBox("标题", "line \"one\"\nline two");
    EXPECT_EQ(runner.runLine("state"), host::ScriptOutcome::Answered);
    EXPECT_EQ(runner.runLine("state"), host::ScriptOutcome::Answered);
    EXPECT_EQ(runner.runLine("# not a command"), host::ScriptOutcome::Skipped);
    EXPECT_EQ(runner.runLine("nonsense"), host::ScriptOutcome::Failed);
    EXPECT_EQ(runner.runLine("quit"), host::ScriptOutcome::Quit);
    auto lines = linesOf(answers);
    std::fclose(answers);
    ASSERT_EQ(lines.size(), 4u);
    JsonValue first, second;
    ASSERT_TRUE(JsonReader::parse(lines[0], first)) << lines[0];
    ASSERT_TRUE(JsonReader::parse(lines[1], second)) << lines[1];
    ASSERT_EQ(first["boxes"].size(), 2u);
    EXPECT_EQ(first["boxes"][0].text, "not Props!");
    EXPECT_EQ(first["boxes"][1].text, "line \"one\"\nline two");
    EXPECT_EQ(second["boxes"].size(), 0u);
    EXPECT_TRUE(first["running"].isNull()) << "no scene runs";
    EXPECT_TRUE(first["play"].isNull());
    EXPECT_EQ(lines[2], "error: unknown command nonsense");
    EXPECT_EQ(lines[3], "ok");
}

TEST(ScriptState, TextsAreQuotedAsJson) {
    EXPECT_EQ(host::json_quote("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
    EXPECT_EQ(host::json_quote("中文"), "\"中文\"");
}

}  // namespace
}  // namespace pomaria::testing
