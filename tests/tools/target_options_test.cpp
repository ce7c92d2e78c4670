#include "tools/target/target_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::target {
namespace {

using namespace std::chrono_literals;

OptionsResult Parse(std::vector<std::string_view> args) { return ParseTargetOptions(args); }

TEST(TargetOptions, EveryOptionIsTakenIntoTheSettings) {
    const OptionsResult result = Parse({"--link",
                                        "/tmp/port",
                                        "--dump=/tmp/image.hex",
                                        "--baud",
                                        "19200",
                                        "--write-ms",
                                        "15",
                                        "--adapter-latency",
                                        "16",
                                        "--exit-after-end",
                                        "--log",
                                        "--silent",
                                        "--answer-search-after",
                                        "3",
                                        "--wrong-answer",
                                        "--first-byte-only",
                                        "--late-second-byte",
                                        "80",
                                        "--surplus",
                                        "4",
                                        "--fail-at-record",
                                        "5",
                                        "--vanish-at-record=6"});
    ASSERT_EQ(result.error, "");
    const TargetOptions& o = result.options;
    const FaultPlan& f = o.boot.faults;
    EXPECT_EQ(o.linkPath, "/tmp/port");
    EXPECT_EQ(o.dumpPath, "/tmp/image.hex");
    EXPECT_EQ(o.baud, 19200u);
    EXPECT_EQ(o.boot.writeLatency, 15ms);
    EXPECT_EQ(o.adapterLatency, 16ms);
    EXPECT_TRUE(o.exitAfterEnd);
    EXPECT_TRUE(o.log);
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.answerSearchAfter, 3u);
    EXPECT_TRUE(f.wrongAnswer);
    EXPECT_TRUE(f.firstByteOnly);
    EXPECT_EQ(f.lateSecondByte, 80ms);
    EXPECT_EQ(f.surplus, 4u);
    EXPECT_EQ(f.failAtRecord, 5u);
    EXPECT_EQ(f.vanishAtRecord, 6u);
    EXPECT_FALSE(result.help);
}

TEST(TargetOptions, DefaultsAreAFaultlessUnpacedTarget) {
    const OptionsResult result = Parse({});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.baud, 0u);
    EXPECT_EQ(result.options.boot.writeLatency, 0ms);
    EXPECT_EQ(result.options.adapterLatency, 0ms);
    EXPECT_EQ(result.options.boot.faults.failAtRecord, 0u);
    EXPECT_FALSE(result.options.exitAfterEnd);
}

class RefusedCommandLines : public ::testing::TestWithParam<std::vector<std::string_view>> {};

TEST_P(RefusedCommandLines, GiveAnError) { EXPECT_NE(Parse(GetParam()).error, ""); }

INSTANTIATE_TEST_SUITE_P(
    Target, RefusedCommandLines,
    ::testing::Values(std::vector<std::string_view>{"--bogus"}, std::vector<std::string_view>{"port"},
                      std::vector<std::string_view>{"--baud"}, std::vector<std::string_view>{"--baud", "0"},
                      std::vector<std::string_view>{"--baud", "96OO"}, std::vector<std::string_view>{"--baud", "-9600"},
                      std::vector<std::string_view>{"--surplus", "99999999999999999999"},
                      std::vector<std::string_view>{"--fail-at-record", "0"},
                      std::vector<std::string_view>{"--adapter-latency", "256"},
                      std::vector<std::string_view>{"--late-second-byte", ""},
                      std::vector<std::string_view>{"--silent=yes"}, std::vector<std::string_view>{"--link", ""},
                      std::vector<std::string_view>{"--chip", "16F999"}, std::vector<std::string_view>{"--chip", ""},
                      std::vector<std::string_view>{"--chip"}));

TEST(TargetOptions, ChipIsNamedInAnyCaseAndUnknownOnesAreListed) {
    const OptionsResult named = Parse({"--chip", "pic16f887"});
    ASSERT_EQ(named.error, "");
    ASSERT_NE(named.options.boot.chip, nullptr);
    EXPECT_EQ(named.options.boot.chip->name, "16F887");
    EXPECT_EQ(Parse({}).options.boot.chip, nullptr);
    const OptionsResult unknown = Parse({"--chip=16F84"});
    EXPECT_NE(unknown.error.find("16F877A"), std::string::npos) << unknown.error;
    EXPECT_NE(unknown.error.find("\"16F84\""), std::string::npos) << unknown.error;
}

TEST(TargetOptions, HelpNamesEveryOptionAndTheMissingModemLines) {
    const std::string help = TargetHelpText();
    for (const char* name :
         {"--link", "--dump", "--baud", "--write-ms", "--chip", "--adapter-latency", "--exit-after-end", "--log",
          "--silent", "--answer-search-after", "--wrong-answer", "--first-byte-only", "--late-second-byte", "--surplus",
          "--fail-at-record", "--vanish-at-record", "--help"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
    EXPECT_NE(help.find("DTR"), std::string::npos);
    EXPECT_NE(help.find("RTS"), std::string::npos);
    EXPECT_TRUE(Parse({"--help"}).help);
}

}  // namespace
}  // namespace korvane::target
