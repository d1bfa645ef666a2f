#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace {

// A carriage return ends a line and takes a directly following line feed with it, while a lone
// line feed is ordinary text. So "a\r\r\nb" holds an empty line between a and b. A line end at the
// very end opens no further line.
TEST(SplitLines, CarriageReturnEndsALine) {
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::SplitLines(""), V{});
    EXPECT_EQ(platform::SplitLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(platform::SplitLines("a\rb"), (V{"a", "b"}));
    EXPECT_EQ(platform::SplitLines("a\nb\r\n"), (V{"a\nb"}));
    EXPECT_EQ(platform::SplitLines("a\r\n\r\n"), (V{"a", ""}));
    EXPECT_EQ(platform::SplitLines("a\r\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(platform::SplitLines("\r\n"), (V{""}));
    // The explicit lengths keep the NUL byte, at which a plain literal would be cut off.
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
    // These two bytes differ only in the bit that separates upper from lower case in ASCII, but
    // they are no ASCII letters and must not be folded.
    EXPECT_FALSE(platform::EqualsNoCase("\xc4", "\xe4"));
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvo-text-XXXXXX";
        folder_ = ::mkdtemp(pattern);
    }
    void TearDown() override {
        // Lifted here as well as set in the tests, so that a test that ends early cannot make the
        // writes of the next one fail.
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
    // The last line has no line end and spans several blocks; the source is at its end only once
    // that line has been handed out.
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
    // A line takes 12 bytes, so the ninth passes the limit of 100. The sink may hold text back, so
    // the exception may come from a later WriteLine or from Commit; the test accepts both.
    platform::SetWriteFailureAfterBytesForTesting(100);
    {
        // The inner scope ends the sink's life before the folder is checked for leftovers.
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

// Lines of many lengths around the read block's size, with every kind of line end, each
// read back whole.
TEST_F(FileLinesTest, LongLinesOfEveryLengthAroundTheBlockSizeReadWhole) {
    const std::size_t block = 65536;
    struct Case {
        std::size_t length;
        const char* end;
    };
    // The first line and its end fill block one exactly. The second starts at 65536 and has 65535
    // characters, so its carriage return is the last byte of block two and its line feed the first
    // of block three. The last line has no end at all.
    const std::vector<Case> cases = {
        {block - 2, "\r\n"}, {block - 1, "\r\n"}, {block, "\r\n"},   {block + 1, "\r"},
        {2 * block - 1, "\r"}, {2 * block, "\r\n"}, {3 * block + 7, "\r\n"}, {5 * block, "\r"},
        {1, "\r\n"},          {0, "\r\n"},         {4 * block + 3, ""},
    };
    std::string bytes;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Lone LFs inside a line are part of it.
        std::string line(cases[i].length, static_cast<char>('a' + i));
        // The first line feed is put at 1000, not 0: at the start of a line it would merge with a
        // preceding lone carriage return into one line end.
        for (std::size_t k = 1000; k < line.size(); k += 70000) line[k] = '\n';
        bytes += line + cases[i].end;
        expected.push_back(line);
    }
    const std::string path = folder_ + "/long";
    std::ofstream(path, std::ios::binary) << bytes;
    auto source = platform::FileLineSource::Open(path);
    ASSERT_TRUE(source);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::optional<std::string> line = source->ReadLine();
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->size(), expected[i].size()) << i;
        // Comparing inside EXPECT_TRUE keeps a failure from printing lines of several hundred
        // thousand characters.
        EXPECT_TRUE(*line == expected[i]) << i;
    }
    EXPECT_TRUE(source->AtEnd());
    EXPECT_EQ(source->ReadLine(), std::nullopt);
    // Splitting the same bytes in memory must agree with reading them in blocks.
    EXPECT_EQ(platform::SplitLines(bytes), expected);
}

// A long line whose CR ends one read block, with its LF (or the next line) at the start of
// the next block, or whose line end is missing: read as the same lines as from memory.
TEST_F(FileLinesTest, LongLineWhoseEndMeetsABlockBoundary) {
    const std::size_t block = 65536;
    struct Case {
        std::size_t length;  // of the first line, from the start of the file
        const char* end;
        const char* rest;
    };
    std::vector<Case> cases;
    for (std::size_t blocks : {1, 2, 3})
        for (std::size_t length : {blocks * block - 2, blocks * block - 1, blocks * block})
            for (const char* end : {"\r\n", "\r", "\r\r\n", ""})
                for (const char* rest : {"", "next\r\n", "\n\r\nlast"}) cases.push_back({length, end, rest});
    for (const Case& c : cases) {
        const std::string bytes = std::string(c.length, 'a') + c.end + c.rest;
        SCOPED_TRACE(::testing::Message() << c.length << " " << ::testing::PrintToString(std::string(c.end))
                                          << " " << ::testing::PrintToString(std::string(c.rest)));
        const std::string path = folder_ + "/edge";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        auto source = platform::FileLineSource::Open(path);
        ASSERT_TRUE(source);
        std::vector<std::string> lines;
        while (auto line = source->ReadLine()) lines.push_back(std::move(*line));
        EXPECT_TRUE(source->AtEnd());
        EXPECT_TRUE(lines == platform::SplitLines(bytes)) << lines.size() << " lines";
    }
}

// What a save through a name finds there: a regular file, a link, a chain of links, a
// relative link, a link to a file not yet there.
class AtomicReplaceTest : public TempFolder {
protected:
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    // The target is stored as given, so a relative one is resolved from the folder that holds the
    // link.
    void Link(const std::string& to, const std::string& name) const {
        ASSERT_EQ(::symlink(to.c_str(), PathOf(name).c_str()), 0) << name;
    }
    // Returns false only when the sink cannot be created; a failure while writing or committing
    // comes out as an exception.
    bool Save(const std::string& name, const std::string& line) const {
        auto sink = platform::AtomicFileSink::Create(PathOf(name));
        if (!sink) return false;
        sink->WriteLine(line);
        sink->Commit();
        return true;
    }
    bool IsLink(const std::string& name) const {
        // lstat looks at the link itself, whereas stat in Mode follows it to the target.
        struct stat st;
        return ::lstat(PathOf(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    std::string Bytes(const std::string& name) const {
        return platform::ReadWholeFile(PathOf(name)).value_or("<missing>");
    }
    mode_t Mode(const std::string& name) const {
        struct stat st;
        return ::stat(PathOf(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::size_t Entries() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) (void)entry, ++count;
        return count;
    }
};

TEST_F(AtomicReplaceTest, SaveThroughALinkReplacesTheFileItPointsTo) {
    ASSERT_EQ(::mkdir(PathOf("store").c_str(), 0700), 0);
    Write("store/project.tpj", "old\r\n");
    struct Case {
        const char* name;
        std::string linkTo;  // where the saved name points
    };
    // The order matters: chain.tpj points to absolute.tpj, which the first round creates. Each
    // round saves its own name as the text, so content from the round before cannot pass for new.
    const Case cases[] = {
        {"absolute.tpj", PathOf("store/project.tpj")},
        {"relative.tpj", "store/project.tpj"},
        {"chain.tpj", "absolute.tpj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link(c.linkTo, c.name);
        ASSERT_TRUE(Save(c.name, c.name));
        EXPECT_TRUE(IsLink(c.name)) << "the link stays";
        EXPECT_EQ(Bytes("store/project.tpj"), std::string(c.name) + "\r\n") << "the target is new";
        EXPECT_EQ(Bytes(c.name), std::string(c.name) + "\r\n");
    }
    // A link to a file that is not there yet creates that file.
    Link("store/later.def", "later.def");
    ASSERT_TRUE(Save("later.def", "x"));
    EXPECT_TRUE(IsLink("later.def"));
    EXPECT_EQ(Bytes("store/later.def"), "x\r\n");
    // Nothing is left beside the targets.
    EXPECT_EQ(Entries(), 5u);
    std::size_t stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("store"))) (void)entry, ++stored;
    EXPECT_EQ(stored, 2u);

    // A loop of links names no file: nothing is written.
    Link("loop-b", "loop-a");
    Link("loop-a", "loop-b");
    std::string error;
    EXPECT_FALSE(platform::AtomicFileSink::Create(PathOf("loop-a"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(IsLink("loop-a"));
}

// What a save must not replace, at the name itself or at the end of its links: a FIFO, a
// device node (made here, not under /dev), a socket, a folder.
struct NodeCase {
    const char* name;
    mode_t type;  // the S_IFMT bits
};

void PrintTo(const NodeCase& kind, std::ostream* out) { *out << kind.name; }

class NonRegularTargetTest : public AtomicReplaceTest, public ::testing::WithParamInterface<NodeCase> {
protected:
    // Makes the node at name; skips the test where the process may not make it.
    void MakeNode(const std::string& name) const {
        const std::string path = PathOf(name);
        switch (GetParam().type) {
        case S_IFIFO:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case S_IFCHR:
            // The numbers of /dev/zero.
            if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) GTEST_SKIP() << "mknod: " << errno;
            break;
        case S_IFSOCK: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            struct sockaddr_un address {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof address.sun_path);
            std::copy(path.begin(), path.end(), address.sun_path);
            const int bound = ::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
            ::close(fd);
            ASSERT_EQ(bound, 0);
            break;
        }
        case S_IFDIR:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        }
    }
    // The node is still there as it was made.
    void ExpectNode(const std::string& name) const {
        struct stat st;
        ASSERT_EQ(::lstat(PathOf(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & S_IFMT, GetParam().type) << name;
        if (GetParam().type == S_IFCHR) {
            EXPECT_EQ(st.st_rdev, makedev(1, 5)) << name;
        }
    }
    std::size_t EntriesOf(const std::string& name) const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf(name))) (void)entry, ++count;
        return count;
    }
};

TEST_P(NonRegularTargetTest, SaveIsRefusedAndTheNodeLeftAsItIs) {
    if (GetParam().type == S_IFCHR && ::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(::mkdir(PathOf("store").c_str(), 0700), 0);
    MakeNode("store/node");
    if (IsSkipped() || HasFatalFailure()) return;
    Link("store/node", "link");
    Link(PathOf("link"), "chain");
    for (const char* name : {"store/node", "link", "chain"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(platform::AtomicFileSink::Create(PathOf(name), &error));
        EXPECT_EQ(error, "Not a regular file");
        EXPECT_TRUE(name == std::string("store/node") || IsLink(name)) << "the link stays";
        ExpectNode("store/node");
    }
    // Nothing was created beside the names or the node.
    EXPECT_EQ(Entries(), 3u);
    EXPECT_EQ(EntriesOf("store"), 1u);

    // A node that comes to stand at the name while the file is written is left alone too.
    auto sink = platform::AtomicFileSink::Create(PathOf("store/later"));
    ASSERT_TRUE(sink);
    sink->WriteLine("new");
    MakeNode("store/later");
    EXPECT_THROW(sink->Commit(), std::runtime_error);
    sink.reset();
    ExpectNode("store/later");
    EXPECT_EQ(EntriesOf("store"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Nodes, NonRegularTargetTest,
                         ::testing::Values(NodeCase{"Fifo", S_IFIFO}, NodeCase{"Device", S_IFCHR},
                                           NodeCase{"Socket", S_IFSOCK}, NodeCase{"Folder", S_IFDIR}),
                         [](const ::testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

TEST_F(AtomicReplaceTest, ReplacementKeepsThePermissionBitsOfTheOldFile) {
    // 0660 has a group write bit that the common mask 022 would strip from a new file, so the old
    // bits have to be set explicitly. 0400 shows that a read-only file is replaced too, which
    // depends on the rights to the folder rather than to the file.
    for (mode_t mode : {0600, 0640, 0604, 0660, 0755, 0400}) {
        SCOPED_TRACE(mode);
        const std::string name = "m" + std::to_string(mode);
        Write(name, "old\r\n");
        ASSERT_EQ(::chmod(PathOf(name).c_str(), mode), 0);
        ASSERT_TRUE(Save(name, "new"));
        EXPECT_EQ(Bytes(name), "new\r\n");
        EXPECT_EQ(Mode(name), mode);
    }
    // Through a link the target's bits count and stay.
    Write("target", "old\r\n");
    ASSERT_EQ(::chmod(PathOf("target").c_str(), 0600), 0);
    Link("target", "link");
    ASSERT_TRUE(Save("link", "new"));
    EXPECT_EQ(Mode("target"), 0600u);
    // A new file gets the usual bits of a file the user creates.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(Save("fresh", "new"));
    EXPECT_EQ(Mode("fresh"), 0666 & ~mask);
}

TEST_F(AtomicReplaceTest, ReplacementKeepsTheGroupWhereTheProcessMayGiveIt) {
    // A group other than the process's own that the process may give a file.
    gid_t other = 0;
    bool found = false;
    // Root may give a file any group, so a number next to its own will do. Other users may only
    // give groups they belong to, so one that differs from the effective group is looked for in
    // their list.
    if (::geteuid() == 0) {
        other = ::getegid() + 1;
        found = true;
    } else {
        // A first call with size 0 returns the number of groups; a failure, -1, is turned into an
        // empty list.
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        if (!groups.empty() && ::getgroups(static_cast<int>(groups.size()), groups.data()) > 0)
            for (gid_t group : groups)
                if (group != ::getegid()) {
                    other = group;
                    found = true;
                    break;
                }
    }
    if (!found) GTEST_SKIP() << "the process may give a file no other group";
    Write("grouped", "old\r\n");
    // An owner of -1 leaves the owner unchanged.
    ASSERT_EQ(::chown(PathOf("grouped").c_str(), static_cast<uid_t>(-1), other), 0);
    ASSERT_EQ(::chmod(PathOf("grouped").c_str(), 0640), 0);
    ASSERT_TRUE(Save("grouped", "new"));
    struct stat st;
    ASSERT_EQ(::stat(PathOf("grouped").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, other);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
