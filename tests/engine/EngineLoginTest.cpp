// Connect and the login against the stand-in device: the crypt(3) answer, how the device's
// lines may arrive, the ways a login fails, and what Connect leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/ThreadHandle.h"
#include "tests/engine/EngineTestSupport.h"
#include "transfer_control/engine/ConnectionState.h"
#include "transfer_control/protocol/SimpleCommand.h"

namespace enginetest {
namespace {

using standin::Activity;
using standin::Behaviour;
using standin::ClosePoint;

// A login that works leaves exactly two lines at the device, the answer to the challenge and then
// xversion. The answer is 13 characters long, as a traditional crypt(3) result is: the two salt
// characters followed by 11 of hash.
TEST_F(EngineTest, LogsInWithTheRightPassword)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_TRUE(ctrl.IsConnected());

    const Activity seen = device.Snapshot();
    EXPECT_EQ(seen.accepted, 1);
    EXPECT_EQ(seen.loggedIn, 1);
    ASSERT_EQ(seen.lines.size(), 2u);
    const std::string expected = device.ExpectedResponse(Behaviour().salt);
    EXPECT_EQ(expected.size(), 13u);
    // Comparing inside EXPECT_TRUE prints only the message when it fails, where EXPECT_EQ would
    // print both answers.
    EXPECT_TRUE(seen.lines[0].text == expected) << "the answer is not crypt(3) of the password";
    EXPECT_EQ(seen.lines[1].text, "xversion");

    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
}

// A rejected answer is reported by Connect as 0, the same value as for other failed logins, so the
// device's loginRejected count is what tells a wrong password from a broken exchange.
TEST_F(EngineTest, WrongPasswordIsNotLoggedInAndTheSocketIsReleased)
{
    ctrl.SetPassword("Lx310#Tw");
    EXPECT_EQ(ctrl.Connect(), 0);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
    EXPECT_EQ(device.Snapshot().loginRejected, 1);
    // Nothing is left to end.
    EXPECT_EQ(ctrl.Disconnect(), 1);
}

// Traditional crypt(3) builds its key from the first eight characters. Text added after them
// leaves the answer unchanged, while cutting the password to seven changes the key. Both halves of
// the test need TestPassword() to have at least eight characters.
TEST_F(EngineTest, OnlyTheFirstEightCharactersOfThePasswordCount)
{
    ctrl.SetPassword(TestPassword() + "-and-more");
    EXPECT_EQ(ctrl.Connect(), 1);
    const Activity seen = device.Snapshot();
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_TRUE(seen.lines[0].text == device.ExpectedResponse(Behaviour().salt))
        << "a longer password gives another answer";
    // Connect on a live connection returns 1 without a new login, so the connection has to end
    // before the shorter password can be tried.
    ctrl.Disconnect();

    ctrl.SetPassword(TestPassword().substr(0, 7));
    EXPECT_EQ(ctrl.Connect(), 0);
}

// Both characters of this salt belong to the crypt alphabet of letters, digits, dot and slash, and
// they differ from the letters usual in a salt. An answer computed with any fixed salt would not
// match what the device expects here.
TEST_F(EngineTest, SaltIsTakenFromTheChallenge)
{
    Behaviour behaviour;
    behaviour.salt = "./";
    UseBehaviour(behaviour);
    EXPECT_EQ(ctrl.Connect(), 1);
}

// Ways the device's greeting and challenge may arrive that all log in.
struct ArrivalCase {
    const char* name;
    // Both lines go out together, so one receive can hold the greeting and the challenge, and what
    // follows the first line end must be kept for the second line.
    bool greetingWithChallenge;
    // Line ends, the challenge word and the salt can then all be split between receives.
    bool byteSegments;
    int greetingLength;  // 0: the device's usual greeting
};

class LoginArrivalTest : public EngineTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(LoginArrivalTest, LogsIn)
{
    const ArrivalCase& c = GetParam();
    Behaviour behaviour;
    behaviour.greetingWithChallenge = c.greetingWithChallenge;
    behaviour.byteSegments = c.byteSegments;
    // Zero leaves the greeting that Behaviour starts with. The length excludes the line end, which
    // is why the longest case is 4093 and not 4095.
    if (c.greetingLength > 0)
        behaviour.greeting = std::string(static_cast<std::size_t>(c.greetingLength), 'g');
    UseBehaviour(behaviour);
    EXPECT_EQ(ctrl.Connect(), 1);
    EXPECT_TRUE(ctrl.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, LoginArrivalTest,
    ::testing::Values(ArrivalCase{"SeparateSegments", false, false, 0},
                      ArrivalCase{"GreetingAndChallengeInOneSegment", true, false, 0},
                      ArrivalCase{"EveryByteItsOwnSegment", false, true, 0},
                      ArrivalCase{"OneBurstSplitIntoBytes", true, true, 0},
                      // 4093 characters and CR LF fill the 4095 bytes the login holds.
                      ArrivalCase{"LongestGreeting", false, false, 4093},
                      ArrivalCase{"LongestGreetingWithChallenge", true, false, 4093}),
    [](const ::testing::TestParamInfo<ArrivalCase>& info) { return std::string(info.param.name); });

// Device behaviours that make the login fail.
struct FailureCase {
    const char* name;
    std::function<void(Behaviour&)> setUp;
    // Separates failures before the answer is sent from those after it, so a case cannot pass by
    // failing at the wrong stage.
    bool answerReceived;  // whether the device got the control's answer to the challenge
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c)
{
    return out << c.name;
}

class LoginFailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

// Whatever goes wrong in the login, the caller sees the same outcome: Connect gives 0, the socket
// is closed without a call to Disconnect, and a later Disconnect still gives 1.
TEST_P(LoginFailureTest, ConnectGivesZeroAndReleasesTheSocket)
{
    const FailureCase& c = GetParam();
    Behaviour behaviour;
    c.setUp(behaviour);
    UseBehaviour(behaviour);

    EXPECT_EQ(ctrl.Connect(), 0);
    EXPECT_FALSE(ctrl.IsConnected());
    // Waiting for the close before taking the snapshot means the exchange is over, so the lines
    // checked below are final.
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
    const Activity seen = device.Snapshot();
    EXPECT_EQ(seen.accepted, 1);
    // The answer is computed with the default salt, so a case that sets answerReceived to true
    // must leave the salt as it is.
    EXPECT_EQ(seen.HasLine(device.ExpectedResponse(Behaviour().salt)), c.answerReceived);
    EXPECT_EQ(ctrl.Disconnect(), 1);
}

// The length cases sit at the edge of the 4095 bytes held for a line. 4094 characters plus CR LF
// make 4096, one too many, and "xchllg Tq" is 9 characters, so 4086 more fill the space exactly
// with no line end. The challenge word is matched with its case, and the salt must be present and
// within the crypt alphabet.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoginFailureTest,
    ::testing::Values(
        FailureCase{"GreetingOf4095BytesWithoutLineEnd",
                    [](Behaviour& b) { b.rawGreeting = std::string(4095, 'g'); }, false},
        FailureCase{"GreetingTooLongForItsLineEnd",
                    [](Behaviour& b) { b.rawGreeting = std::string(4094, 'g') + "\r\n"; }, false},
        FailureCase{"ChallengeWordInOtherCase", [](Behaviour& b) { b.rawChallenge = "XCHLLG Tq\r\n"; }, false},
        FailureCase{"SecondLineIsNoChallenge", [](Behaviour& b) { b.rawChallenge = "hello Tq\r\n"; }, false},
        FailureCase{"ChallengeWithoutSalt", [](Behaviour& b) { b.rawChallenge = "xchllg\r\n"; }, false},
        FailureCase{"SaltOutsideTheAlphabet", [](Behaviour& b) { b.rawChallenge = "xchllg !*\r\n"; }, false},
        FailureCase{"ChallengeOf4095BytesWithoutLineEnd",
                    [](Behaviour& b) { b.rawChallenge = "xchllg Tq" + std::string(4086, 'c'); }, false},
        FailureCase{"ReplyWithoutI", [](Behaviour& b) { b.loginReply = "eVersion 1\r\n"; }, true},
        FailureCase{"ReplyWithoutLineEndThenClose",
                    [](Behaviour& b) {
                        // The reply starts with the right letter but has no CR LF, so the close
                        // arrives while the line is still incomplete. The leading i alone does not
                        // log in.
                        b.loginReply = "iLX-310T";
                        b.closeAt = ClosePoint::AfterLogin;
                    },
                    true},
        FailureCase{"ClosedAfterAccept", [](Behaviour& b) { b.closeAt = ClosePoint::AfterAccept; }, false},
        FailureCase{"ClosedAfterGreeting", [](Behaviour& b) { b.closeAt = ClosePoint::AfterGreeting; }, false},
        FailureCase{"ClosedMidChallenge", [](Behaviour& b) { b.closeAt = ClosePoint::MidChallenge; }, false},
        FailureCase{"ClosedAfterChallenge", [](Behaviour& b) { b.closeAt = ClosePoint::AfterChallenge; }, false},
        FailureCase{"ClosedAfterTheAnswer", [](Behaviour& b) { b.closeAt = ClosePoint::AfterResponse; }, true},
        // The first line is always taken for the greeting: the control waits for a second one
        // until Connect gives up.
        FailureCase{"ChallengeAsTheFirstLine", [](Behaviour& b) { b.challengeFirst = true; }, false},
        FailureCase{"ReplyNeverEnds", [](Behaviour& b) { b.loginReply = "iLX-310T"; }, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Connect must wait out the whole transaction time-out of 500 ms. Staying below that plus
// kWorkerEndWaitMs shows that the blocked worker ended when told to, and was not waited for until
// the limit.
TEST_F(EngineTest, SilentDeviceTimesOutAndTheNextConnectStartsAfresh)
{
    Behaviour silent;
    silent.silentAfterAccept = true;
    UseBehaviour(silent);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ctrl.Connect(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(kTransactionTimeoutMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(kTransactionTimeoutMs + CLodrixCtrl::kWorkerEndWaitMs));
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
    EXPECT_TRUE(device.Snapshot().lines.empty());

    // The new behaviour applies to connections accepted from here on. The device's counts carry
    // over, hence two accepted but only one logged in.
    UseBehaviour(Behaviour());
    EXPECT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(device.Snapshot().accepted, 2);
    EXPECT_EQ(device.Snapshot().loggedIn, 1);
}

TEST_F(EngineTest, ConnectWhileConnectedKeepsTheOneWorkerAndSocket)
{
    ASSERT_TRUE(RunningThreadsReach(0)) << "a worker of an earlier test still runs";
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(platform::ThreadHandle::RunningThreads(), 1);
    EXPECT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(platform::ThreadHandle::RunningThreads(), 1);
    EXPECT_EQ(device.Snapshot().accepted, 1);

    // The same connection still carries commands.
    EXPECT_EQ(TransactOne("10:20:30", CSimpleCommand::kTime), 1);
    const Activity seen = device.Snapshot();
    EXPECT_EQ(seen.accepted, 1);
    ASSERT_TRUE(seen.HasLine("xtime 10:20:30"));
    EXPECT_EQ(seen.lines.back().connection, 1);
}

TEST_F(EngineTest, DisconnectTwiceAndOnAnIdleControl)
{
    EXPECT_EQ(ctrl.Disconnect(), 1);
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
    EXPECT_EQ(device.Snapshot().accepted, 1);
    // And the control connects again.
    EXPECT_EQ(ctrl.Connect(), 1);
}

TEST_F(EngineTest, AddressThatIsNotDottedDecimalFails)
{
    for (const char* address : {"device.local", "", "127.0.0.1.5", "localhost"}) {
        ctrl.SetIP(address);
        EXPECT_EQ(ctrl.Connect(), 0) << address;
        EXPECT_FALSE(ctrl.IsConnected()) << address;
    }
    EXPECT_EQ(device.Snapshot().accepted, 0);
}

TEST_F(EngineTest, RefusedConnectionFails)
{
    const std::uint16_t port = device.Port();
    device.Stop();  // nothing listens there any more
    ctrl.SetPort(static_cast<std::int16_t>(port));
    EXPECT_EQ(ctrl.Connect(), 0);
    EXPECT_FALSE(ctrl.IsConnected());
}

// What a connection needs before its worker runs cannot be had once: that Connect fails without
// reaching the device, and the control connects at the next Connect.
struct StartFailureCase {
    const char* name;
    void (*fail)();  // makes the next start fail
    void (*restore)();
};

class StartFailureTest : public EngineTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, ConnectFailsAndTheNextConnectSucceeds)
{
    GetParam().fail();
    const int result = ctrl.Connect();
    GetParam().restore();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_EQ(device.Snapshot().accepted, 0);
    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_EQ(ctrl.Connect(), 1);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_TRUE(device.WaitForClosed(1, kBound)) << "the worker is stopped as usual";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartFailureTest,
    ::testing::Values(StartFailureCase{"WorkerThreadCannotBeStarted",
                                       [] { platform::ThreadHandle::FailStartsForTesting(true); },
                                       [] { platform::ThreadHandle::FailStartsForTesting(false); }},
                      // Once only: the hook lets the following creations through by itself.
                      StartFailureCase{"WakeUpDescriptorCannotBeCreated",
                                       [] { CConnectionState::FailNextWakeUpForTesting(); }, [] {}}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

// A separate control is used because the fixture's own lives until the test is over, too late to
// ask the device. The fixture's control never connects here, so the one close seen can only come
// from the destructor.
TEST_F(EngineTest, DestroyingAConnectedControlDisconnects)
{
    auto other = std::make_unique<CLodrixCtrl>();
    other->SetIP("127.0.0.1");
    other->SetPort(static_cast<std::int16_t>(device.Port()));
    other->SetTransactionTimeout(kTransactionTimeoutMs);
    other->SetPassword(TestPassword());
    ASSERT_EQ(other->Connect(), 1);
    other.reset();
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
}

TEST_F(EngineTest, NewControlHasTheDefaultProperties)
{
    // SetUp has already overwritten the properties of the fixture's control, so the defaults can
    // only be read from a new one.
    CLodrixCtrl fresh;
    EXPECT_EQ(fresh.GetIP(), "192.168.0.100");
    EXPECT_EQ(fresh.GetPort(), 7000);
    EXPECT_EQ(fresh.GetTransactionTimeout(), 10000);
    EXPECT_TRUE(fresh.GetPassword().empty());  // no built-in password
    EXPECT_FALSE(fresh.IsConnected());
}

}  // namespace
}  // namespace enginetest
