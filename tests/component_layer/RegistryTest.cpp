#include "platform/Registry.h"

#include "tests/component_layer/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using platform::RegistryStore;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

// Binary mode keeps CR and LF bytes as they are, which the byte-for-byte comparisons need. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// An edit that would set key's default value, bounded in time; waitedOn is released should it
// block there.
struct BoundedEdit {
    bool ended = false;
    platform::HRESULT result = platform::S_OK;
    bool ran = false;  // the edit function was called
    std::string error;
};

BoundedEdit EditWithin(const std::string& key, const std::string& value, const std::string& waitedOn) {
    BoundedEdit edit;
    edit.ended = testsupport::EndsWithin(
        std::chrono::seconds(10),
        [&] {
            edit.result = platform::EditRegistry(
                [&](RegistryStore& store) {
                    edit.ran = true;
                    return store.SetValue(key, "", value);
                },
                &edit.error);
        },
        waitedOn);
    return edit;
}

// Nothing was written in the store's folder but the store and the writers' lock.
void ExpectOnlyTheStoreAndItsLock(const TempFolder& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
    }
}

const char kClassKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{CFC09E0B-C759-4E8F-B761-8589D1FF450D}";

// Two SetValue calls on one deep key give four sections, since each missing ancestor is created
// and written as a section of its own, parents first. The value with the empty name is the key's
// default value and is written as @ without quotes.
TEST(RegistryStore, WritesTheDocumentedTextForm) {
    RegistryStore store;
    ASSERT_TRUE(store.SetValue(std::string(kClassKey) + "\\InprocServer32", "", "/opt/lib/libx.so"));
    ASSERT_TRUE(store.SetValue(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel", "Apartment"));
    EXPECT_EQ(store.Serialize(),
              "TARVO REGISTRY 1\n"
              "\n[HKEY_CLASSES_ROOT]\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID]\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID\\{CFC09E0B-C759-4E8F-B761-8589D1FF450D}]\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID\\{CFC09E0B-C759-4E8F-B761-8589D1FF450D}\\InprocServer32]\n"
              "@=\"/opt/lib/libx.so\"\n"
              "\"ThreadingModel\"=\"Apartment\"\n");
}

TEST(RegistryStore, RoundTripKeepsKeysValuesAndAwkwardBytes) {
    TempFolder folder;
    ScopedEnv location("TARVO_REGISTRY", folder.File("registry"));
    // The NUL is appended as a single char because a string literal converted to std::string would
    // end at it. The last two bytes are not valid UTF-8, so the store has to carry values as raw
    // bytes.
    const std::string awkward = std::string("quote \" backslash \\ cr\r lf\n tab\t nul") + '\0' + " latin-1 \xE9\xFF end";
    ASSERT_EQ(platform::EditRegistry([&](RegistryStore& store) {
                  store.SetValue("HKEY_CLASSES_ROOT\\Lodrix.LodrixCtrl.1", "", "Tarvo File Transfer Control");
                  store.SetValue("HKEY_CLASSES_ROOT\\Lodrix.LodrixCtrl.1\\CLSID", "", "{X}");
                  // The same awkward text serves as value name and as data, so both go through
                  // escaping. The brackets in the key path check that a section header is not cut
                  // at the first closing bracket.
                  store.SetValue("HKEY_CLASSES_ROOT\\Odd \xE9 key [1]", awkward, awkward);
                  // An empty default value is still a value: it has to come back as an empty
                  // string, not as absent.
                  store.SetValue("HKEY_CLASSES_ROOT\\Odd \xE9 key [1]", "", "");
                  store.CreateKey(std::string(kClassKey) + "\\Control");
                  return true;
              }),
              platform::S_OK);

    RegistryStore read;
    ASSERT_EQ(platform::ReadRegistry(&read), platform::S_OK);
    EXPECT_EQ(read.GetValue("HKEY_CLASSES_ROOT\\Lodrix.LodrixCtrl.1", ""), "Tarvo File Transfer Control");
    EXPECT_EQ(read.GetValue("HKEY_CLASSES_ROOT\\Lodrix.LodrixCtrl.1\\CLSID", ""), "{X}");
    EXPECT_EQ(read.GetValue("HKEY_CLASSES_ROOT\\Odd \xE9 key [1]", awkward), awkward);
    EXPECT_EQ(read.GetValue("HKEY_CLASSES_ROOT\\Odd \xE9 key [1]", ""), "");
    EXPECT_TRUE(read.KeyExists(std::string(kClassKey) + "\\Control"));
    // Parsing the file and serializing it again must give the same bytes, so nothing is lost or
    // reordered on the way.
    EXPECT_EQ(read.Serialize(), ReadFile(folder.File("registry")));
    // one line per key and value: nothing in the file breaks a line
    EXPECT_EQ(ReadFile(folder.File("registry")).find('\r'), std::string::npos);
}

TEST(RegistryStore, NamesIgnoreCaseAndKeepTheirSpelling) {
    RegistryStore store;
    store.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "Apartment");
    EXPECT_EQ(store.GetValue("hkey_classes_root\\clsid\\{abc}\\INPROCSERVER32", "threadingmodel"), "Apartment");
    // Writing under another spelling updates the existing entry. The data becomes "Both", while
    // the value name and the key keep the spelling they were first stored with.
    store.SetValue("HKEY_CLASSES_ROOT\\clsid\\{abc}\\InprocServer32", "THREADINGMODEL", "Both");
    const auto values = store.Values("HKEY_CLASSES_ROOT\\CLSID\\{ABC}\\InprocServer32");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "ThreadingModel");
    EXPECT_EQ(values[0].second, "Both");
    EXPECT_EQ(store.SubKeys("HKEY_CLASSES_ROOT\\CLSID"), std::vector<std::string>{"{ABC}"});
}

// The subtree is the key itself plus paths that continue with a backslash after it. A bare prefix
// match on "R\A\B" would also take "R\A\B C" and "R\A\BB", and a scan that stops at the first path
// outside the subtree could miss the children sorted after "R\A\B C".
TEST(RegistryStore, DeleteTreeTakesTheKeyAndEverythingBelowItOnly) {
    RegistryStore store;
    store.SetValue("R\\A\\B", "", "1");
    store.SetValue("R\\A\\B\\C\\D", "", "2");
    store.SetValue("R\\A\\B C", "", "sibling");  // sorts between "R\A\B" and "R\A\B\C"
    store.SetValue("R\\A\\BB", "", "sibling");
    store.SetValue("R\\A\\B\\Z", "", "3");
    ASSERT_TRUE(store.DeleteTree("r\\a\\b"));
    EXPECT_FALSE(store.KeyExists("R\\A\\B"));
    EXPECT_FALSE(store.KeyExists("R\\A\\B\\C"));
    EXPECT_FALSE(store.KeyExists("R\\A\\B\\C\\D"));
    EXPECT_FALSE(store.KeyExists("R\\A\\B\\Z"));
    EXPECT_EQ(store.GetValue("R\\A\\B C", ""), "sibling");
    EXPECT_EQ(store.GetValue("R\\A\\BB", ""), "sibling");
    EXPECT_EQ(store.SubKeys("R\\A"), (std::vector<std::string>{"B C", "BB"}));
    // The key is already gone, so a second deletion reports false.
    EXPECT_FALSE(store.DeleteTree("R\\A\\B"));
}

TEST(RegistryStore, ValuesAndKeysCanBeRemoved) {
    RegistryStore store;
    store.SetValue("R\\K", "a", "1");
    store.SetValue("R\\K", "b", "2");
    EXPECT_TRUE(store.DeleteValue("R\\K", "A"));
    // The call above removed "a" through the spelling "A", so nothing is left to delete here.
    EXPECT_FALSE(store.DeleteValue("R\\K", "a"));
    // A missing value gives an empty optional, which differs from a stored empty string. A missing
    // key gives the same answer below.
    EXPECT_FALSE(store.GetValue("R\\K", "a").has_value());
    EXPECT_EQ(store.GetValue("R\\K", "b"), "2");
    EXPECT_FALSE(store.GetValue("R\\Missing", "").has_value());
}

class InvalidKeyPath : public ::testing::TestWithParam<std::string> {};

// SetValue and CreateKey must apply the same rule as IsValidKeyPath. The final check shows that a
// refused call leaves no partial path behind, such as the "A" of "A\\B" with its empty middle
// part.
TEST_P(InvalidKeyPath, IsRefused) {
    RegistryStore store;
    EXPECT_FALSE(RegistryStore::IsValidKeyPath(GetParam()));
    EXPECT_FALSE(store.SetValue(GetParam(), "", "x"));
    EXPECT_FALSE(store.CreateKey(GetParam()));
    EXPECT_TRUE(store.KeyPaths().empty());
}

// The paths cover empty parts at the start, middle and end, and control characters. The one with a
// NUL needs its explicit length of 3, or it would shrink to the valid path "A".
INSTANTIATE_TEST_SUITE_P(Paths, InvalidKeyPath,
                         ::testing::Values("", "\\A", "A\\", "A\\\\B", "A\nB", "A\rB", std::string("A\0B", 3),
                                           "A\x7F"));

// A store text that must not parse, with a fragment its error message has to contain. The fragment
// is often just the line number, which leaves the rest of the wording free to change.
struct BadStore {
    std::string text;
    std::string errorPart;
};

class RegistryParseError : public ::testing::TestWithParam<BadStore> {};

TEST_P(RegistryParseError, IsReportedWithItsLine) {
    std::string error;
    EXPECT_FALSE(RegistryStore::Parse(GetParam().text, &error).has_value());
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RegistryParseError,
    ::testing::Values(BadStore{"hello\n", "line 1: not a registry store"},
                      BadStore{"TARVO REGISTRY 2\n", "line 1"},
                      BadStore{"TARVO REGISTRY 1\n@=\"x\"\n", "line 2: value before the first key"},
                      BadStore{"TARVO REGISTRY 1\n[R\\K\n", "line 2"},
                      BadStore{"TARVO REGISTRY 1\n[R\\\\K]\n", "line 2: not a valid key path"},
                      BadStore{"TARVO REGISTRY 1\n[R]\n\"a\"=\"open\n", "line 3"},
                      BadStore{"TARVO REGISTRY 1\n[R]\n\"a\"=\"x\"y\n", "line 3"},
                      BadStore{"TARVO REGISTRY 1\n[R]\na=\"x\"\n", "line 3"},
                      BadStore{"TARVO REGISTRY 1\n[R]\n\"a\"\"x\"\n", "line 3"},
                      BadStore{"TARVO REGISTRY 1\n[R]\n@=\"\\q\"\n", "line 3"},
                      BadStore{"TARVO REGISTRY 1\n[R]\n@=\"\\x4\"\n", "line 3"}));

TEST(RegistryStore, ParseAcceptsCommentsBlankLinesAndCrLf) {
    // After C++ unescaping, the last line reads "n"="\x41\\\"". Its three escapes give A, a
    // backslash and a quote, and the final quote closes the value. That line also ends without a
    // line break, and a blank line and a comment stand before the header.
    const auto store = RegistryStore::Parse(
        "\r\n; written by hand\r\nTARVO REGISTRY 1\r\n\r\n[R\\K]\r\n; a note\r\n@=\"v\"\r\n\"n\"=\"\\x41\\\\\\\"\"");
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->GetValue("R\\K", ""), "v");
    EXPECT_EQ(store->GetValue("R\\K", "n"), "A\\\"");
    // Text with no content at all counts as an empty store, so the missing header is not an error
    // here.
    EXPECT_TRUE(RegistryStore::Parse("").has_value());
}

TEST(EditRegistry, CreatesTheStoreAndItsFolders) {
    TempFolder folder;
    const std::string path = folder.File("config/tarvo/registry");
    ScopedEnv location("TARVO_REGISTRY", path);
    // The callback returns SetValue's own result, so a refused value would also decline the write
    // and the S_OK check would fail.
    ASSERT_EQ(platform::EditRegistry([](RegistryStore& store) { return store.SetValue("R\\K", "", "v"); }),
              platform::S_OK);
    RegistryStore read;
    ASSERT_EQ(platform::ReadRegistry(&read), platform::S_OK);
    EXPECT_EQ(read.GetValue("R\\K", ""), "v");
}

// The store has to parse before the callback may run. Were a parse failure treated as an empty
// store, the write that follows would destroy a file TARVO_REGISTRY names by mistake.
TEST(EditRegistry, NeverReplacesAFileThatIsNotAStore) {
    TempFolder folder;
    const std::string path = folder.File("not-a-registry.txt");
    WriteFile(path, "precious data\n");
    ScopedEnv location("TARVO_REGISTRY", path);
    bool editRan = false;
    std::string error;
    EXPECT_EQ(platform::EditRegistry(
                  [&](RegistryStore&) {
                      editRan = true;
                      return true;
                  },
                  &error),
              platform::REGDB_E_READREGDB);
    EXPECT_FALSE(editRan);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), "precious data\n");
    RegistryStore read;
    EXPECT_EQ(platform::ReadRegistry(&read), platform::REGDB_E_READREGDB);
}

TEST(EditRegistry, ADeclinedEditWritesNothingAndAWriteKeepsTheFileMode) {
    TempFolder folder;
    const std::string path = folder.File("registry");
    ScopedEnv location("TARVO_REGISTRY", path);
    EXPECT_EQ(platform::EditRegistry([](RegistryStore& store) {
                  store.SetValue("R", "", "x");
                  return false;
              }),
              platform::S_FALSE);
    struct stat info {};
    // stat fails because the declined edit did not even create the file, although its callback had
    // changed the store in memory.
    EXPECT_NE(::stat(path.c_str(), &info), 0);

    ASSERT_EQ(platform::EditRegistry([](RegistryStore& store) { return store.SetValue("R", "", "1"); }),
              platform::S_OK);
    // The mode is set explicitly so that the result does not depend on the umask. A write that
    // puts a new file in place of the old one has to carry 0640 over to it.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(platform::EditRegistry([](RegistryStore& store) { return store.SetValue("R", "", "2"); }),
              platform::S_OK);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(EditRegistry, AnUnwritableLocationFails) {
    TempFolder folder;
    const std::string blocker = folder.File("file");
    WriteFile(blocker, "x");
    // A path below a plain file can be neither opened nor created, whoever runs the test. Removing
    // write permission from a folder would not stop root.
    ScopedEnv location("TARVO_REGISTRY", blocker + "/registry");  // below a plain file
    std::string error;
    EXPECT_EQ(platform::EditRegistry([](RegistryStore&) { return true; }, &error), platform::REGDB_E_WRITEREGDB);
    EXPECT_FALSE(error.empty());
}

// Writers on several threads (each with its own lock-file descriptor, as separate processes
// have) wait for one another: no change is lost.
TEST(EditRegistry, ConcurrentWritersLoseNoChange) {
    TempFolder folder;
    // Set before the threads start and kept until they are joined, since changing the environment
    // while other threads read it is a data race.
    ScopedEnv location("TARVO_REGISTRY", folder.File("registry"));
    constexpr int kThreads = 6;
    constexpr int kEdits = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([t] {
            for (int e = 0; e < kEdits; ++e) {
                // Each edit adds one value, v0 to v7, under the thread's own key. If two writers
                // loaded the same state, the later write would drop the other's value, and that
                // key would end with fewer than 8. An edit that fails shows up in the same count.
                platform::EditRegistry([&](RegistryStore& store) {
                    return store.SetValue("R\\T" + std::to_string(t), "v" + std::to_string(e), "x");
                });
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    RegistryStore read;
    ASSERT_EQ(platform::ReadRegistry(&read), platform::S_OK);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(read.Values("R\\T" + std::to_string(t)).size(), static_cast<std::size_t>(kEdits)) << t;
    }
}

// TARVO_REGISTRY names the store file itself and wins over the rest. The other two name folders,
// to which the store's relative path is added.
TEST(RegistryLocation, SettingThenConfigFolderThenHome) {
    {
        ScopedEnv setting("TARVO_REGISTRY", std::string("/somewhere/reg"));
        EXPECT_EQ(platform::RegistryLocation(), "/somewhere/reg");
    }
    ScopedEnv noSetting("TARVO_REGISTRY", std::nullopt);
    ScopedEnv home("HOME", std::string("/home/someone"));
    {
        ScopedEnv config("XDG_CONFIG_HOME", std::string("/cfg"));
        EXPECT_EQ(platform::RegistryLocation(), "/cfg/tarvo/registry");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", std::string("relative/cfg"));  // not absolute: ignored
        EXPECT_EQ(platform::RegistryLocation(), "/home/someone/.config/tarvo/registry");
    }
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::RegistryLocation(), "/home/someone/.config/tarvo/registry");
}

// A store location that holds no regular file: reading it never waits, it is an error that
// names the store, and an edit writes nothing.
struct NonRegularStore {
    const char* what;
    bool fifo;  // else a folder
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it, a failure would show the struct's raw bytes.
void PrintTo(const NonRegularStore& store, std::ostream* out) { *out << store.what; }

class NonRegularStoreTest : public ::testing::TestWithParam<NonRegularStore> {
protected:
    void SetUp() override {
        if (GetParam().fifo) ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    // The store is still what it was, and nothing was written beside it but the writers' lock.
    void ExpectUnchanged() {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(GetParam().fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true);
        ExpectOnlyTheStoreAndItsLock(folder);
        if (!GetParam().fifo) {
            EXPECT_TRUE(std::filesystem::is_empty(path));
        }
    }

    // The order matters: path is built from folder and location from path. Destruction runs
    // backwards, so the environment override goes before the folder.
    TempFolder folder;
    std::string path = folder.File("registry");
    ScopedEnv location{"TARVO_REGISTRY", path};
};

TEST_P(NonRegularStoreTest, ReadingFailsAtOnceAndAnEditChangesNothing) {
    platform::HRESULT read = platform::S_OK;
    std::string readError;
    ASSERT_TRUE(testsupport::EndsWithin(
        std::chrono::seconds(10),
        [&] {
            RegistryStore store;
            read = platform::ReadRegistry(&store, &readError);
        },
        path))
        << "the read waited on the " << GetParam().what;
    EXPECT_EQ(read, platform::REGDB_E_READREGDB);
    EXPECT_NE(readError.find(path + " is not a regular file"), std::string::npos) << readError;

    const BoundedEdit edit = EditWithin("R", "x", path);
    ASSERT_TRUE(edit.ended) << "the edit waited on the " << GetParam().what;
    EXPECT_EQ(edit.result, platform::REGDB_E_READREGDB);
    EXPECT_FALSE(edit.ran);
    EXPECT_NE(edit.error.find(path + " is not a regular file"), std::string::npos) << edit.error;
    ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Stores, NonRegularStoreTest,
                         ::testing::Values(NonRegularStore{"FIFO", true}, NonRegularStore{"folder", false}),
                         [](const ::testing::TestParamInfo<NonRegularStore>& info) {
                             // This becomes part of the test name, so each "what" text must be
                             // unique and hold only letters, digits or underscores.
                             return std::string(info.param.what);
                         });

// Something other than a regular file at the writers' lock name: the lock file is opened
// without following a link and without blocking, so an edit fails at once with the reason,
// creates or touches nothing where a link points, and leaves the store as it was.
enum class LockName { DanglingLink, LinkToAFile, Fifo, Folder, Device };

struct UnusableLock {
    const char* what;
    LockName kind;
    const char* reason;
};

void PrintTo(const UnusableLock& lock, std::ostream* out) { *out << lock.what; }

class UnusableLockTest : public ::testing::TestWithParam<UnusableLock> {
protected:
    void SetUp() override {
        if (GetParam().kind == LockName::Device && ::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
        ASSERT_EQ(platform::EditRegistry([](RegistryStore& store) { return store.SetValue("R\\K", "", "before"); }),
                  platform::S_OK);
        storeBytes = ReadFile(path);
        ASSERT_TRUE(std::filesystem::remove(lock));
        switch (GetParam().kind) {
        case LockName::DanglingLink:
            ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
            break;
        case LockName::LinkToAFile:
            WriteFile(target, "not a lock\n");
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
            break;
        case LockName::Fifo:
            ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
            break;
        case LockName::Folder:
            ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
            break;
        case LockName::Device:
            ASSERT_EQ(::mknod(lock.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // as /dev/null
            break;
        }
        ASSERT_EQ(::lstat(lock.c_str(), &lockBefore), 0);
    }

    TempFolder folder;
    TempFolder elsewhere;
    std::string path = folder.File("registry");
    std::string lock = path + ".lock";
    std::string target = elsewhere.File("target");
    ScopedEnv location{"TARVO_REGISTRY", path};
    std::string storeBytes;
    struct stat lockBefore {};
};

TEST_P(UnusableLockTest, EditFailsAtOnceWithTheReasonAndChangesNothing) {
    const BoundedEdit edit = EditWithin("R\\K", "after", lock);
    ASSERT_TRUE(edit.ended) << "the edit waited on the " << GetParam().what;
    EXPECT_EQ(edit.result, platform::REGDB_E_WRITEREGDB);
    EXPECT_FALSE(edit.ran);
    EXPECT_NE(edit.error.find(lock + GetParam().reason), std::string::npos) << edit.error;

    EXPECT_EQ(ReadFile(path), storeBytes);
    struct stat lockAfter {};
    ASSERT_EQ(::lstat(lock.c_str(), &lockAfter), 0);
    EXPECT_EQ(lockAfter.st_mode, lockBefore.st_mode);
    EXPECT_EQ(lockAfter.st_ino, lockBefore.st_ino);
    ExpectOnlyTheStoreAndItsLock(folder);
    if (GetParam().kind == LockName::DanglingLink) {
        struct stat info {};
        EXPECT_NE(::lstat(target.c_str(), &info), 0) << "the link's target was created";
    } else if (GetParam().kind == LockName::LinkToAFile) {
        EXPECT_EQ(ReadFile(target), "not a lock\n");
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    RegistryStore read;
    EXPECT_EQ(platform::ReadRegistry(&read), platform::S_OK) << "reading takes no lock";
    EXPECT_EQ(read.GetValue("R\\K", ""), "before");
}

INSTANTIATE_TEST_SUITE_P(
    LockNames, UnusableLockTest,
    ::testing::Values(UnusableLock{"DanglingLink", LockName::DanglingLink, " is a symbolic link"},
                      UnusableLock{"LinkToAFile", LockName::LinkToAFile, " is a symbolic link"},
                      UnusableLock{"FIFO", LockName::Fifo, " is not a regular file"},
                      UnusableLock{"Folder", LockName::Folder, " is not a regular file"},
                      UnusableLock{"Device", LockName::Device, " is not a regular file"}),
    [](const ::testing::TestParamInfo<UnusableLock>& info) { return std::string(info.param.what); });

TEST(EditRegistry, ANewLockFileIsTheOwnersOnly) {
    TempFolder folder;
    const std::string path = folder.File("registry");
    ScopedEnv location("TARVO_REGISTRY", path);
    ASSERT_EQ(platform::EditRegistry([](RegistryStore& store) { return store.SetValue("R", "", "x"); }),
              platform::S_OK);
    struct stat info {};
    ASSERT_EQ(::lstat((path + ".lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(ReadRegistry, AMissingStoreIsEmpty) {
    TempFolder folder;
    ScopedEnv location("TARVO_REGISTRY", folder.File("none"));
    RegistryStore read;
    // The stale value shows that a read replaces the previous content of the store and does not
    // merge into it.
    read.SetValue("R", "", "stale");
    ASSERT_EQ(platform::ReadRegistry(&read), platform::S_OK);
    EXPECT_TRUE(read.KeyPaths().empty());
}

}  // namespace
