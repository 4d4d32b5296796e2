// A soak of the settings store's crash safety, run by hand and never by ctest, since it kills
// writers at random wall-clock instants and runs for seconds: every killed flush must leave the
// old store or the new one, whole. The table of fault points in the services tests is the
// regression test; this looks for what the table might miss.
//
//     build/test/tests/soak/soak_settings_store [--gtest_repeat=N]
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/services/service_test_support.h"
#include "trellis/services/settings_store.h"

namespace trellis {
namespace {

using test::readFile;
using test::TempFolder;

// The store's content at one generation: large enough that a flush takes measurable time.
void fillGeneration(SettingsStore& store, int generation) {
    store.setInt("generation", generation);
    std::string payload(16 * 1024, 'a' + static_cast<char>(generation % 26));
    for (size_t i = 0; i < payload.size(); i += 97)
        payload[i] = static_cast<char>('0' + generation % 10);
    store.setString("data", payload);
    store.setBool("odd", generation % 2 != 0);
}

std::string textOfGeneration(const std::string& scratch, int generation) {
    SettingsStore store(scratch);
    fillGeneration(store, generation);
    return store.serialize();
}

TEST(SettingsStoreSoak, AWriterKilledAtRandomInstantsLeavesTheOldOrTheNewStore) {
    TempFolder dir;
    std::string path = dir.file("settings.txt");
    std::string scratch = dir.file("never-written.txt");
    {
        SettingsStore first(path);
        fillGeneration(first, 0);
        ASSERT_TRUE(first.flush());
    }

    // The kill delay walks toward the instant the rename happens: shorter after a kill that
    // came too late to catch the old file, longer after one that did.
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    {
        SettingsStore probe(path);
        fillGeneration(probe, 1);
        ASSERT_TRUE(probe.flush());
        fillGeneration(probe, 0);
        ASSERT_TRUE(probe.flush());
    }
    double windowUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    std::mt19937 rng(12345);

    int generation = 0;
    std::string oldText = textOfGeneration(scratch, generation);
    int sawOld = 0, sawNew = 0, sawTorn = 0, killedMidway = 0, rounds = 0;
    auto began = Clock::now();
    for (; rounds < 300; ++rounds) {
        if (Clock::now() - began > std::chrono::seconds(10) && rounds >= 50) break;
        int next = generation + 1;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            SettingsStore store(path);
            fillGeneration(store, next);
            char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(2);
            store.flush();
            ::_exit(0);
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        std::uniform_real_distribution<double> delay(0.0, windowUs);
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delay(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killedMidway;
        if (std::filesystem::exists(path + ".tmp")) ++sawTorn;

        std::string text = readFile(path);
        std::string newText = textOfGeneration(scratch, next);
        bool isOld = text == oldText;
        bool isNew = text == newText;
        ASSERT_TRUE(isOld || isNew) << "round " << rounds << ": the store holds " << text.size()
                                    << " bytes of neither generation";
        SettingsStore reopened(path);
        ASSERT_EQ(reopened.getInt("generation", -1), isNew ? next : generation);
        ASSERT_FALSE(std::filesystem::exists(path + ".unreadable"));
        if (isNew) {
            ++sawNew;
            generation = next;
            oldText = std::move(newText);
            windowUs *= 0.85;
        } else {
            ++sawOld;
            windowUs *= 1.15;
        }
    }
    std::printf(
        "%d rounds: %d kept the old store, %d had the new one, %d left a torn temporary "
        "file, %d writers were killed before finishing\n",
        rounds, sawOld, sawNew, sawTorn, killedMidway);
    // Both outcomes must have happened, or the kills never landed inside a flush.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

}  // namespace
}  // namespace trellis
