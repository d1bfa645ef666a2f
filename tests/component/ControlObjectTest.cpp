// The control object linked in directly: its drawing, its resources, its status and page,
// the Disconnected event of a failed keep-alive, and where the control is destroyed when its
// last reference goes on another thread, also once the application of the creating thread
// has come or gone since.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtGlobal>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ComponentClient.h"
#include "platform/ComponentServer.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/standin/StandinDevice.h"
#include "transfer_control/component/LodrixCtrlObject.h"
#include "transfer_control/component/LodrixIds.h"
#include "transfer_control/component/LodrixPassword.h"
#include "transfer_control/component/LodrixPropPage.h"
#include "transfer_control/component/LodrixResources.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kBound = 10s;

// A control object of our own, released at the end of the scope.
ComPtr<IDispatch> NewControl(CLodrixCtrlObject** object)
{
    // The object pointer handed back is borrowed: it holds no reference and is valid just as long
    // as the returned ComPtr or another reference keeps the control alive.
    ComPtr<IDispatch> control;
    // EXPECT is used because ASSERT can only stand in a function that returns void.
    EXPECT_EQ(CLodrixCtrlObject::Create(IDispatch::kIid, control.PutVoid()), S_OK);
    *object = static_cast<CLodrixCtrlObject*>(control.Get());
    return control;
}

TEST(ControlObject, DrawsAWhiteFieldWithAnInscribedEllipse)
{
    CLodrixCtrlObject* object = nullptr;
    ComPtr<IDispatch> control = NewControl(&object);
    // The image starts red, so a white pixel afterwards can only have come from OnDraw.
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        object->OnDraw(painter, QRect(0, 0, 100, 60));
    }
    // The checked points follow from the size, 100 by 60: (0,0) and (99,59) are opposite corners,
    // while (50,0) and (0,30) are where an inscribed ellipse meets the top and left edges.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << "corners outside the ellipse are white";
    EXPECT_EQ(image.pixel(99, 59), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(50, 30), qRgb(255, 255, 255)) << "the middle keeps the fill: no brush";
    EXPECT_NE(image.pixel(50, 0), qRgb(255, 255, 255)) << "the ellipse touches the top edge";
    EXPECT_NE(image.pixel(0, 30), qRgb(255, 255, 255)) << "and the left edge";
}

TEST(ControlObject, StatusPagesAndNames)
{
    CLodrixCtrlObject* object = nullptr;
    ComPtr<IDispatch> control = NewControl(&object);
    // 0x20491 is 132241 in decimal, the same number the registration writes under MiscStatus\1, so
    // the two must change together.
    EXPECT_EQ(object->GetMiscStatus(), 0x20491u);
    EXPECT_EQ(object->GetPropPageIDs(), std::vector<Guid>{lodrix::kPageId});
    EXPECT_EQ(object->GetUserTypeName(), "Tarvo File Transfer Control");

    ComPtr<IUnknown> page;
    ASSERT_EQ(CLodrixPropPage::Create(IUnknown::kIid, page.PutVoid()), S_OK);
    // The cast relies on Create having made a CLodrixPropPage, which is why the line before it is
    // an ASSERT.
    auto* propPage = static_cast<CLodrixPropPage*>(page.Get());
    EXPECT_EQ(propPage->GetClassID(), lodrix::kPageId);
    EXPECT_EQ(propPage->Caption(), "General");
    EXPECT_EQ(propPage->DialogId(), 200);
}

TEST(ControlObject, Resources)
{
    EXPECT_EQ(lodrix::LoadResourceString(1), "Tarvo File Transfer Control");
    EXPECT_EQ(lodrix::LoadResourceString(2), "Tarvo File Transfer Property Page");
    EXPECT_EQ(lodrix::LoadResourceString(200), "General");
    // An identifier with no string gives an empty string, not an error.
    EXPECT_EQ(lodrix::LoadResourceString(3), "");
    const lodrix::ToolboxBitmap bitmap = lodrix::LoadToolboxBitmap();
    // Each pixel value must fit in four bits, 0 to 15.
    for (int i = 0; i < lodrix::ToolboxBitmap::kWidth * lodrix::ToolboxBitmap::kHeight; ++i)
        EXPECT_LT(bitmap.pixels[i], 16) << i;
    const lodrix::VersionInfo version = lodrix::LoadVersionInfo();
    EXPECT_STREQ(version.fileDescription, "Lodrix ActiveX Control Module");
    EXPECT_STREQ(version.originalFileName, "Lodrix.OCX");
    EXPECT_EQ(version.fileVersion[3], 1);
    EXPECT_TRUE(version.selfRegister);
}

TEST(ControlObject, PasswordFileLocation)
{
    {
        testsupport::ScopedEnv file("LODRIX_PASSWORD_FILE", std::string("/somewhere/secret"));
        EXPECT_EQ(lodrix::PasswordFileLocation(), "/somewhere/secret");
    }
    // The variable stays cleared for the rest of the test, so the location now comes from
    // XDG_CONFIG_HOME, and once that is cleared too, from .config under HOME.
    testsupport::ScopedEnv file("LODRIX_PASSWORD_FILE", std::nullopt);
    {
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", std::string("/cfg"));
        EXPECT_EQ(lodrix::PasswordFileLocation(), "/cfg/tarvo/lodrix-password");
    }
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    testsupport::ScopedEnv home("HOME", std::string("/home/u"));
    EXPECT_EQ(lodrix::PasswordFileLocation(), "/home/u/.config/tarvo/lodrix-password");
}

TEST(ControlObject, PasswordFileTakesItsFirstLine)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("pw");
    testsupport::ScopedEnv file("LODRIX_PASSWORD_FILE", path);
    EXPECT_EQ(lodrix::DefaultPassword(), "") << "no file";
    // The helper adds a final newline, so the file holds "first\r\nsecond\n". The result "first"
    // shows that the carriage return goes along with the line feed.
    ASSERT_TRUE(componenttest::WritePasswordFile(path, "first\r\nsecond", 0600));
    EXPECT_EQ(lodrix::DefaultPassword(), "first");
    // The 0400 case comes last, since a user other than root could not open the file for writing
    // again. Its password also shows that a space inside the line is kept.
    ASSERT_TRUE(componenttest::WritePasswordFile(path, "owner only", 0400));
    EXPECT_EQ(lodrix::DefaultPassword(), "owner only");
}

// The control logs in normally, then the device turns unresponsive to commands and cuts the
// connection. Pumping this thread's events lets the keep-alive timer notice, and the sink must
// hear of it exactly once.
TEST(ControlObject, FailedKeepAliveRaisesDisconnectedToTheSink)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("pw");
    testsupport::ScopedEnv file("LODRIX_PASSWORD_FILE", path);
    // The test sets no password on the control, so the login in Connect depends on this file.
    ASSERT_TRUE(componenttest::WritePasswordFile(path, componenttest::TestPassword(), 0600));
    standin::Device device{componenttest::TestPassword()};
    ASSERT_TRUE(device.Start());

    CLodrixCtrlObject* object = nullptr;
    ComPtr<IDispatch> control = NewControl(&object);
    int events = 0;
    ComPtr<EventSink> sink = EventSink::Create(lodrix::kEventsId, [&events](DispId id, const std::vector<Variant>&) {
        if (id == lodrix::eventid::Disconnected)
            ++events;
    });
    std::uint32_t cookie = 0;
    ASSERT_EQ(ConnectEvents(control.Get(), lodrix::kEventsId, sink.Get(), &cookie), S_OK);
    object->SetIP("127.0.0.1");
    // The port property is a signed 16-bit number, so a port above 32767 is passed as a negative
    // one: 40000 goes in as -25536.
    object->SetPort(static_cast<std::int16_t>(device.Port()));
    object->SetTransactionTimeout(2000);
    // A small period makes the keep-alive come round well within the ten seconds that the test
    // pumps events.
    object->SetKeepAlivePeriodForTesting(20);
    ASSERT_EQ(object->Connect(), 1);
    standin::Behaviour silent;
    silent.closeAt = standin::ClosePoint::OnCommand;
    // The new behaviour is set before the connections are dropped, so a connection opened after
    // the drop also closes on its first command.
    device.SetBehaviour(silent);
    device.DropConnections();
    EXPECT_TRUE(componenttest::PumpUntil([&] { return events > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(object->IsConnected());
    // The sink's handler refers to the local counter, which is destroyed before the control.
    // Disconnecting here keeps the control from holding a sink whose counter is gone.
    DisconnectEvents(control.Get(), lodrix::kEventsId, cookie);
}

// ---- the last release on another thread ----

// Points the control at the device with a keep-alive that ticks every few milliseconds.
void AimAt(CLodrixCtrlObject* object, const standin::Device& device)
{
    object->SetIP("127.0.0.1");
    object->SetPort(static_cast<std::int16_t>(device.Port()));
    object->SetPassword(componenttest::TestPassword());
    object->SetTransactionTimeout(2000);
    object->SetKeepAlivePeriodForTesting(20);
}

// Records what Qt warns about while it lives: a timer touched from a thread that does not own
// it is refused with a warning (and then stays registered).
class QtWarnings {
public:
    QtWarnings()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = this;
        previous_ = qInstallMessageHandler(&QtWarnings::Handle);
    }
    ~QtWarnings()
    {
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = nullptr;
    }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    std::vector<std::string> Seen() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return seen_;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (Current() != nullptr && type != QtDebugMsg && type != QtInfoMsg)
            Current()->seen_.push_back(message.toStdString());
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static QtWarnings*& Current()
    {
        static QtWarnings* current = nullptr;
        return current;
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> seen_;
};

// The module's lock count is the whole program's, and a control handed to an event loop leaves
// it only when that loop destroys it: the baseline is taken once every earlier control is gone.
bool NoControlOfAnEarlierTestIsLeft()
{
    return componenttest::PumpUntil([] { return ModuleLockCount() == 0; }, kBound);
}

TEST(ControlObject, LastReleaseOnAnotherThreadIsHandedToTheCreatingThreadsEventLoop)
{
    standin::Device device{componenttest::TestPassword()};
    ASSERT_TRUE(device.Start());
    const QtWarnings warnings;
    ASSERT_TRUE(NoControlOfAnEarlierTestIsLeft());
    const std::int32_t baseline = ModuleLockCount();
    CLodrixCtrlObject* object = nullptr;
    ComPtr<IDispatch> control = NewControl(&object);
    AimAt(object, device);
    ASSERT_EQ(object->Connect(), 1);
    ASSERT_TRUE(componenttest::PumpUntil([&] { return device.Snapshot().HasLine("xnop"); }, kBound))
        << "the keep-alive runs";

    IDispatch* last = control.Detach();
    EXPECT_TRUE(componenttest::EndsWhileThisThreadServesNothing([last] { last->Release(); }))
        << "the release waited for the creating thread";
    EXPECT_EQ(device.Snapshot().closed, 0) << "the connection was ended on the releasing thread";
    EXPECT_GT(ModuleLockCount(), baseline) << "the control is gone before its thread destroyed it";

    // This thread's event loop destroys it, then runs on past several keep-alive periods:
    // no tick reaches the destroyed control.
    EXPECT_TRUE(componenttest::PumpUntil([&] { return ModuleLockCount() == baseline; }, kBound));
    EXPECT_TRUE(device.WaitForClosed(1, kBound)) << "the device saw the disconnect";
    testloop::PumpFor(150ms);
    EXPECT_EQ(device.Snapshot().closed, 1);
    EXPECT_EQ(warnings.Seen(), std::vector<std::string>{});
}

// The thread that created the control ends, or serves no events, before the control's last
// reference goes on this thread: the control is torn down without a crash, on this thread
// when its own can no longer do it, and a destruction handed over to a thread that then ends
// without serving it runs as that thread ends.
enum class Release { AfterTheHomeEnded, WhileTheHomeRuns };

struct HomeCase {
    const char* name;
    bool qthread;    // a QThread (always with an event dispatcher), else a plain thread
    bool eventLoop;  // a plain thread that gets an event loop of its own
    bool connects;   // connects and serves a few keep-alives first
    Release release;
    bool handedOver;  // the release leaves the destruction to the home thread
};

void PrintTo(const HomeCase& home, std::ostream* out)
{
    *out << home.name;
}

class HomeThreadTest : public ::testing::TestWithParam<HomeCase> {
protected:
    void SetUp() override { ASSERT_TRUE(device.Start()); }

    // On the home thread: creates the control, hands its one reference out and, when the
    // release comes while it runs, waits for it before it ends.
    void RunHome()
    {
        const HomeCase& home = GetParam();
        std::unique_ptr<QEventLoop> loop;
        if (home.eventLoop)
            loop = std::make_unique<QEventLoop>();  // gives the thread an event dispatcher
        CLodrixCtrlObject* object = nullptr;
        ComPtr<IDispatch> control = NewControl(&object);
        AimAt(object, device);
        if (home.connects) {
            connected = object->Connect() == 1;
            keptAlive = componenttest::PumpUntil([&] { return device.Snapshot().HasLine("xnop"); }, kBound);
        }
        std::unique_lock<std::mutex> lock(mutex);
        handedOut = control.Detach();
        changed.notify_all();
        if (home.release == Release::WhileTheHomeRuns)
            changed.wait_for(lock, kBound, [&] { return released; });
    }

    IDispatch* WaitForTheControl()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kBound, [&] { return handedOut != nullptr; });
        return handedOut;
    }
    void Released()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    standin::Device device{componenttest::TestPassword()};
    std::mutex mutex;
    std::condition_variable changed;
    IDispatch* handedOut = nullptr;
    bool released = false;
    bool connected = false;
    bool keptAlive = false;
};

TEST_P(HomeThreadTest, TheControlIsTornDownWithoutACrash)
{
    const HomeCase& home = GetParam();
#if defined(__SANITIZE_THREAD__)
    // QThread::wait and the end of the thread meet in a futex that ThreadSanitizer cannot
    // see, so it takes the thread's own last steps for a race with the QThread's deletion.
    if (home.qthread)
        GTEST_SKIP() << "the end of a QThread is not visible to ThreadSanitizer";
#endif
    const QtWarnings warnings;
    ASSERT_TRUE(NoControlOfAnEarlierTestIsLeft());
    const std::int32_t baseline = ModuleLockCount();
    std::unique_ptr<QThread> qthread;
    std::thread thread;
    if (home.qthread) {
        qthread.reset(QThread::create([this] { RunHome(); }));
        qthread->start();
    } else {
        thread = std::thread([this] { RunHome(); });
    }
    auto joinHome = [&] {
        if (qthread)
            EXPECT_TRUE(qthread->wait(QDeadlineTimer(kBound.count())));
        else if (thread.joinable())
            thread.join();
    };

    IDispatch* control = WaitForTheControl();
    ASSERT_NE(control, nullptr);
    if (home.release == Release::AfterTheHomeEnded)
        joinHome();
    EXPECT_EQ(control->Release(), 0u);
    if (home.handedOver) {
        EXPECT_GT(ModuleLockCount(), baseline) << "destroyed on the releasing thread";
        EXPECT_EQ(device.Snapshot().closed, 0);
    } else {
        EXPECT_EQ(ModuleLockCount(), baseline) << "left to a thread that cannot destroy it";
    }
    Released();
    joinHome();

    EXPECT_EQ(ModuleLockCount(), baseline);
    if (home.connects) {
        EXPECT_TRUE(connected);
        EXPECT_TRUE(keptAlive);
        EXPECT_TRUE(device.WaitForClosed(1, kBound)) << "the device saw the disconnect";
    }
    testloop::PumpFor(100ms);  // nothing of the control is left for this thread's events
    EXPECT_EQ(warnings.Seen(), std::vector<std::string>{}) << "the timer was touched from another thread";
}

INSTANTIATE_TEST_SUITE_P(
    Homes, HomeThreadTest,
    ::testing::Values(
        HomeCase{"EndedAfterServingItsEventLoop", false, true, true, Release::AfterTheHomeEnded, false},
        HomeCase{"QThreadEndedAfterServingItsEventLoop", true, false, true, Release::AfterTheHomeEnded, false},
        HomeCase{"EndedWithoutAnEventLoop", false, false, false, Release::AfterTheHomeEnded, false},
        HomeCase{"RunningWithoutAnEventLoop", false, false, false, Release::WhileTheHomeRuns, false},
        HomeCase{"EndedBeforeServingTheHandOver", false, true, true, Release::WhileTheHomeRuns, true},
        HomeCase{"QThreadEndedBeforeServingTheHandOver", true, false, true, Release::WhileTheHomeRuns, true}),
    [](const ::testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

// The application on the creating thread is not the one the control was created under: one
// made only after it, or a later one once the first has gone. A release while an application
// that the keep-alive started under still runs hands the destruction over to it, which runs it
// as it serves its events or, at the latest, as it goes; with none (the timer having gone with
// the last one), the releasing thread destroys the control. Each case runs its steps in a
// process of its own, as this one keeps its application throughout (see
// HomeApplicationSteps.cpp).
struct ApplicationCase {
    const char* name;
    const char* steps;
    bool handedOver;
};

void PrintTo(const ApplicationCase& home, std::ostream* out)
{
    *out << home.name;
}

// What the steps saw: the values printed under each key, in order.
std::map<std::string, std::vector<std::string>> ReadReport(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> report;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            report[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    return report;
}

class HomeApplicationTest : public ::testing::TestWithParam<ApplicationCase> {};

TEST_P(HomeApplicationTest, TheControlIsTornDownOnceWithoutACrash)
{
    const ApplicationCase& home = GetParam();
    const testsupport::CommandResult run =
        testsupport::RunCommand(std::string(HOME_APPLICATION_STEPS) + " " + home.steps);
    ASSERT_EQ(run.exitCode, 0) << "crashed or stopped by a sanitizer:\n" << run.output;
    auto report = ReadReport(run.output);
    using Values = std::vector<std::string>;
    EXPECT_EQ(report["kept-alive"], Values{"yes"}) << run.output;
    EXPECT_EQ(report["handed-over"], Values{home.handedOver ? "yes" : "no"}) << run.output;
    EXPECT_EQ(report["closed"], Values{"1"}) << "the device saw the disconnect once\n" << run.output;
    EXPECT_EQ(report["locks"], Values{"0"}) << "the control was destroyed\n" << run.output;
    EXPECT_EQ(report["qt-warning"], Values{}) << "the timer was touched from another thread";
}

INSTANTIATE_TEST_SUITE_P(
    Applications, HomeApplicationTest,
    ::testing::Values(
        ApplicationCase{"MadeAgainBeforeTheConnect", "app create gone app connect release serve gone", true},
        ApplicationCase{"MadeAgainBeforeTheConnectAndGoneUnserved", "app create gone app connect release gone", true},
        ApplicationCase{"MadeAfterTheControlAndGoneUnserved", "create app connect release gone", true},
        ApplicationCase{"MadeAfterTheControl", "create app connect release serve gone", true},
        ApplicationCase{"MadeAgainWhileConnected", "app create connect gone app release serve gone", false},
        ApplicationCase{"GoneWhileConnected", "app create connect gone release", false}),
    [](const ::testing::TestParamInfo<ApplicationCase>& info) { return std::string(info.param.name); });

}  // namespace
