// The bitmap list and the port rule of the roads, without a window.
#include "editor/transfer/DocTsfModule.h"
#include "editor/transfer/FileList.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(FileListTest, ListsMatchingEntriesButFoldersByNameWithoutRegardToCase) {
    QTemporaryDir folder(QDir::tempPath() + "/ui_roads-list-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString();
    for (const char* name : {"b.BMP", "a.bmp", "C.bmp", "c.bmp", "Ab.bmp", ".hidden.bmp", "x.txt", "bmp",
                             "picture.bmp.txt", "x.bmpx"})
        std::ofstream(path + "/" + name) << "x";
    // Folders are not listed, whatever their name; a FIFO and a dangling link are, so that an
    // upload does not pass over them unseen.
    ASSERT_TRUE(QDir(folder.path()).mkdir("d.bmp"));
    ASSERT_EQ(::symlink((path + "/d.bmp").c_str(), (path + "/dlink.bmp").c_str()), 0);
    ASSERT_EQ(::mkfifo((path + "/e.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((path + "/nowhere").c_str(), (path + "/f.bmp").c_str()), 0);

    FileList list("*.bmp");
    list.Path = path;
    EXPECT_TRUE(list.Refresh());
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{"a.bmp", "Ab.bmp", "b.BMP", "C.bmp", "c.bmp", "e.bmp", "f.bmp"}));
    ASSERT_EQ(list.ListCount(), 7);
    EXPECT_EQ(list.List(2), "b.BMP");

    // Refreshing lists the folder anew.
    std::remove((path + "/a.bmp").c_str());
    EXPECT_TRUE(list.Refresh());
    EXPECT_EQ(list.ListCount(), 6);
}

// A folder that cannot be listed to its end says so and lists nothing, not the part it read.
TEST(FileListTest, FolderThatCannotBeListedToItsEndFailsAndListsNothing) {
    QTemporaryDir folder(QDir::tempPath() + "/ui_roads-list-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString();
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) std::ofstream(path + "/" + name) << "x";
    FileList list("*.bmp");
    struct Case {
        const char* what;
        std::string path;
        int failAfterEntries;  // -1: nothing injected
    };
    for (const Case& c : {Case{"a folder that is not there", path + "/missing", -1},
                          Case{"a file, not a folder", path + "/a.bmp", -1},
                          Case{"a failure at the opening", path, 0},
                          Case{"a failure after the first entries", path, 2}}) {
        list.Path = path;
        ASSERT_TRUE(list.Refresh());
        ASSERT_EQ(list.ListCount(), 3);
        list.Path = c.path;
        FileList::FailListingsForTesting(c.failAfterEntries);
        errno = 0;
        EXPECT_FALSE(list.Refresh()) << c.what;
        EXPECT_NE(errno, 0) << c.what;
        FileList::FailListingsForTesting(-1);
        EXPECT_EQ(list.ListCount(), 0) << c.what;
    }
}

// Ports above 32767 wrap into the signed range: 32768 - 65536 = -32768, and 65535 becomes -1. From
// 65536 on there is no port, even for numbers too long for 64 bits. Leading zeros do no harm.
TEST(PortRuleTest, DigitsBecomeTheControlsSixteenBitPort) {
    const std::vector<std::pair<const char*, std::optional<std::int16_t>>> cases = {
        {"7000", 7000},       {"0007000", 7000},   {"0", 0},
        {"32767", 32767},     {"32768", -32768},   {"65535", -1},
        {"65536", std::nullopt}, {"99999999999999999999", std::nullopt}, {"", std::nullopt},
        {"70a", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(DocTsf::PortFromDigits(text), port) << "\"" << text << "\"";
}

}  // namespace
