// The control as the editor uses it: created by class identifier from a registry, driven
// only by dispatch identifier, against the stand-in device on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ComponentClient.h"
#include "platform/PropertyBag.h"
#include "platform/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/standin/StandinDevice.h"
#include "tests/standin/StandinFiles.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer_control/component/LodrixIds.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using componenttest::RegisteredControl;
using componenttest::TestPassword;
using componenttest::WritePasswordFile;
namespace dispid = lodrix::dispid;

// Upper limit for the waits on the device, not a delay: each wait names a condition, and this
// bound turns one that never comes true into a failed check.
constexpr std::chrono::milliseconds kBound = 10s;

// Reads one property through the dispatch interface. The check is EXPECT, not ASSERT, because
// gtest's fatal checks can't be used in a function that returns a value; after a failed read the
// caller still gets whatever is in value, and the printed identifier tells which property it was.
Variant Get(IDispatch* control, DispId id)
{
    Variant value;
    EXPECT_EQ(GetProperty(control, id, &value), S_OK) << id;
    return value;
}

// Two outcomes are kept apart here: S_OK says that the dispatch call was carried out, and the
// Int16 it returns says how the method fared. The tests expect 1 for success and -1 when there is
// no connection. Calls meant to be refused with an error code can't go through this helper, which
// reports anything but S_OK as a failure.
std::int16_t Call(IDispatch* control, DispId id, const std::vector<Variant>& arguments = {})
{
    Variant result;
    EXPECT_EQ(CallMethod(control, id, arguments, &result), S_OK) << id;
    EXPECT_EQ(result.Type(), VarType::Int16) << id;
    return result.Int16Value();
}

// Binary mode keeps line ends and other bytes as stored. A file that can't be opened yields an
// empty string rather than an error, so a comparison proves something only when the expected bytes
// are not empty.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fixture for tests that talk to a device. It starts the device but creates no control, because a
// control takes its default password when it is created: each test that logs in writes the
// password file first and only then calls DeviceControl.
class SurfaceTest : public RegisteredControl {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can take the device's
    // port as valid.
    void SetUp() override
    {
        RegisteredControl::SetUp();
        ASSERT_TRUE(device.Start());
    }
    // A control pointed at the device with a short time-out.
    ComPtr<IDispatch> DeviceControl(standin::Device& target)
    {
        // A failed creation is handed back as null, so that the caller's ASSERT_TRUE(control) ends
        // the test instead of a null pointer being used below.
        ComPtr<IDispatch> control = CreateControl();
        if (!control)
            return control;
        EXPECT_EQ(PutProperty(control.Get(), dispid::IP, Variant::Text("127.0.0.1")), S_OK);
        // The property holds a signed 16-bit number, and a value out of its range is refused with
        // DISP_E_OVERFLOW. The cast passes a high port by its bit pattern instead: port 40000 goes
        // in as -25536.
        EXPECT_EQ(PutProperty(control.Get(), dispid::Port, Variant::Int16(static_cast<std::int16_t>(target.Port()))),
                  S_OK);
        EXPECT_EQ(PutProperty(control.Get(), dispid::TransactionTimeout, Variant::Int32(10000)), S_OK);
        return control;
    }

    // The order of these two members matters: files is built with a reference to device, so device
    // has to be constructed first, and it is destroyed last.
    standin::Device device{TestPassword()};
    standin::FileService files{device};
};

// Other tests lean on these values: a refused Port change must leave 7000, Load fills a missing
// time-out with 10000, and InitNew brings back this address and port.
TEST_F(SurfaceTest, NewControlHasTheDefaults)
{
    ComPtr<IDispatch> control = CreateControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(Get(control.Get(), dispid::IP), Variant::Text("192.168.0.100"));
    EXPECT_EQ(Get(control.Get(), dispid::Port), Variant::Int16(7000));
    EXPECT_EQ(Get(control.Get(), dispid::TransactionTimeout), Variant::Int32(10000));
    EXPECT_EQ(Get(control.Get(), dispid::Password), Variant::Text("")) << "no password file: no password";
}

TEST_F(SurfaceTest, DefaultPasswordComesFromTheInstallationsFileAndLogsIn)
{
    // The file has to exist before DeviceControl creates the control. Mode 0600 is the accepted
    // case; the modes in kIgnoredPasswordFiles are the ones turned down.
    ASSERT_TRUE(WritePasswordFile(passwordFile, TestPassword(), 0600));
    ComPtr<IDispatch> control = DeviceControl(device);
    ASSERT_TRUE(control);
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both values on
    // failure, and with them the password.
    EXPECT_TRUE(Get(control.Get(), dispid::Password) == Variant::Text(TestPassword()));
    EXPECT_EQ(Call(control.Get(), dispid::Connect), 1);
    EXPECT_EQ(device.Snapshot().loggedIn, 1);
    EXPECT_EQ(Call(control.Get(), dispid::Disconnect), 1);
}

// A password file that the control must not use: it is ignored, the control is created at
// once with an empty password, and one line on standard error names the file, never the secret.
struct IgnoredPasswordFile {
    // Also used as the suffix of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there, with no spaces or dashes.
    const char* what;
    // Puts the unusable thing at the path and tells whether that worked. The test asserts the
    // answer, so a case that could not be set up fails instead of passing because no password file
    // was there at all.
    bool (*make)(const std::string& path);
    bool needsRoot = false;     // another user's file can only be made by root
    bool needsNonRoot = false;  // root reads whatever the mode says
};

// gtest finds this by the argument's type when it prints a parameter; without it a failure would
// show the struct's raw bytes.
void PrintTo(const IgnoredPasswordFile& file, std::ostream* out)
{
    *out << file.what;
}

// The mode is a template parameter so that each instance is a plain function whose address fits
// the make pointer; a lambda that captured the mode could not be converted to one.
template <unsigned mode>
bool WithMode(const std::string& path)
{
    return WritePasswordFile(path, TestPassword(), mode);
}

// Each row departs from a readable 0600 file of the user's own. For example, 0640 adds reading by
// the group, 0604 adds reading by others, and 0200 takes the owner's reading away. The file owned
// by another user keeps mode 0600, so nothing but its owner gives a reason to ignore it.
const IgnoredPasswordFile kIgnoredPasswordFiles[] = {
    {"GroupAndOthersMayRead", &WithMode<0644>},
    {"GroupMayRead", &WithMode<0640>},
    {"OthersMayRead", &WithMode<0604>},
    {"GroupMayWrite", &WithMode<0660>},
    {"OwnedByAnotherUser",
     [](const std::string& path) {
         // The file is written before it is given away. The row runs only as root, so the new
         // owner is sure to differ from the user running the test.
         return WritePasswordFile(path, TestPassword(), 0600) && ::chown(path.c_str(), 65534, 65534) == 0;
     },
     true},
    {"Fifo", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
    {"Folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }},
    {"LinkThatLoops", [](const std::string& path) { return ::symlink(path.c_str(), path.c_str()) == 0; }},
    {"WithoutReadPermission", &WithMode<0200>, false, true},
};

// Built on RegisteredControl and not on SurfaceTest, since these cases only create a control and
// read its password, and need no device.
class IgnoredPasswordFileTest : public RegisteredControl, public ::testing::WithParamInterface<IgnoredPasswordFile> {};

TEST_P(IgnoredPasswordFileTest, IsIgnoredWithAOneLineWarningThatHidesTheSecret)
{
    const IgnoredPasswordFile& file = GetParam();
    // The two skips exclude each other, so any one run leaves out one row: root skips
    // WithoutReadPermission, and other users skip OwnedByAnotherUser. Covering the whole table
    // takes a run as each.
    if (file.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    if (file.needsNonRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode";
    ASSERT_TRUE(file.make(passwordFile));

    // Both flags start as false, so a creation that never finishes fails the checks below as well
    // as the one on time.
    bool created = false;
    bool passwordEmpty = false;
    ::testing::internal::CaptureStderr();
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and
    // nobody does so here. The creation therefore runs under a time limit, so that a control that
    // waits shows up as a failure and not as a hung test program.
    const bool ended = testsupport::EndsWithin(
        std::chrono::seconds(10),
        [&] {
            // Created, used and released on this thread: its own.
            ComPtr<IDispatch> control = CreateControl();
            // The result is only recorded here and checked after the lambda has ended. The && on
            // the next line keeps Get from being called with a null control.
            created = static_cast<bool>(control);
            passwordEmpty = created && Get(control.Get(), dispid::Password) == Variant::Text("");
        },
        passwordFile);
    // Capturing starts before the control is created and ends after it has been released, so a
    // line printed at any point of its life is counted. Standard error belongs to the whole
    // process, so output from the other thread is caught too.
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended) << "the control's creation waited on the password file";
    EXPECT_TRUE(created);
    EXPECT_TRUE(passwordEmpty);
    EXPECT_NE(warning.find(passwordFile), std::string::npos);
    EXPECT_EQ(warning.find(TestPassword()), std::string::npos) << "the warning never shows the secret";
    // Counting line ends catches both a message spread over several lines and one that is printed
    // twice.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << "one line";
}

INSTANTIATE_TEST_SUITE_P(PasswordFiles, IgnoredPasswordFileTest, ::testing::ValuesIn(kIgnoredPasswordFiles),
                         [](const ::testing::TestParamInfo<IgnoredPasswordFile>& info) {
                             // Gives names such as
                             // PasswordFiles/IgnoredPasswordFileTest.IsIgnoredWithAOneLineWarningThatHidesTheSecret/Fifo,
                             // so that a failing row can be told, and run alone, without counting
                             // rows.
                             return std::string(info.param.what);
                         });

TEST_F(SurfaceTest, PortChangeTakesEffectAtTheNextConnect)
{
    // A second device with the same password, so that the port alone decides which of the two a
    // login reaches.
    standin::Device other{TestPassword()};
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(WritePasswordFile(passwordFile, TestPassword(), 0600));
    ComPtr<IDispatch> control = DeviceControl(device);
    ASSERT_TRUE(control);
    ASSERT_EQ(Call(control.Get(), dispid::Connect), 1);
    ASSERT_EQ(PutProperty(control.Get(), dispid::Port, Variant::Int16(static_cast<std::int16_t>(other.Port()))), S_OK);
    // SetTime serves as a probe: it sends one line over whatever connection is open, and the
    // device that records the line shows where that connection leads. The numbers are sent without
    // padding, so 9, 5, 7 arrives as 9:5:7.
    EXPECT_EQ(Call(control.Get(), dispid::SetTime, {Variant::Int16(9), Variant::Int16(5), Variant::Int16(7)}), 1);
    EXPECT_TRUE(device.Snapshot().HasLine("xtime 9:5:7")) << "the open connection is not touched";
    EXPECT_EQ(other.Snapshot().accepted, 0);
    // Connect with a connection open answers 1 without dialling, even though the port has changed;
    // the other device's count of accepted connections stays at 0.
    EXPECT_EQ(Call(control.Get(), dispid::Connect), 1) << "already connected";
    EXPECT_EQ(other.Snapshot().accepted, 0);

    EXPECT_EQ(Call(control.Get(), dispid::Disconnect), 1);
    ASSERT_EQ(Call(control.Get(), dispid::Connect), 1);
    EXPECT_EQ(other.Snapshot().loggedIn, 1);
    // Still the one connection from the first Connect, so the second one went to the new port and
    // nowhere else.
    EXPECT_EQ(device.Snapshot().accepted, 1);
    Call(control.Get(), dispid::Disconnect);
}

TEST_F(SurfaceTest, OneLineMethodsSendTheirLines)
{
    ASSERT_TRUE(WritePasswordFile(passwordFile, TestPassword(), 0600));
    ComPtr<IDispatch> control = DeviceControl(device);
    ASSERT_TRUE(control);
    ASSERT_EQ(Call(control.Get(), dispid::Connect), 1);
    // The checks below fix what becomes of out-of-range numbers. Hour 25, minute 61 and second 60
    // each go out as 0, giving 0:0:0, while an hour of -1 is sent as it is. Dates are not altered:
    // month 13 and day 40 arrive unchanged.
    EXPECT_EQ(Call(control.Get(), dispid::SetTime, {Variant::Int16(25), Variant::Int16(61), Variant::Int16(60)}), 1);
    EXPECT_EQ(Call(control.Get(), dispid::SetTime, {Variant::Int16(-1), Variant::Int16(5), Variant::Int16(7)}), 1);
    EXPECT_EQ(Call(control.Get(), dispid::SetDate, {Variant::Int16(2005), Variant::Int16(13), Variant::Int16(40)}),
              1);
    // Integers given as text or 32-bit values are converted to the declared 16-bit type.
    EXPECT_EQ(Call(control.Get(), dispid::SetDate, {Variant::Text("2005"), Variant::Int32(6), Variant::Int16(28)}),
              1);
    EXPECT_EQ(Call(control.Get(), dispid::DeleteFile, {Variant::Text("")}), 1);
    EXPECT_EQ(Call(control.Get(), dispid::Reboot), 1);
    // Reboot sends the last line of the test, and lines on one connection arrive in order. Once
    // the device has this one, the snapshot taken next holds the earlier ones too.
    ASSERT_TRUE(device.WaitForLine("xreboot", kBound));
    const standin::Activity activity = device.Snapshot();
    for (const char* line : {"xtime 0:0:0", "xtime -1:5:7", "xdate 2005/13/40", "xdate 2005/6/28", "xdelall"})
        EXPECT_TRUE(activity.HasLine(line)) << line;
    Call(control.Get(), dispid::Disconnect);
}

TEST_F(SurfaceTest, UploadsListsAndDownloadsByDispatchIdentifierOnly)
{
    ASSERT_TRUE(WritePasswordFile(passwordFile, TestPassword(), 0600));
    // Declared before current, so at the end of the test current is destroyed first, while the
    // folder still exists.
    testsupport::TempFolder work;
    transfertest::CurrentDirectory current(work.Path());  // the package goes here

    // The contents are chosen to show damage: 70000 bytes do not fit a 16-bit length, and the
    // address list has CR LF line ends and a repeated line, which would differ after any rewriting
    // or merging of lines.
    const std::vector<std::pair<std::string, std::string>> sent{
        {"stdmsg.qdt", std::string(5000, 'm')}, {"modbus.adr", "100\r\n300\r\n100\r\n"}, {"logo.bmp", std::string(70000, '\x7f')}};
    // Each stream is a temporary, closed at the end of its statement, so the bytes are on disk
    // before UploadFile reads them.
    for (const auto& [name, bytes] : sent)
        std::ofstream(folder.File(name), std::ios::binary) << bytes;

    ComPtr<IDispatch> control = DeviceControl(device);
    ASSERT_TRUE(control);
    // The first and last transfers of the test are made without a connection and answer -1. The 0
    // expected further down comes with the connection open, so callers can tell the two cases
    // apart.
    EXPECT_EQ(Call(control.Get(), dispid::UploadFile, {Variant::Text(folder.File("stdmsg.qdt"))}), -1)
        << "not connected";
    ASSERT_EQ(Call(control.Get(), dispid::Connect), 1);
    EXPECT_EQ(Call(control.Get(), dispid::DeleteFile, {Variant::Text("")}), 1);
    for (const auto& [name, bytes] : sent)
        EXPECT_EQ(Call(control.Get(), dispid::UploadFile, {Variant::Text(folder.File(name))}), 1) << name;
    EXPECT_EQ(Call(control.Get(), dispid::UploadFile, {Variant::Text("")}), 0);

    testsupport::TempFolder target;
    EXPECT_EQ(Call(control.Get(), dispid::DownloadFile, {Variant::Text(""), Variant::Text("")}), 0);
    EXPECT_EQ(Call(control.Get(), dispid::DownloadFile, {Variant::Text(""), Variant::Text(target.Path())}), 1);
    for (const auto& [name, bytes] : sent)
        EXPECT_EQ(ReadAll(target.File(name)), bytes) << name;
    // The package is a working file of the download, written to the current directory; it must be
    // gone once the files have been unpacked into the target folder.
    EXPECT_FALSE(std::filesystem::exists(work.File("package.dat")));
    EXPECT_EQ(Call(control.Get(), dispid::Disconnect), 1);
    EXPECT_EQ(Call(control.Get(), dispid::DownloadFile, {Variant::Text(""), Variant::Text(target.Path())}), -1);
}

TEST_F(SurfaceTest, CallsThatDoNotMatchTheInterfaceAreRefused)
{
    ComPtr<IDispatch> control = CreateControl();
    ASSERT_TRUE(control);
    Variant result;
    // The members are numbered 1 to 12, so 13 and 0 are the nearest numbers outside on either
    // side. The two calls after them use existing numbers with the wrong kind, a method read as a
    // property and the reverse, and get the same error.
    EXPECT_EQ(control->Invoke(13, InvokeKind::Method, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(0, InvokeKind::PropertyGet, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(dispid::Connect, InvokeKind::PropertyGet, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(dispid::IP, InvokeKind::Method, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(dispid::DownloadFile, InvokeKind::Method, {Variant::Text("")}, &result),
              DISP_E_BADPARAMCOUNT);
    // 70000 is above 32767, the largest Int16. It has to be refused, not cut down to its low 16
    // bits, which would quietly set port 4464.
    EXPECT_EQ(PutProperty(control.Get(), dispid::Port, Variant::Int32(70000)), DISP_E_OVERFLOW);
    EXPECT_EQ(PutProperty(control.Get(), dispid::Port, Variant::Text("seven")), DISP_E_TYPEMISMATCH);
    // Neither refused value has changed the property.
    EXPECT_EQ(Get(control.Get(), dispid::Port), Variant::Int16(7000));

    std::uint32_t count = 0;
    EXPECT_EQ(control->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    const TypeDesc* type = nullptr;
    ASSERT_EQ(control->GetTypeInfo(0, &type), S_OK);
    EXPECT_EQ(type->name, "_DLodrix");
    // Fatal, because the loop below indexes twelve members.
    ASSERT_EQ(type->members.size(), 12u);
    const char* names[] = {"IP",         "Port",       "TransactionTimeout", "Password", "Connect", "Disconnect",
                           "Reboot",     "DeleteFile", "DownloadFile",       "UploadFile", "SetTime", "SetDate"};
    // Clients call by number, so the position of a name in this list is part of the interface:
    // reordering or inserting members would make existing callers reach the wrong one.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(type->members[static_cast<std::size_t>(i)].dispid, i + 1);
        EXPECT_EQ(type->members[static_cast<std::size_t>(i)].name, names[i]);
    }
}

TEST_F(SurfaceTest, PropertiesPersistThroughTheContainersBag)
{
    ComPtr<IDispatch> control = CreateControl();
    ASSERT_TRUE(control);
    ComPtr<IPersistPropertyBag> persist = control.As<IPersistPropertyBag>();
    ASSERT_TRUE(persist);
    Guid classId;
    EXPECT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, lodrix::kClassId);
    // The modified flag is followed through a full cycle: clear on a new control, set by a changed
    // property, cleared again by Save, whose second argument asks for that. S_FALSE is a success
    // code that means no, so the result has to be compared and not tested for failure.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(PutProperty(control.Get(), dispid::IP, Variant::Text("10.0.0.5")), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK) << "a changed property marks the control modified";

    ComPtr<PropertyBag> bag = PropertyBag::Create();
    ASSERT_EQ(persist->Save(bag.Get(), true, true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    // Comparing the whole text fixes the names, types, values and order of the entries at once. In
    // _Version the major number sits in the upper 16 bits: 1.0 is 1 * 65536.
    EXPECT_EQ(bag->ToText(),
              "\"_Version\"=int32:65536\n\"IP\"=text:\"10.0.0.5\"\n\"Password\"=text:\"\"\n\"Port\"=int16:7000\n"
              "\"TransactionTimeout\"=int32:10000\n");

    // Another version's data, with an entry missing, is taken; the missing one gets its default.
    ComPtr<PropertyBag> stored = PropertyBag::Create();
    // 131072 is 2 * 65536, so version 2.0. TransactionTimeout is left out on purpose and must come
    // back as 10000.
    ASSERT_TRUE(stored->FromText("\"_Version\"=int32:131072\n\"IP\"=text:\"10.1.1.1\"\n\"Port\"=int16:7010\n"));
    ComPtr<IDispatch> loaded = CreateControl();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded.As<IPersistPropertyBag>()->Load(stored.Get()), S_OK);
    EXPECT_EQ(Get(loaded.Get(), dispid::IP), Variant::Text("10.1.1.1"));
    EXPECT_EQ(Get(loaded.Get(), dispid::Port), Variant::Int16(7010));
    EXPECT_EQ(Get(loaded.Get(), dispid::TransactionTimeout), Variant::Int32(10000));
    ComPtr<PropertyBag> again = PropertyBag::Create();
    ASSERT_EQ(loaded.As<IPersistPropertyBag>()->Save(again.Get(), true, true), S_OK);
    // The control writes its own version, not the one it loaded. The check relies on _Version
    // being the first entry, as in the text compared above.
    EXPECT_EQ(again->Entries().front().second, Variant::Int32(65536)) << "saved again as version 1.0";

    // InitNew is called on a control that already holds loaded values, so it must replace them and
    // not merely leave a new control alone.
    ASSERT_EQ(loaded.As<IPersistPropertyBag>()->InitNew(), S_OK);
    EXPECT_EQ(Get(loaded.Get(), dispid::IP), Variant::Text("192.168.0.100"));
    EXPECT_EQ(Get(loaded.Get(), dispid::Port), Variant::Int16(7000));
}

TEST_F(SurfaceTest, DisconnectedReachesAConnectedSinkOnly)
{
    ComPtr<IDispatch> control = CreateControl();
    ASSERT_TRUE(control);
    // Declared before the sink, whose handler refers to it, so that it outlives the sink.
    int events = 0;
    ComPtr<EventSink> sink = EventSink::Create(lodrix::kEventsId, [&events](DispId id, const std::vector<Variant>&) {
        if (id == lodrix::eventid::Disconnected)
            ++events;
    });
    std::uint32_t cookie = 0;
    ASSERT_EQ(ConnectEvents(control.Get(), lodrix::kEventsId, sink.Get(), &cookie), S_OK);
    ComPtr<IConnectionPointContainer> container = control.As<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> wrong;
    // The dispatch interface is one the control implements, not one it raises events on, so there
    // is no connection point for it.
    EXPECT_EQ(container->FindConnectionPoint(lodrix::kDispatchId, wrong.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(DisconnectEvents(control.Get(), lodrix::kEventsId, cookie), S_OK);
    EXPECT_EQ(events, 0) << "only a failed keep-alive raises it";
}

// ---- the control's thread ----

// Shared by the device's download handler and a second thread: the device sends the first
// file only once the second thread's call has come back, so that call lands mid-download.
struct DownloadGate {
    // Guards both flags. They only ever go from false to true, so a Set that comes before the
    // matching WaitFor is not lost, and waits after the first one return at once.
    std::mutex mutex;
    std::condition_variable changed;
    bool downloading = false;
    bool released = false;

    // Waits for the flag named by the member pointer, for example &DownloadGate::released, and
    // returns its value at the end. The limit keeps a partner that never arrives from blocking a
    // thread for good: the result is then false.
    bool WaitFor(bool DownloadGate::*flag)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return this->*flag; });
    }
    void Set(bool DownloadGate::*flag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        // Both flags share one condition variable, so everyone is woken and checks their own flag;
        // notify_one could wake a thread that waits for the other flag.
        changed.notify_all();
    }
};

TEST_F(SurfaceTest, SecondThreadsDisconnectDuringADownloadIsRefusedAndTheDownloadCompletes)
{
    ASSERT_TRUE(WritePasswordFile(passwordFile, TestPassword(), 0600));
    const std::map<std::string, std::string> stored{{"altmsg.qdt", transfertest::Content(9000, 1)},
                                                    {"logo.bmp", transfertest::Content(70000, 2)},
                                                    {"qdtvar.def", transfertest::Content(3000, 3)}};
    for (const auto& [name, bytes] : stored)
        files.Put(name, bytes);
    // Shared ownership, because the handler is kept by the device, a fixture member that outlives
    // this function's locals. The handler copies stored for the same reason.
    auto gate = std::make_shared<DownloadGate>();
    device.SetHandler("xdownload", [gate, stored](standin::Connection& connection, const std::string& line) {
        // Announces the download first and then holds back the answer, which keeps the control
        // inside DownloadFile while the second thread makes its call.
        gate->Set(&DownloadGate::downloading);
        gate->WaitFor(&DownloadGate::released);
        // The command word and the space after it take 10 characters, so "xdownload logo.bmp"
        // gives "logo.bmp". The length is tested first because substr throws when the start lies
        // beyond the end of the string.
        const auto found = stored.find(line.size() > 10 ? line.substr(10) : std::string());
        if (found == stored.end())
            connection.SendLine("eNo such file");
        else
            connection.SendRaw(standin::FileService::Frame(found->first, found->second));
    });

    ComPtr<IDispatch> control = DeviceControl(device);
    ASSERT_TRUE(control);
    ASSERT_EQ(Call(control.Get(), dispid::Connect), 1);

    bool sawDownload = false;
    // The starting values are the opposite of what is expected, S_OK here and E_FAIL for found, so
    // a thread that never got as far as its calls can't pass the checks.
    HRESULT refused = S_OK;
    Variant refusedResult;
    HRESULT found = E_FAIL;
    // raw is copied when the lambda is made, on this thread, so the second thread never touches
    // the smart pointer itself.
    std::thread second([&, raw = control.Get()] {
        sawDownload = gate->WaitFor(&DownloadGate::downloading);
        ComPtr<IDispatch> held(raw);  // references may be taken and dropped on any thread
        refused = held->Invoke(dispid::Disconnect, InvokeKind::Method, {}, &refusedResult);
        held.As<IPersistPropertyBag>(&found);
        // Comes last, so that both the refused call and the interface query take place while the
        // download is still held up.
        gate->Set(&DownloadGate::released);
    });
    testsupport::TempFolder target;
    const std::int16_t downloaded =
        Call(control.Get(), dispid::DownloadFile, {Variant::Text(""), Variant::Text(target.Path())});
    // Joining before the checks is what makes it valid to read the variables the second thread
    // wrote.
    second.join();

    EXPECT_TRUE(sawDownload);
    EXPECT_EQ(refused, RPC_E_WRONG_THREAD) << ResultText(refused);
    EXPECT_EQ(refusedResult.Type(), VarType::Empty) << "a refused call answers nothing";
    EXPECT_EQ(found, S_OK);
    EXPECT_EQ(downloaded, 1);
    for (const auto& [name, bytes] : stored)
        EXPECT_TRUE(ReadAll(target.File(name)) == bytes) << name;
    // A working SetTime shows that the refused Disconnect had no effect on the connection, beyond
    // the error code it returned.
    EXPECT_EQ(Call(control.Get(), dispid::SetTime, {Variant::Int16(9), Variant::Int16(5), Variant::Int16(7)}), 1)
        << "the connection outlived the refused Disconnect";
    EXPECT_EQ(Call(control.Get(), dispid::Disconnect), 1);
}

TEST_F(SurfaceTest, LastReleaseOnAnotherThreadKeepsTheLibraryUntilTheCreatingThreadHasDestroyedTheControl)
{
    ASSERT_TRUE(WritePasswordFile(passwordFile, TestPassword(), 0600));
    ComPtr<IDispatch> control = DeviceControl(device);
    ASSERT_TRUE(control);
    ASSERT_EQ(Call(control.Get(), dispid::Connect), 1);

    // Detach gives up the pointer without releasing it. The Release in the lambda is then the last
    // one, and the smart pointer does not release a second time at the end of the test.
    IDispatch* last = control.Detach();
    EXPECT_TRUE(componenttest::EndsWhileThisThreadServesNothing([last] { last->Release(); }))
        << "the release waited for the creating thread";
    EXPECT_EQ(device.Snapshot().closed, 0) << "the connection was ended on the releasing thread";
    // The control's destructor is code in the library and has yet to run, so unloading now would
    // take that code away before this thread's event loop calls it.
    EXPECT_EQ(FreeUnusedLibraries(), 0u) << "the library went with a destruction outstanding";
    // This thread's event loop destroys the control, which disconnects.
    EXPECT_TRUE(componenttest::PumpUntil([&] { return device.Snapshot().closed == 1; }, kBound));
    // The destruction runs on this thread inside PumpUntil, so it is over by the time that
    // returns, and the library is free to go.
    EXPECT_EQ(FreeUnusedLibraries(), 1u);
}

TEST_F(SurfaceTest, CallsFromAnotherThreadAreRefusedAndTouchNothing)
{
    ComPtr<IDispatch> control = CreateControl();
    ASSERT_TRUE(control);
    ComPtr<IPersistPropertyBag> persist = control.As<IPersistPropertyBag>();
    ASSERT_TRUE(persist);
    ComPtr<IConnectionPoint> point;
    // The sink is connected from the creating thread first, so that the Unadvise tried from
    // another thread has a real connection it could break.
    ASSERT_EQ(control.As<IConnectionPointContainer>()->FindConnectionPoint(lodrix::kEventsId, point.Put()), S_OK);
    ComPtr<EventSink> sink = EventSink::Create(lodrix::kEventsId, [](DispId, const std::vector<Variant>&) {});
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    ComPtr<PropertyBag> stored = PropertyBag::Create();
    // Valid data with an address used nowhere else in the test: had the refused Load got through,
    // the IP read at the end would be 10.9.9.9.
    ASSERT_TRUE(stored->FromText("\"_Version\"=int32:65536\n\"IP\"=text:\"10.9.9.9\"\n"));
    ComPtr<PropertyBag> saved = PropertyBag::Create();

    struct Entry {
        const char* call;
        std::function<HRESULT()> run;
        HRESULT expected;
    };
    // The calls share these variables without a lock, which works because each thread is joined
    // before the next one starts.
    Variant value;
    Guid guid;
    std::uint32_t count = 0;
    const TypeDesc* type = nullptr;
    // The unknown DISPID is expected to fail with RPC_E_WRONG_THREAD and not
    // DISP_E_MEMBERNOTFOUND: the thread is checked before the number is looked up.
    const std::vector<Entry> calls{
        // The control's state: its properties, methods, event connections and persistence.
        {"put IP", [&] { return PutProperty(control.Get(), dispid::IP, Variant::Text("10.0.0.9")); }, RPC_E_WRONG_THREAD},
        {"get Port", [&] { return GetProperty(control.Get(), dispid::Port, &value); }, RPC_E_WRONG_THREAD},
        {"Connect", [&] { return CallMethod(control.Get(), dispid::Connect, {}, &value); }, RPC_E_WRONG_THREAD},
        {"Disconnect", [&] { return CallMethod(control.Get(), dispid::Disconnect, {}, &value); }, RPC_E_WRONG_THREAD},
        {"unknown DISPID", [&] { return control->Invoke(13, InvokeKind::Method, {}, &value); }, RPC_E_WRONG_THREAD},
        {"Advise", [&] { std::uint32_t other = 0; return point->Advise(sink.Get(), &other); }, RPC_E_WRONG_THREAD},
        {"Unadvise", [&] { return point->Unadvise(cookie); }, RPC_E_WRONG_THREAD},
        {"InitNew", [&] { return persist->InitNew(); }, RPC_E_WRONG_THREAD},
        {"Load", [&] { return persist->Load(stored.Get()); }, RPC_E_WRONG_THREAD},
        {"Save", [&] { return persist->Save(saved.Get(), true, true); }, RPC_E_WRONG_THREAD},
        {"IsDirty", [&] { return persist->IsDirty(); }, RPC_E_WRONG_THREAD},
        // References, finding interfaces, and what only describes the class.
        {"QueryInterface", [&] { return control.As<IPersistPropertyBag>() ? S_OK : E_NOINTERFACE; }, S_OK},
        {"FindConnectionPoint",
         [&] {
             // The reference taken here is also dropped on the other thread, when the lambda
             // returns.
             ComPtr<IConnectionPoint> again;
             return control.As<IConnectionPointContainer>()->FindConnectionPoint(lodrix::kEventsId, again.Put());
         },
         S_OK},
        {"GetConnectionInterface", [&] { return point->GetConnectionInterface(&guid); }, S_OK},
        {"GetTypeInfoCount", [&] { return control->GetTypeInfoCount(&count); }, S_OK},
        {"GetTypeInfo", [&] { return control->GetTypeInfo(0, &type); }, S_OK},
        {"GetClassID", [&] { return persist->GetClassID(&guid); }, S_OK},
    };
    for (const Entry& entry : calls) {
        // E_FAIL is expected by no entry, so it can't be mistaken for a result.
        HRESULT hr = E_FAIL;
        std::thread([&] { hr = entry.run(); }).join();
        EXPECT_EQ(hr, entry.expected) << entry.call << ": " << ResultText(hr);
    }

    EXPECT_EQ(value.Type(), VarType::Empty) << "a refused call answers nothing";
    EXPECT_EQ(Get(control.Get(), dispid::IP), Variant::Text("192.168.0.100"));
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_TRUE(saved->Entries().empty());
    // The cookie is still valid, which it would not be if the Unadvise from the other thread had
    // taken effect.
    EXPECT_EQ(point->Unadvise(cookie), S_OK) << "the sink stayed connected";
}

// ---- registration ----

TEST_F(RegisteredControl, RegistrationWritesEveryEntry)
{
    // Nothing in this test registers the library; the entries come from the fixture, which has
    // done so by the time the body runs.
    RegistryStore store;
    ASSERT_EQ(ReadRegistry(&store), S_OK);
    const std::string root = "HKEY_CLASSES_ROOT\\";
    const std::string library = LODRIX_LIBRARY;
    const std::string cls = root + "CLSID\\" + lodrix::kClassIdText;
    const std::string page = root + "CLSID\\" + lodrix::kPageIdText;
    const std::string typeLib = root + "TypeLib\\" + lodrix::kLibraryIdText + "\\1.0";
    struct Entry {
        std::string key, name, value;
    };
    // InprocServer32 is where creation by class identifier finds the library to load, so the
    // control and the page each have one. The Apartment threading model matches what the thread
    // tests check: an object belongs to the thread that created it.
    const std::vector<Entry> entries{
        {typeLib, "", "Tarvo File Transfer Control module"},
        {typeLib + "\\FLAGS", "", "2"},
        {typeLib + "\\409\\linux", "", library},
        {root + "Interface\\" + lodrix::kDispatchIdText, "", "_DLodrix"},
        {root + "Interface\\" + lodrix::kEventsIdText, "", "_DLodrixEvents"},
        {cls, "", "Tarvo File Transfer Control"},
        {cls + "\\InprocServer32", "", library},
        {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {cls + "\\ToolboxBitmap32", "", library + ", 1"},
        {cls + "\\MiscStatus\\1", "", "132241"},
        {cls + "\\ProgID", "", "Lodrix.LodrixCtrl.1"},
        {cls + "\\TypeLib", "", lodrix::kLibraryIdText},
        {cls + "\\Version", "", "1.0"},
        {root + "Lodrix.LodrixCtrl.1", "", "Tarvo File Transfer Control"},
        {root + "Lodrix.LodrixCtrl.1\\CLSID", "", lodrix::kClassIdText},
        {page, "", "Tarvo File Transfer Property Page"},
        {page + "\\InprocServer32", "", library},
    };
    // GetValue returns an optional, so a missing entry differs from one that is present with an
    // empty text.
    for (const Entry& entry : entries)
        EXPECT_EQ(store.GetValue(entry.key, entry.name), std::optional<std::string>(entry.value)) << entry.key;
    // Only the key's presence is checked, since it is the key itself that marks the class as a
    // control.
    EXPECT_TRUE(store.KeyExists(cls + "\\Control"));
    EXPECT_FALSE(store.KeyExists(root + "Lodrix.LodrixPropPage.1")) << "the page's ProgID is never written";

    const testsupport::CommandResult removed =
        testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " -u '" + LODRIX_LIBRARY + "'");
    ASSERT_EQ(removed.exitCode, 0) << removed.output;
    // The store is a copy in memory, so it has to be read again; otherwise the checks below would
    // look at the entries from before the removal.
    ASSERT_EQ(ReadRegistry(&store), S_OK);
    for (const std::string& key : {cls, page, root + "Lodrix.LodrixCtrl.1", root + "TypeLib\\" + lodrix::kLibraryIdText,
                                   root + "Interface\\" + lodrix::kDispatchIdText})
        EXPECT_FALSE(store.KeyExists(key)) << key;
    EXPECT_FALSE(store.KeyExists(root + "Lodrix.LodrixPropPage.1"));

    // Nothing left to remove: the type-library step fails first.
    const testsupport::CommandResult again =
        testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " -u '" + LODRIX_LIBRARY + "'");
    // Removing twice is an error and not a silent success, so a script that repeats the removal
    // has to expect exit code 1.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("SELFREG_E_TYPELIB"), std::string::npos) << again.output;
}

TEST_F(RegisteredControl, RegistryThatCannotBeWrittenFailsTheTypeLibraryStep)
{
    // The temporary stream is closed at the end of the statement, so the command finds the new
    // contents and not a half-written file.
    std::ofstream(registry, std::ios::trunc) << "not a registry store\n";
    const testsupport::CommandResult result =
        testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " '" + LODRIX_LIBRARY + "'");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("SELFREG_E_TYPELIB"), std::string::npos) << result.output;
}

TEST_F(RegisteredControl, RegistrationCommandUsage)
{
    // Exit codes tell the failures apart: 2 for a wrong command line, here with no library named,
    // 3 for a library file that does not exist, and 1, in the tests above, for a registration step
    // that failed.
    EXPECT_EQ(testsupport::RunCommand(LODRIXREG_COMMAND).exitCode, 2);
    EXPECT_EQ(testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " -u").exitCode, 2);
    EXPECT_EQ(testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " '" + folder.File("missing.so") + "'").exitCode,
              3);
}

TEST_F(RegisteredControl, PageIsCreatedByItsClassIdentifierAndTheLibraryUnloadsWhenUnused)
{
    ComPtr<IUnknown> page;
    ASSERT_EQ(CreateInstance(lodrix::kPageIdText, IUnknown::kIid, page.PutVoid()), S_OK);
    ComPtr<IDispatch> asDispatch = page.As<IDispatch>();
    // The page offers no dispatch interface, so the query leaves a null pointer, which holds no
    // reference that could keep the library loaded.
    EXPECT_FALSE(asDispatch);
    ComPtr<IDispatch> control = CreateControl();
    EXPECT_EQ(FreeUnusedLibraries(), 0u) << "objects still live";
    page.Reset();
    control.Reset();
    // Both objects were released on the thread that created them, so they are gone at once and no
    // events need serving first, unlike after a release on another thread.
    EXPECT_EQ(FreeUnusedLibraries(), 1u);
}

// A registry store that is no regular file: the registration command and the creation by class
// identifier fail at once with an error that names the store, and the store stays as it was.
struct NonRegularRegistry {
    const char* what;
    bool fifo;  // else a folder
};

void PrintTo(const NonRegularRegistry& store, std::ostream* out)
{
    *out << store.what;
}

class NonRegularRegistryTest : public RegisteredControl, public ::testing::WithParamInterface<NonRegularRegistry> {
protected:
    // The base class registers the library first; its store is then replaced. remove returns false
    // when there is nothing to remove, so the assertion also shows that the store really was at
    // this path, and it frees the name for mkfifo or mkdir, which fail on an existing one.
    void SetUp() override
    {
        RegisteredControl::SetUp();
        ASSERT_TRUE(std::filesystem::remove(registry));
        if (GetParam().fifo)
            ASSERT_EQ(::mkfifo(registry.c_str(), 0600), 0);
        else
            ASSERT_EQ(::mkdir(registry.c_str(), 0700), 0);
    }
};

TEST_P(NonRegularRegistryTest, RegistrationAndCreationFailAtOnceAndChangeNothing)
{
    testsupport::CommandResult registered;
    // Fatal, since the exit code and output mean nothing if the command has not ended. Opening a
    // FIFO can block until its other end is opened, which is the wait this limit would expose.
    ASSERT_TRUE(testsupport::EndsWithin(
        10s, [&] { registered = testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " '" + LODRIX_LIBRARY + "'"); },
        registry))
        << "lodrixreg waited on the store";
    EXPECT_EQ(registered.exitCode, 1);
    EXPECT_NE(registered.output.find(registry + " is not a regular file"), std::string::npos) << registered.output;

    // Starts as S_OK, which is not the expected value, so a creation that never reported back
    // can't pass.
    HRESULT created = S_OK;
    std::string error;
    ASSERT_TRUE(testsupport::EndsWithin(
        10s,
        [&] {
            ComPtr<IDispatch> control;
            created = CreateInstance(lodrix::kClassIdText, &control, &error);
        },
        registry))
        << "the creation waited on the store";
    EXPECT_EQ(created, REGDB_E_READREGDB);
    EXPECT_NE(error.find(registry + " is not a regular file"), std::string::npos) << error;

    // lstat looks at the name without opening it, so it neither waits on the FIFO nor follows a
    // link that might have been put in its place.
    struct stat info {};
    ASSERT_EQ(::lstat(registry.c_str(), &info), 0);
    EXPECT_TRUE(GetParam().fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
    // No file with registry.new in its name may be left beside the store by the failed attempt.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find("registry.new"), std::string::npos) << entry.path();
    if (!GetParam().fifo) {
        EXPECT_TRUE(std::filesystem::is_empty(registry));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, NonRegularRegistryTest,
                         ::testing::Values(NonRegularRegistry{"FIFO", true}, NonRegularRegistry{"folder", false}),
                         [](const ::testing::TestParamInfo<NonRegularRegistry>& info) {
                             return std::string(info.param.what);
                         });

// Something other than a regular file at the store's lock name: the registration command
// fails at once, prints why, and leaves the store and whatever a link points at as they were.
enum class LockName { DanglingLink, LinkToAFile, Fifo };

struct UnusableLockName {
    const char* what;
    LockName kind;
    // Begins with a space because the test looks for the lock's path directly followed by this
    // text, as in "registry.lock is a symbolic link" for a store named registry.
    const char* reason;
};

void PrintTo(const UnusableLockName& lock, std::ostream* out)
{
    *out << lock.what;
}

class UnusableLockNameTest : public RegisteredControl, public ::testing::WithParamInterface<UnusableLockName> {
protected:
    void SetUp() override
    {
        RegisteredControl::SetUp();
        // Read after the base class has registered the library and before the lock name is
        // changed, so these are the bytes that every later attempt must leave alone.
        storeBytes = ReadAll(registry);
        // ReadAll gives an empty string for a missing file, so without this check a store that was
        // absent both before and after would count as unchanged.
        ASSERT_FALSE(storeBytes.empty());
        // The assertion also shows that a lock file was already there under this name. It has to
        // go before a FIFO or link can be made in its place.
        ASSERT_TRUE(std::filesystem::remove(lock));
        if (GetParam().kind == LockName::Fifo) {
            ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
            return;
        }
        if (GetParam().kind == LockName::LinkToAFile)
            std::ofstream(target, std::ios::binary) << "someone's file\n";
        // symlink does not need its target to exist. For DanglingLink the target was never
        // written, so the same call makes a link that leads nowhere.
        ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
    }

    // These initializers run while the fixture is constructed, before SetUp, so registry must
    // already have its value by then. target uses elsewhere and so has to stay below it.
    std::string lock = registry + ".lock";
    testsupport::TempFolder elsewhere;
    std::string target = elsewhere.File("target");
    std::string storeBytes;
};

TEST_P(UnusableLockNameTest, RegistrationFailsAtOnceWithTheReasonAndChangesNothing)
{
    // Both registering and removing have to respect the lock. The option carries its own trailing
    // space, so it can be placed directly before the quoted path.
    for (const char* option : {"", "-u "}) {
        testsupport::CommandResult result;
        ASSERT_TRUE(testsupport::EndsWithin(
            10s,
            [&] {
                result = testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " " + option + "'" + LODRIX_LIBRARY +
                                                 "'");
            },
            lock))
            << "lodrixreg " << option << "waited on the lock";
        EXPECT_EQ(result.exitCode, 1) << option << result.output;
        EXPECT_NE(result.output.find(lock + GetParam().reason), std::string::npos) << option << result.output;
    }
    EXPECT_EQ(ReadAll(registry), storeBytes);
    struct stat info {};
    // lstat describes the link itself. stat would follow it, report the type of the target, and
    // fail outright for the dangling one.
    ASSERT_EQ(::lstat(lock.c_str(), &info), 0);
    EXPECT_TRUE(GetParam().kind == LockName::Fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
    if (GetParam().kind == LockName::DanglingLink) {
        // Opening a dangling link with permission to create can bring its target into being, so
        // the target's absence is checked separately from the link's survival.
        EXPECT_NE(::lstat(target.c_str(), &info), 0) << "the link's target was created";
    } else if (GetParam().kind == LockName::LinkToAFile) {
        EXPECT_EQ(ReadAll(target), "someone's file\n");
    }
    // The unusable lock is still in place here, so this also shows that creating a control works
    // without it, and that the refused removal left the class registered.
    ComPtr<IDispatch> control = CreateControl();
    EXPECT_TRUE(control) << "the registration is still there";
}

INSTANTIATE_TEST_SUITE_P(LockNames, UnusableLockNameTest,
                         ::testing::Values(UnusableLockName{"DanglingLink", LockName::DanglingLink, " is a symbolic link"},
                                           UnusableLockName{"LinkToAFile", LockName::LinkToAFile, " is a symbolic link"},
                                           UnusableLockName{"FIFO", LockName::Fifo, " is not a regular file"}),
                         [](const ::testing::TestParamInfo<UnusableLockName>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
