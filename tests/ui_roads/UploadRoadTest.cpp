// Link, Upload: the project's device files and bitmaps to the stand-in device.
#include "tests/ui_roads/RoadsTest.h"

#include "editor/files/ProjectFile.h"
#include "editor/transfer/FileList.h"
#include "editor/model/ProjectModel.h"
#include "platform/ComponentClient.h"
#include "transfer_control/component/LodrixIds.h"

#include <QAction>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace roadstest {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;

// Box compares text, buttons and icon together, so a check against one of these two constants
// fails if just the icon differs. The tests compare the whole list from Boxes(), which also rules
// out a second box.
const Box kAllUploaded{"All files were successfully uploaded", MsgButtons::OK, MsgIcon::Information};
const Box kConnectFail{"Connect Fail!", MsgButtons::OK, MsgIcon::Exclamation};

// The order matters as well as the names: the upload announces these five in this sequence, and
// the tests compare lists with it element by element. "stdmsg.qdt" stands third, so a device that
// refuses it has already taken the two before it.
const std::vector<std::string> kDeviceFiles = {"modbus.adr", "qdtvar.def", "stdmsg.qdt", "altmsg.qdt", "default.pls"};

class UploadRoadTest : public RoadsTest {
protected:
    // Runs Link, Upload with the connection dialog answered by the step.
    void RunUpload(ModalScript::Step step) {
        // The step is queued before the action is triggered, because the dialog opens inside
        // trigger() and holds it until the dialog ends. A step added after that call would come
        // too late to answer.
        ModalScript script;
        script.Then(std::move(step));
        // trigger() does nothing on a disabled action, which would leave the step unused. A failed
        // ASSERT in this helper leaves RunUpload but not the test that called it, so that test
        // still runs its own checks.
        ASSERT_TRUE(window->miLinkUpload->isEnabled());
        window->miLinkUpload->trigger();
        // The trigger has returned by now, so a step still left means that the connection dialog
        // did not come up.
        EXPECT_EQ(script.StepsLeft(), 0);
    }

    // A name is recorded when the upload is announced, whether or not the device then takes the
    // file: a refused "modbus.adr" is listed here although it is not stored.
    std::vector<std::string> Announced() const {
        std::vector<std::string> names;
        for (const standin::UploadRecord& upload : files->Uploads()) names.push_back(upload.announced);
        return names;
    }

    // The lines of the device's one connection after the login, in order.
    std::vector<std::string> CommandLines() const {
        std::vector<std::string> lines;
        // rfind with position 0 can match at the start only, so it is a prefix test: "xupload
        // logo.bmp" passes, and lines of the login are left out. The arrival order is kept.
        for (const standin::ReceivedLine& line : device->Snapshot().lines)
            if (line.text == "xdelall" || line.text == "xreboot" || line.text.rfind("xupload", 0) == 0)
                lines.push_back(line.text);
        return lines;
    }
};

TEST_F(UploadRoadTest, SavedProjectWithBitmapsArrivesByteForByteUnderItsNames) {
    SaveDemoProject();
    WriteBytes(ProjectFolder() + "/logo.bmp", BitmapBytes(1));
    // The upper-case ending checks that the bitmap pattern disregards case, and the name that it
    // reaches the device with its case unchanged. It is written after "logo.bmp" but sent before
    // it, so the order comes from the names and not from the time of writing.
    WriteBytes(ProjectFolder() + "/Arrow.BMP", BitmapBytes(2));
    WriteBytes(ProjectFolder() + "/notes.txt", "not for the device");
    files->Put("old.bmp", "left from before");

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
    std::vector<std::string> order = kDeviceFiles;
    order.push_back("Arrow.BMP");
    order.push_back("logo.bmp");
    EXPECT_EQ(Announced(), order);
    // The file service is compared with a sorted copy, since its names are not in upload order.
    // std::sort goes by byte value, so "Arrow.BMP" comes first, ahead of "altmsg.qdt", because
    // capitals precede small letters. "old.bmp" is not in the list, so it must be gone from the
    // device.
    std::vector<std::string> kept = order;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(files->Names(), kept) << "the device's other files were deleted first";
    for (const std::string& name : order) {
        const std::optional<std::string> local = ReadBytes(ProjectFolder() + "/" + name);
        // The local file has to be there before the comparison: two empty optionals are equal, so
        // a file missing on both sides could otherwise pass as a match.
        ASSERT_TRUE(local) << name;
        EXPECT_EQ(files->Get(name), local) << name;
    }
    std::vector<std::string> lines = {"xdelall"};
    for (const std::string& name : order) lines.push_back("xupload " + name);
    // The restart line is waited for before CommandLines() takes its snapshot. The device receives
    // on its own side of the connection, so the line need not be recorded yet when RunUpload
    // returns.
    ASSERT_TRUE(device->WaitForLine("xreboot", 5s));
    lines.push_back("xreboot");
    EXPECT_EQ(CommandLines(), lines);
    EXPECT_TRUE(device->WaitForClosed(1, 5s)) << "the road disconnects";
    EXPECT_FALSE(IsModified());
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(Root() + "/work"), std::vector<std::string>{}) << "no package is left behind";
}

TEST_F(UploadRoadTest, FolderWithoutBitmapsSendsTheFiveDeviceFilesThenRestarts) {
    SaveDemoProject();
    // The name contains ".bmp" but does not end with it, so it must not match the bitmap pattern.
    WriteBytes(ProjectFolder() + "/logo.bmp.txt", "not a bitmap");

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
    EXPECT_EQ(Announced(), kDeviceFiles);
    ASSERT_TRUE(device->WaitForLine("xreboot", 5s));
    std::vector<std::string> lines = {"xdelall"};
    for (const std::string& name : kDeviceFiles) lines.push_back("xupload " + name);
    lines.push_back("xreboot");
    EXPECT_EQ(CommandLines(), lines);
    EXPECT_TRUE(device->WaitForClosed(1, 5s)) << "the road disconnects";
}

TEST_F(UploadRoadTest, UnsavedChangesAreSavedFirstWithoutAsking) {
    SaveDemoProject();
    // The model is changed after the project was saved, so the new text is in memory while the
    // files on disk still hold the old one. The upload can send it only if it saves first.
    Model::StdMsgs[1] = "CLEAR\r\nTEXT Changed before upload";
    SetModified(true);

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    // The success box is the sole box, which shows that no question about saving was asked.
    EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
    EXPECT_FALSE(IsModified());
    const std::optional<std::string> sent = files->Get("stdmsg.qdt");
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->find("Changed before upload"), std::string::npos);
    // The device's copy must also equal the file on disk. That ties the sent text to the saved
    // file and not just to the model.
    EXPECT_EQ(sent, ReadBytes(ProjectFolder() + "/stdmsg.qdt"));
}

TEST_F(UploadRoadTest, OpenedProjectSendsItsDeviceFilesUnderLowerCaseNames) {
    SaveDemoProject();
    const std::string projectFile = ProjectFolder() + "/Demo.tpj";
    // Saving wrote these four in lower case. They are removed so that the loader's spelling, such
    // as "Modbus.adr", is what the upload finds. "default.pls" stays, as its name is the same in
    // both spellings.
    for (const char* name : {"modbus.adr", "qdtvar.def", "stdmsg.qdt", "altmsg.qdt"})
        ASSERT_EQ(std::remove((ProjectFolder() + "/" + name).c_str()), 0);
    // Opening splits the project file into the device files under the loader's names.
    ASSERT_TRUE(LoadProjectFile(projectFile));
    Model::ProjectDir = ProjectFolder();
    Model::ProjectName = "Demo";
    // With the project marked as changed, the upload would save first and write the lower-case
    // files again, and the search for names in another case would not be tested.
    SetModified(false);
    dialogs->messageBoxes.clear();
    ASSERT_TRUE(ReadBytes(ProjectFolder() + "/Modbus.adr")) << "the folder holds the loader's names";
    const std::vector<std::string> before = FolderEntries(ProjectFolder());

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
    EXPECT_EQ(Announced(), kDeviceFiles);
    // Device name on the left, the loader's name in the project folder on the right. Looking up
    // the bytes by the right-hand name and comparing them with the left-hand one shows that the
    // name changes on the way and the content does not.
    const std::map<std::string, std::string> local = {{"modbus.adr", "Modbus.adr"},
                                                      {"qdtvar.def", "qdtVar.def"},
                                                      {"stdmsg.qdt", "StdMsg.qdt"},
                                                      {"altmsg.qdt", "AltMsg.qdt"},
                                                      {"default.pls", "default.pls"}};
    for (const auto& [deviceName, localName] : local) {
        const std::optional<std::string> bytes = ReadBytes(ProjectFolder() + "/" + localName);
        ASSERT_TRUE(bytes) << localName;
        EXPECT_EQ(files->Get(deviceName), bytes) << deviceName;
    }
    // The listing was taken after loading and before the upload, so a file renamed, added or
    // removed in the project folder by the upload shows up here.
    EXPECT_EQ(FolderEntries(ProjectFolder()), before) << "the project folder is left as it was";
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{}) << "no copy is left behind";
}

TEST_F(UploadRoadTest, ThirdDeviceFileRefusedLeavesTheFirstTwoAndNamesItsPath) {
    SaveDemoProject();
    WriteBytes(ProjectFolder() + "/logo.bmp", BitmapBytes(3));
    standin::FileBehaviour refusing;
    // The refusal goes by name, so the first two files are accepted and the upload fails half-way,
    // after the delete.
    refusing.refusedUploads = {"stdmsg.qdt"};
    files->SetBehaviour(refusing);
    files->Put("old.qdt", "left from before");

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Unable to upload " + ProjectFolder() + "/stdmsg.qdt", MsgButtons::OK,
                                         MsgIcon::Exclamation}}));
    // "old.qdt" is gone because the delete comes before the first upload. The two accepted files
    // stay, as a failure at this point undoes nothing. The bitmap is missing too, since nothing is
    // sent after the refusal.
    EXPECT_EQ(files->Names(), (std::vector<std::string>{"modbus.adr", "qdtvar.def"}));
    EXPECT_TRUE(device->WaitForClosed(1, 5s)) << "the road disconnects";
    // This is checked after the wait for the close: a closed connection can bring no further line,
    // so a missing restart line is then final.
    EXPECT_FALSE(device->Snapshot().HasLine("xreboot"));
}

// What lies under a name that the upload needs.
enum class Planted {
    Missing,
    Fifo,
    Folder,
    LinkToDeviceNode,  // a link to a character device made in the test's folder (root only)
    DanglingLink,
    LinkToOwnFile,
    OtherUsersFile,  // a regular file that belongs to another user (root only)
    Bitmap,          // a bitmap, a regular file
};

// "name" is what is planted and "named" what the message must show. They differ for an entry in
// another case: "Modbus.adr" is planted, yet the message gives "modbus.adr", the name the upload
// looked for. A null "named" also moves the planting from the project folder to the working
// folder.
struct BeforeDeletingCase {
    const char* what;
    // An entry of the project folder, or "package.dat" in the current folder.
    const char* name;
    Planted planted;
    // The project folder's entry whose path the message names; nullptr: the package's.
    const char* named;
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter. Without
// it, the report would show the raw bytes of the struct.
void PrintTo(const BeforeDeletingCase& c, std::ostream* out) { *out << c.what; }

// A cause known before the device's files are deleted stops the upload there: the road
// disconnects, names the path, and the device keeps every file it had.
class UploadStoppedBeforeDeletingTest : public UploadRoadTest,
                                        public ::testing::WithParamInterface<BeforeDeletingCase> {
protected:
    // Links in the path are resolved, because the message's path for the package is compared as
    // text and a temporary folder may itself be reached through a link. canonical() throws if the
    // folder does not exist.
    std::string WorkFolder() const { return std::filesystem::canonical(Root() + "/work").string(); }

    // What is under the path, in a form that tells each kind of entry and its content apart.
    static std::string Describe(const std::string& path) {
        struct stat info {};
        // lstat looks at the link itself and not at its target, so a dangling link is told apart
        // from a missing entry.
        if (::lstat(path.c_str(), &info) != 0) return "missing";
        // The kinds are sorted out before anything is read. Opening a FIFO for reading waits for a
        // writer, so reaching ReadBytes with one would hang the test.
        if (S_ISFIFO(info.st_mode)) return "fifo";
        if (S_ISDIR(info.st_mode)) return "folder";
        if (S_ISCHR(info.st_mode)) return "character device";
        if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            return "link to " + std::filesystem::read_symlink(path, error).string();
        }
        // The owner is part of the text, so a file replaced by another user's file with equal
        // bytes still counts as changed. A planted file can read "file of 65534: another user's
        // file".
        return "file of " + std::to_string(info.st_uid) + ": " + ReadBytes(path).value_or("(unreadable)");
    }

    // Returns false (the case is skipped) when the entry cannot be made here.
    bool Plant(const std::string& path, Planted planted) {
        // This clears the file that the saved project put there, since mkfifo, mkdir and symlink
        // fail on a name that exists. The result is ignored because there may be nothing to
        // remove. For Missing, this is the whole job.
        std::remove(path.c_str());
        switch (planted) {
        case Planted::Missing:
            return true;
        case Planted::Fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case Planted::Folder:
            return ::mkdir(path.c_str(), 0700) == 0;
        case Planted::LinkToDeviceNode: {
            // The null device's numbers: a file that is read without end would be no safer.
            const std::string node = Root() + "/null-node";
            // A refusal leaves its cause in errno, which the test reads to tell a missing
            // permission from a real failure. The node lies directly in the test's root folder, so
            // listings of the project and working folders do not show it.
            if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return false;
            return ::symlink(node.c_str(), path.c_str()) == 0;
        }
        case Planted::DanglingLink:
            return ::symlink((Root() + "/nowhere").c_str(), path.c_str()) == 0;
        case Planted::LinkToOwnFile: {
            const std::string target = Root() + "/elsewhere.txt";
            WriteBytes(target, "not to be replaced");
            return ::symlink(target.c_str(), path.c_str()) == 0;
        }
        case Planted::OtherUsersFile:
            WriteBytes(path, "another user's file");
            // The content is written first and the owner changed afterwards, so the write is done
            // while the file still belongs to the test.
            return ::chown(path.c_str(), 65534, 65534) == 0;
        case Planted::Bitmap:
            WriteBytes(path, BitmapBytes(6));
            return true;
        }
        // The cases above cover the enumerators and return. This line serves a value outside them.
        return false;
    }
};

TEST_P(UploadStoppedBeforeDeletingTest, NamesThePathAndDeletesNothing) {
    const BeforeDeletingCase& c = GetParam();
    // These two kinds need rights that an ordinary user lacks, to make a device node and to give a
    // file away. The user is checked here, and again after planting by way of errno, because root
    // in a restricted environment can still be refused.
    const bool needsRoot = c.planted == Planted::LinkToDeviceNode || c.planted == Planted::OtherUsersFile;
    if (needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    SaveDemoProject();
    WriteBytes(ProjectFolder() + "/logo.bmp", BitmapBytes(5));
    // The names are compared as strings, since comparing the two pointers would say nothing about
    // their text. For "Modbus.adr" and "modbus.adr" the lower-case file is removed, or the upload
    // would find it and pass the planted one by. Where the names are equal, Plant removes the file
    // itself.
    if (c.named != nullptr && std::string(c.name) != c.named) {
        // Only the name in the other case is there.
        ASSERT_EQ(std::remove((ProjectFolder() + "/" + c.named).c_str()), 0);
    }
    const std::string planted = (c.named != nullptr ? ProjectFolder() : WorkFolder()) + "/" + c.name;
    if (!Plant(planted, c.planted)) {
        // errno still holds the cause from the call that failed in Plant, so it is looked at
        // before other calls can change it. Just a refused permission skips the case; other causes
        // fail the test.
        if (needsRoot && errno == EPERM) {
            GTEST_SKIP() << "not permitted here, even as root";
        }
        FAIL() << "cannot make " << planted << ": " << std::strerror(errno);
    }
    // Taken after planting and before the upload, to be compared with the state afterwards.
    const std::string before = Describe(planted);
    files->Put("old.qdt", "left from before");

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    const std::string named =
        c.named != nullptr ? ProjectFolder() + "/" + c.named : WorkFolder() + "/package.dat";
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Unable to upload " + named, MsgButtons::OK, MsgIcon::Exclamation}}));
    EXPECT_EQ(files->Names(), std::vector<std::string>{"old.qdt"}) << "nothing on the device is deleted";
    EXPECT_EQ(files->Uploads().size(), 0u);
    EXPECT_TRUE(device->WaitForClosed(1, 5s)) << "the road disconnects";
    EXPECT_FALSE(device->Snapshot().HasLine("xdelall"));
    EXPECT_EQ(Describe(planted), before) << "what is there is left as it is";
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{}) << "nothing is copied";
    // A cause in the project folder must leave no package behind. In the package cases the planted
    // entry lies under that very name, and the comparison above covers it.
    if (c.named != nullptr) {
        EXPECT_EQ(Describe(WorkFolder() + "/package.dat"), "missing");
    }
}

// In the Bitmap cases the entry is an ordinary, readable file, so its name alone is the cause. In
// "map\x1b.bmp" the hex escape ends at the dot, as a dot is no hex digit; a letter from a to f
// there would be drawn into it.
INSTANTIATE_TEST_SUITE_P(
    Causes, UploadStoppedBeforeDeletingTest,
    ::testing::Values(
        BeforeDeletingCase{"third device file missing", "stdmsg.qdt", Planted::Missing, "stdmsg.qdt"},
        BeforeDeletingCase{"device file a FIFO", "qdtvar.def", Planted::Fifo, "qdtvar.def"},
        BeforeDeletingCase{"device file a folder", "altmsg.qdt", Planted::Folder, "altmsg.qdt"},
        BeforeDeletingCase{"device file a link to a device node", "default.pls", Planted::LinkToDeviceNode,
                           "default.pls"},
        BeforeDeletingCase{"device file in another case a FIFO", "Modbus.adr", Planted::Fifo, "modbus.adr"},
        BeforeDeletingCase{"device file in another case a link to a device node", "Modbus.adr",
                           Planted::LinkToDeviceNode, "modbus.adr"},
        // Every bitmap is looked at before the delete, not only the first: "logo.bmp" is listed
        // before each of these.
        BeforeDeletingCase{"bitmap named with a TAB", "sun\tset.bmp", Planted::Bitmap, "sun\tset.bmp"},
        BeforeDeletingCase{"bitmap named with an ESC", "map\x1b.bmp", Planted::Bitmap, "map\x1b.bmp"},
        // The header line would end its name at the ";", and the device would refuse it.
        BeforeDeletingCase{"bitmap named with a ';'", "sun;set.bmp", Planted::Bitmap, "sun;set.bmp"},
        BeforeDeletingCase{"bitmap a FIFO", "movie.bmp", Planted::Fifo, "movie.bmp"},
        BeforeDeletingCase{"bitmap a link to a device node", "null.bmp", Planted::LinkToDeviceNode, "null.bmp"},
        BeforeDeletingCase{"package a folder", "package.dat", Planted::Folder, nullptr},
        BeforeDeletingCase{"package a FIFO", "package.dat", Planted::Fifo, nullptr},
        BeforeDeletingCase{"package a dangling link", "package.dat", Planted::DanglingLink, nullptr},
        BeforeDeletingCase{"package a link to a file", "package.dat", Planted::LinkToOwnFile, nullptr},
        BeforeDeletingCase{"package another user's file", "package.dat", Planted::OtherUsersFile, nullptr}));

// A project folder whose files open but whose listing fails (as a folder that can be entered
// but not read does for another user, or a listing that fails part-way): taken for a folder
// without bitmaps, it would cost the device its bitmaps and send none of the project's.
TEST_F(UploadRoadTest, FolderThatCannotBeListedStopsTheUploadBeforeTheDelete) {
    struct ListingFailure {
        const char* name;
        int afterEntries;
        int error;
    };
    // Both passes use the same device and window, so what the first leaves behind is allowed for:
    // the boxes are cleared, and closed connections are counted from closedBefore. In the second
    // pass the wait is therefore for the second close.
    for (const ListingFailure failure : {ListingFailure{"at its opening", 0, EACCES},
                                         ListingFailure{"after its first entry", 1, EIO}}) {
        SCOPED_TRACE(failure.name);
        dialogs->messageBoxes.clear();
        SaveDemoProject();
        WriteBytes(ProjectFolder() + "/logo.bmp", BitmapBytes(8));
        files->Put("old.bmp", "left from before");
        const int closedBefore = device->Snapshot().closed;

        {
            // The injected failure is global to FileList, so its removal is tied to a destructor.
            // It ends with this block, however the block is left, and the later listings, among
            // them the final upload's, run undisturbed.
            struct FailingListings {
                FailingListings(int afterEntries, int error) { FileList::FailListingsForTesting(afterEntries, error); }
                ~FailingListings() { FileList::FailListingsForTesting(-1); }
            } failing(failure.afterEntries, failure.error);
            RunUpload(ConnectWith("127.0.0.1", DevicePort()));
        }

        // The message names the folder and not a file, because the listing as a whole is what
        // failed.
        EXPECT_EQ(Boxes(), (std::vector<Box>{{"Unable to upload " + ProjectFolder(), MsgButtons::OK,
                                              MsgIcon::Exclamation}}));
        EXPECT_EQ(files->Names(), std::vector<std::string>{"old.bmp"}) << "nothing on the device is deleted";
        EXPECT_EQ(files->Uploads().size(), 0u);
        EXPECT_TRUE(device->WaitForClosed(closedBefore + 1, 5s)) << "the road disconnects";
        EXPECT_FALSE(device->Snapshot().HasLine("xdelall"));
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::string>{}) << "nothing is copied";
        EXPECT_EQ(FolderEntries(Root() + "/work"), std::vector<std::string>{}) << "no package is left";
    }

    // Listed to its end again, the same folder uploads.
    dialogs->messageBoxes.clear();
    // The same folder and device now succeed, which shows that the injected listing failure, and
    // nothing else in the setup, stopped the two uploads before.
    RunUpload(ConnectWith("127.0.0.1", DevicePort()));
    EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
    EXPECT_EQ(files->Get("logo.bmp"), ReadBytes(ProjectFolder() + "/logo.bmp"));
}

TEST_F(UploadRoadTest, StalePackageOfOurOwnIsReplacedByTheUpload) {
    SaveDemoProject();
    const std::string package = Root() + "/work/package.dat";
    // The old content looks like a package with a header of its own. If the upload sent it, or
    // appended to it, "left.bin" would turn up among the announced names.
    WriteBytes(package, "xupload left.bin\r\nfrom an upload that was cut short");
    files->Put("old.qdt", "left from before");

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
    EXPECT_EQ(Announced(), kDeviceFiles);
    EXPECT_EQ(files->Names().size(), kDeviceFiles.size()) << "the device's files were deleted first";
    EXPECT_FALSE(ReadBytes(package)) << "the upload replaced it and removed it";
    EXPECT_EQ(FolderEntries(Root() + "/work"), std::vector<std::string>{}) << "nor is the probe beside it left";
}

// A small file system mounted (as root) on the test's working folder, the upload's current
// folder, and unmounted again with the test.
class SmallFileSystem {
public:
    // Mounted read-only when writable is false; Usable() tells whether it could be mounted and
    // made the current folder.
    SmallFileSystem(const std::string& folder, std::size_t bytes, bool writable) : folder_(folder) {
        // For a size of 1048576 this gives "size=1048576,mode=0700", which limits the file system
        // to one mebibyte and its top folder to the owner.
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        mounted_ = ::mount("tarvo-test", folder.c_str(), "tmpfs", writable ? 0 : MS_RDONLY, options.c_str()) == 0;
        // The current folder is still the one the file system now covers.
        current_ = mounted_ && ::chdir(folder.c_str()) == 0;
    }
    // Unmounted however the test leaves the scope; detached, as it is the current folder.
    ~SmallFileSystem() {
        // A plain unmount fails while a process has its current folder inside. Detaching takes the
        // mount off the path at once and frees it when it is no longer in use, so the same folder
        // can be mounted on again in the next case.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    // Not copyable, as a second owner would unmount the folder a second time.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Usable() const { return current_; }

    // Fills the file system up to free bytes left, with a file that is not the upload's.
    bool FillLeaving(std::size_t free) {
        struct statvfs room {};
        if (::statvfs(folder_.c_str(), &room) != 0) return false;
        // The cast comes before the multiplication, so the product is formed in 64 bits. f_bavail
        // counts units of f_frsize, not of f_bsize.
        const std::uint64_t available = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
        // Returning here also keeps the length passed to posix_fallocate above zero, which that
        // call requires.
        if (available <= free) return true;
        const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // posix_fallocate reserves real blocks, where merely setting the file's length would leave
        // a hole and take no room. With 1048576 bytes available and 65536 to be left free, the
        // filler takes 983040. The call returns its error number directly, so 0 means success.
        const bool filled = ::posix_fallocate(fd, 0, static_cast<off_t>(available - free)) == 0;
        ::close(fd);
        return filled;
    }

private:
    std::string folder_;
    // Kept apart from current_ because the mount can succeed and the change of folder fail. The
    // test then cannot use it, but the destructor still has to unmount.
    bool mounted_ = false;
    bool current_ = false;
};

struct RoomCase {
    const char* what;
    bool writable;           // the file system may be written
    // Has no effect when writable is false, since nothing is filled then.
    std::size_t leftFree;    // the bytes left free once the project's files are in place
    std::size_t bitmapSize;  // a bitmap of this size in the project folder (0: none)
    bool stalePackage;       // a package of our own left by an earlier upload
    bool uploads;            // the upload goes through
};

// The upload's current folder on a small file system of its own: what its package needs is
// known before the delete, and where it is not there the device keeps every file.
TEST_F(UploadRoadTest, RoomForThePackageIsCheckedBeforeTheDelete) {
    // The sizes decide the outcome: 64 * 1024 is 65536 bytes, too few for a package with the
    // bitmap's 102400, while 256 * 1024 is 262144 and holds it. The stale package on a full file
    // system must stop the upload, so the room it takes up itself is not counted as free.
    const std::vector<RoomCase> cases = {
        {"read-only file system", false, 0, 0, false, false},
        {"full file system", true, 0, 0, false, false},
        {"room for the device files' packages, not for the bitmap's", true, 64 * 1024, 100 * 1024, false, false},
        {"stale package of our own on a full file system", true, 0, 0, true, false},
        {"room for the largest package", true, 256 * 1024, 100 * 1024, false, true},
        {"room beside a stale package of our own", true, 256 * 1024, 100 * 1024, true, true},
    };
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a file system needs root";
    }
    const std::string work = std::filesystem::canonical(Root() + "/work").string();
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.what);
        SaveDemoProject();
        // The project folder outlives a case, so the bitmap of the case before is removed. The
        // result is ignored, as there may be none.
        std::remove((ProjectFolder() + "/logo.bmp").c_str());
        if (c.bitmapSize > 0) WriteBytes(ProjectFolder() + "/logo.bmp", std::string(c.bitmapSize, 'B'));
        files->Clear();
        files->Put("old.qdt", "left from before");
        dialogs->messageBoxes.clear();
        // The device's record runs on through the cases, so lines and closes are measured against
        // this snapshot and not against zero.
        const standin::Activity before = device->Snapshot();
        {
            // Its scope is this inner block, so the file system is gone before the next case
            // mounts its own, and also when the skip below leaves the test.
            SmallFileSystem small(work, 1024 * 1024, c.writable);
            if (!small.Usable()) {
                GTEST_SKIP() << "a file system cannot be mounted here";
            }
            const std::string stale = "xupload left.bin\r\nfrom an upload that was cut short";
            // The stale package is written before the filling. On a full file system there would
            // be no room left for it, and the filler is sized by what is free after it.
            if (c.stalePackage) WriteBytes(work + "/package.dat", stale);
            if (c.writable) {
                ASSERT_TRUE(small.FillLeaving(c.leftFree));
            }

            RunUpload(ConnectWith("127.0.0.1", DevicePort()));

            const standin::Activity after = device->Snapshot();
            if (c.uploads) {
                EXPECT_EQ(Boxes(), std::vector<Box>{kAllUploaded});
                // Five device files and the bitmap make six. "old.qdt" is not among them, as the
                // delete has removed it.
                EXPECT_EQ(files->Names().size(), kDeviceFiles.size() + 1);
                EXPECT_EQ(files->Get("logo.bmp"), std::string(c.bitmapSize, 'B'));
            } else {
                EXPECT_EQ(Boxes(), (std::vector<Box>{{"Unable to upload " + work + "/package.dat", MsgButtons::OK,
                                                      MsgIcon::Exclamation}}));
                EXPECT_EQ(files->Names(), std::vector<std::string>{"old.qdt"}) << "nothing on the device is deleted";
                EXPECT_EQ(after.CountLines("xdelall"), before.CountLines("xdelall"));
                if (c.stalePackage) {
                    EXPECT_EQ(ReadBytes(work + "/package.dat"), stale) << "the stale package is left as it is";
                }
            }
            std::vector<std::string> left = FolderEntries(work);
            // The filler belongs to the test. A stale package may remain just where the upload was
            // stopped; after a successful upload it counts as left behind and fails the check
            // below.
            left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
            if (c.stalePackage && !c.uploads) left.erase(std::remove(left.begin(), left.end(), "package.dat"), left.end());
            EXPECT_EQ(left, std::vector<std::string>{}) << "no probe or package is left behind";
            EXPECT_TRUE(device->WaitForClosed(before.closed + 1, 5s)) << "the road disconnects";
        }
    }
}

TEST_F(UploadRoadTest, FileRefusedByTheDeviceStopsTheUploadWithItsPath) {
    SaveDemoProject();
    WriteBytes(ProjectFolder() + "/logo.bmp", BitmapBytes(4));
    standin::FileBehaviour refusing;
    // This reply is not tied to a file name, so the first file already meets it. The box gives the
    // path of that file and not the text of the reply.
    refusing.uploadReply = std::string("eNo room");
    files->SetBehaviour(refusing);

    RunUpload(ConnectWith("127.0.0.1", DevicePort()));

    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Unable to upload " + ProjectFolder() + "/modbus.adr", MsgButtons::OK,
                                          MsgIcon::Exclamation}}));
    // The upload stops at the first refusal and tries neither the other device files nor the
    // bitmap.
    EXPECT_EQ(Announced(), std::vector<std::string>{"modbus.adr"});
    EXPECT_TRUE(device->WaitForClosed(1, 5s)) << "the connection is closed";
    EXPECT_FALSE(device->Snapshot().HasLine("xreboot"));
}

TEST_F(UploadRoadTest, CancelledConnectionDialogDoesNothing) {
    SaveDemoProject();
    RunUpload(CancelWith());
    RunUpload([](QDialog* dialog) { dialog->close(); });  // the close box
    EXPECT_EQ(Boxes(), std::vector<Box>{});
    // The count covers both runs, so neither way of leaving the dialog may have opened a
    // connection.
    EXPECT_EQ(device->Snapshot().accepted, 0);
}

TEST_F(UploadRoadTest, AddressIsPassedToTheControlAsTyped) {
    SaveDemoProject();
    RunUpload(ConnectWith("  127.0.0.1 ", DevicePort()));
    platform::Variant address;
    // Read back from the control after the upload, with the blanks on both sides still in place:
    // neither the dialog nor the window trims the address.
    ASSERT_EQ(platform::GetProperty(window->Lodrix1.Get(), lodrix::dispid::IP, &address), platform::S_OK);
    EXPECT_EQ(address.TextValue(), "  127.0.0.1 ");
}

TEST_F(UploadRoadTest, WindowKeepsPortAndTimeoutAndTheInstallationPassword) {
    ASSERT_TRUE(window->Lodrix1);
    platform::Variant port, timeout;
    ASSERT_EQ(platform::GetProperty(window->Lodrix1.Get(), lodrix::dispid::Port, &port), platform::S_OK);
    ASSERT_EQ(platform::GetProperty(window->Lodrix1.Get(), lodrix::dispid::TransactionTimeout, &timeout),
              platform::S_OK);
    EXPECT_EQ(port.Int16Value(), 7000);
    EXPECT_EQ(timeout.Int32Value(), 10000);
    platform::Variant password;
    ASSERT_EQ(platform::GetProperty(window->Lodrix1.Get(), lodrix::dispid::Password, &password), platform::S_OK);
    // EXPECT_TRUE on the comparison is deliberate: EXPECT_EQ would print both values when it
    // fails, and with them the password.
    EXPECT_TRUE(password.TextValue() == kDevicePassword) << "the password file's password (not shown)";
}

// A socket bound on 127.0.0.1 that does not listen: a connect to its port is refused.
class RefusingPort {
public:
    // The address is zeroed, so bind is asked for port 0 and the system picks a free one, which
    // getsockname then reads back. The socket stays open for the life of the object, so another
    // program cannot take the port in the meantime and start listening on it.
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string Port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    // Remains 0 unless both bind and getsockname succeed.
    std::uint16_t port_ = 0;
};

struct ConnectFailureCase {
    const char* name;
    // Runs after the control is registered and the right password written, so it spoils one thing
    // in an otherwise working setup. It must precede CreateWindow, which creates the control from
    // the registry as it then stands.
    std::function<void()> prepare;  // before the window is created again
    bool refusingPort;              // connect to a port that refuses
    const char* port;               // else this port (nullptr: the device's)
    int loginsRefused;
};

TEST_F(UploadRoadTest, EveryFailedConnectShowsConnectFailAndUploadsNothing) {
    const std::vector<ConnectFailureCase> cases = {
        {"control not registered", [this] { std::remove(Registry().c_str()); }, false, nullptr, 0},
        {"nothing listening", [] {}, true, nullptr, 0},
        {"port above 65535", [] {}, false, "70000", 0},
        {"login refused", [this] { WritePasswordFile("not-the-device-password"); }, false, nullptr, 1},
    };
    for (const ConnectFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterControl();
        WritePasswordFile(kDevicePassword);
        c.prepare();
        CreateWindow();
        SaveDemoProject();
        // Made a std::string so that the text is compared and not the pointers. The control is
        // missing in the unregistered case alone; in the others the window has one and the connect
        // itself fails.
        EXPECT_EQ(static_cast<bool>(window->Lodrix1), c.name != std::string("control not registered"));
        const standin::Activity before = device->Snapshot();
        RefusingPort refusing;
        // refusingPort is looked at first, then the fixed port, and the device's own port is used
        // if neither is given. "70000" thus goes through the dialog as typed, although no port can
        // have that number.
        RunUpload(ConnectWith("127.0.0.1", c.refusingPort ? refusing.Port() : c.port ? c.port : DevicePort()));
        EXPECT_EQ(Boxes(), std::vector<Box>{kConnectFail});
        const standin::Activity after = device->Snapshot();
        // Logins are counted as differences, since the device is shared by the cases. The wrong
        // password raises the rejected count by 1, and the other cases do not get as far as a
        // login.
        EXPECT_EQ(after.loginRejected - before.loginRejected, c.loginsRefused);
        EXPECT_EQ(after.loggedIn, before.loggedIn);
        EXPECT_EQ(after.CountLines("xdelall"), 0);
        EXPECT_EQ(files->Uploads().size(), 0u);
    }
}

TEST_F(UploadRoadTest, ToolbarKeysStartTheRoads) {
    SaveDemoProject();
    // UPLOAD opens the connection dialog, DOWNLOAD first the new-project dialog.
    const std::vector<std::pair<int, const char*>> buttons = {{5, "frmConnection"}, {6, "frmNewProject"}};
    for (const auto& [number, dialogName] : buttons) {
        // Declared before the script because the step keeps a reference to it. If no dialog opens,
        // it stays empty and the comparison below fails.
        std::string seen;
        ModalScript script;
        script.Then([&seen](QDialog* dialog) {
            seen = dialog->objectName().toStdString();
            // The dialog must be ended here, or trigger() would not return. Cancelling also stops
            // the road at its first dialog, so no connection details are needed.
            CancelWith()(dialog);
        });
        QAction* button = window->ToolbarButton(number);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << number;
        button->trigger();
        EXPECT_EQ(seen, dialogName) << "button " << number;
    }
    EXPECT_EQ(Boxes(), std::vector<Box>{});
}

}  // namespace
}  // namespace roadstest
