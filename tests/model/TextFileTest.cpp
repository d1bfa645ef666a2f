#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

TEST(SplitLines, CarriageReturnEndsALine) {
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::SplitLines(""), V{});
    EXPECT_EQ(platform::SplitLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(platform::SplitLines("a\rb"), (V{"a", "b"}));
    EXPECT_EQ(platform::SplitLines("a\nb\r\n"), (V{"a\nb"}));
    EXPECT_EQ(platform::SplitLines("a\r\n\r\n"), (V{"a", ""}));
    EXPECT_EQ(platform::SplitLines("a\r\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(platform::SplitLines("\r\n"), (V{""}));
    EXPECT_EQ(platform::SplitLines(std::string("x\0y\xff\r\n", 6)), (V{std::string("x\0y\xff", 4)}));
}

TEST(TrimBlanks, RemovesSpacesOnly) {
    EXPECT_EQ(platform::TrimBlanks("  a b  "), "a b");
    EXPECT_EQ(platform::TrimBlanks("\ta\t"), "\ta\t");
    EXPECT_EQ(platform::TrimBlanks("   "), "");
}

TEST(EqualsNoCase, AsciiLettersOnly) {
    EXPECT_TRUE(platform::EqualsNoCase("[CONFIG]", "[config]"));
    EXPECT_FALSE(platform::EqualsNoCase("a", "ab"));
    EXPECT_FALSE(platform::EqualsNoCase("\xc4", "\xe4"));
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvo-text-XXXXXX";
        folder_ = ::mkdtemp(pattern);
    }
    void TearDown() override {
        platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
        std::string command = "rm -rf '" + folder_ + "'";
        (void)std::system(command.c_str());
    }
    std::string folder_;
};

using FileLinesTest = TempFolder;

TEST_F(FileLinesTest, ReadsLinesAcrossBlockBoundaries) {
    // A CR at the end of one read block and its LF at the start of the next.
    std::string first(65535, 'a');
    std::string bytes = first + "\r\nb\r\n" + std::string(200000, 'c');
    std::string path = folder_ + "/big";
    std::ofstream(path, std::ios::binary) << bytes;
    auto source = platform::FileLineSource::Open(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->ReadLine(), first);
    EXPECT_EQ(source->ReadLine(), "b");
    EXPECT_FALSE(source->AtEnd());
    EXPECT_EQ(source->ReadLine(), std::string(200000, 'c'));
    EXPECT_TRUE(source->AtEnd());
    EXPECT_EQ(source->ReadLine(), std::nullopt);
}

TEST_F(FileLinesTest, OnlyRegularFilesCanBeOpened) {
    EXPECT_FALSE(platform::FileLineSource::Open(folder_ + "/none"));
    EXPECT_FALSE(platform::FileLineSource::Open(folder_));
    // A pipe would block the open for ever, a device never end.
    const std::string pipe = folder_ + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(platform::FileLineSource::Open(pipe));
    EXPECT_FALSE(platform::ReadWholeFile(pipe));
    EXPECT_FALSE(platform::FileLineSource::Open("/dev/zero"));
    EXPECT_FALSE(platform::FileLength(folder_));
}

TEST_F(FileLinesTest, AtomicWriteEndsLinesWithCrLf) {
    std::string path = folder_ + "/out.txt";
    auto sink = platform::AtomicFileSink::Create(path);
    ASSERT_TRUE(sink);
    sink->WriteLine("one");
    sink->WriteLine("");
    sink->Commit();
    EXPECT_EQ(platform::ReadWholeFile(path), "one\r\n\r\n");
    EXPECT_EQ(platform::FileLength(path), 7);
}

TEST_F(FileLinesTest, FailedWriteLeavesThePreviousFile) {
    std::string path = folder_ + "/keep.txt";
    std::ofstream(path, std::ios::binary) << "old\r\n";
    platform::SetWriteFailureAfterBytesForTesting(100);
    {
        auto sink = platform::AtomicFileSink::Create(path);
        ASSERT_TRUE(sink);
        EXPECT_THROW(
            {
                for (int i = 0; i < 100000; ++i) sink->WriteLine("0123456789");
                sink->Commit();
            },
            std::runtime_error);
    }
    EXPECT_EQ(platform::ReadWholeFile(path), "old\r\n");
    // Nothing is left beside it.
    std::string command = "test $(ls -A '" + folder_ + "' | wc -l) -eq 1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(FileLinesTest, SinkInAMissingFolderCannotBeCreated) {
    std::string error;
    EXPECT_FALSE(platform::AtomicFileSink::Create(folder_ + "/no/such/file", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
