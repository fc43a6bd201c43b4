// The command line of the conversion mode, read without running anything.

#include "batch/batch_options.h"

#include "batch/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchOptions, TheSwitchMustComeFirst) {
    EXPECT_TRUE(kiv::IsBatchCommand({"--convert", "a.mp4"}));
    EXPECT_FALSE(kiv::IsBatchCommand({"a.mp4", "--convert"}));
    EXPECT_FALSE(kiv::IsBatchCommand({"--CONVERT"}));
    EXPECT_FALSE(kiv::IsBatchCommand({}));
}

TEST(BatchOptions, ReadsEveryOptionAndRefusesBadOnes) {
    const struct {
        QStringList args;
        bool ok;
        int format, resolution;
        bool keepBitRate;
        int jobs;
        QStringList files;
    } cases[] = {
        {{"a.mp4"}, true, 0, 0, true, 0, {"a.mp4"}},
        {{"--format", "MOV", "--size", "phone", "--quality", "small", "a", "b"},
         true,
         5,
         5,
         false,
         0,
         {"a", "b"}},
        {{"--format=wmv", "--size=dvd", "--quality=auto", "--jobs=3", "a"},
         true,
         3,
         3,
         true,
         3,
         {"a"}},
        {{"--jobs", "1", "--", "--format", "-x.mp4"}, true, 0, 0, true, 1, {"--format", "-x.mp4"}},
        {{"-x.mp4", "--size", "1080"}, true, 0, 1, true, 0, {"-x.mp4"}},
        {{}, false, 0, 0, true, 0, {}},
        {{"--format", "webm", "a"}, false, 0, 0, true, 0, {}},
        {{"--size", "4k", "a"}, false, 0, 0, true, 0, {}},
        {{"--quality", "best", "a"}, false, 0, 0, true, 0, {}},
        {{"--jobs", "0", "a"}, false, 0, 0, true, 0, {}},
        {{"--jobs", "two", "a"}, false, 0, 0, true, 0, {}},
        {{"a", "--format"}, false, 0, 0, true, 0, {}},
        {{"--output", "", "a"}, false, 0, 0, true, 0, {}},
        {{"--json=1", "a"}, false, 0, 0, true, 0, {}},
        {{"--overwrite", "a"}, false, 0, 0, true, 0, {}},
        {{"--json"}, false, 0, 0, true, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString error;
        const auto options = kiv::ParseBatchArguments(c.args, &error);
        ASSERT_EQ(options.has_value(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(options->formatIndex, c.format);
        EXPECT_EQ(options->resolutionIndex, c.resolution);
        EXPECT_EQ(options->keepBitRate, c.keepBitRate);
        EXPECT_EQ(options->jobs, c.jobs);
        EXPECT_EQ(options->files, c.files);
    }
    const auto other = kiv::ParseBatchArguments({"--json", "--output", "o", "--help"}, nullptr);
    ASSERT_TRUE(other.has_value());  // "--help" needs no file
    EXPECT_TRUE(other->json);
    EXPECT_TRUE(other->help);
    EXPECT_EQ(other->outputFolder, "o");
}

// The window's mode: the toolkit's single-dash options and files pass,
// "--" ends the options, another "--" option is refused.
TEST(WindowCommand, AnswersQuestionsAndRefusesUnknownOptions) {
    const struct {
        QStringList args;
        kiv::WindowCommand command;
        QString bad;
    } cases[] = {
        {{}, kiv::WindowCommand::Run, ""},
        {{"/v/a.mp4", "-style", "fusion"}, kiv::WindowCommand::Run, ""},
        {{"a.mp4", "--help"}, kiv::WindowCommand::Help, ""},
        {{"-h"}, kiv::WindowCommand::Help, ""},
        {{"--version", "--help"}, kiv::WindowCommand::Version, ""},
        {{"--", "--help"}, kiv::WindowCommand::Run, ""},
        {{"--jobs=2", "a.mp4"}, kiv::WindowCommand::BadOption, "--jobs=2"},
    };
    for (const auto& c : cases) {
        QString bad;
        EXPECT_EQ(kiv::ReadWindowCommand(c.args, &bad), c.command)
            << c.args.join(' ').toStdString();
        EXPECT_EQ(bad, c.bad) << c.args.join(' ').toStdString();
    }
}

}  // namespace
