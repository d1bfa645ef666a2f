// The control object linked in directly: its drawing, its resources, its status and page,
// and the Disconnected event of a failed keep-alive.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ComponentClient.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/standin/StandinDevice.h"
#include "transfer_control/component/LodrixCtrlObject.h"
#include "transfer_control/component/LodrixIds.h"
#include "transfer_control/component/LodrixPassword.h"
#include "transfer_control/component/LodrixPropPage.h"
#include "transfer_control/component/LodrixResources.h"

namespace {

using namespace platform;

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

}  // namespace
