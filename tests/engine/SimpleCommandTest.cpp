// One-line commands judged on byte strings alone: the request each kind builds, and how the
// replies, whole or in pieces, finish it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "transfer_control/protocol/SimpleCommand.h"

namespace {

struct ReplyCase {
    const char* name;
    std::int32_t kind;
    std::string argument;
    std::string expectedRequest;
    std::vector<std::string> pieces;  // the receives, in order; fed while the reply is incomplete
    // Fewer than the pieces listed when the reply is complete early; 0 for kinds that read no
    // reply.
    std::size_t expectedPiecesTaken;
    // False means the command is still waiting after the last piece, which is different from
    // having failed.
    bool expectedComplete;
    bool expectedSucceeded;
};

std::ostream& operator<<(std::ostream& out, const ReplyCase& c)
{
    return out << c.name;
}

std::string Repeat(char c, std::size_t count)
{
    return std::string(count, c);
}

// The reply buffer fails once 1024 bytes are in it, even if they end in CR LF: i, 1020 characters
// and CR LF make 1023 and pass, one more fails. 1023 bytes and then "\r" fail at the second piece,
// while 1000 and 22 still wait. A line ends only at CR directly followed by LF, and the rest is
// dropped before judging. An address must follow the i in full, though more may come after it, so
// an echo of 1000 characters fails against the 1023 kept.
const ReplyCase kReplyCases[] = {
    {"NopAnsweredWithI", CSimpleCommand::kNop, "", "xnop\r\n", {"i\r\n"}, 1, true, true},
    {"NopAnsweredWithAnyLine", CSimpleCommand::kNop, "", "xnop\r\n", {"eBusy\r\n"}, 1, true, true},
    {"NopAnsweredWithEmptyLine", CSimpleCommand::kNop, "", "xnop\r\n", {"\r\n"}, 1, true, true},
    {"TimeAnsweredWithI", CSimpleCommand::kTime, "9:5:7", "xtime 9:5:7\r\n", {"i\r\n"}, 1, true, true},
    {"TimeAnsweredWithOtherLine", CSimpleCommand::kTime, "9:5:7", "xtime 9:5:7\r\n", {"eBusy\r\n"}, 1, true, false},
    {"TimeAnsweredWithUpperCaseI", CSimpleCommand::kTime, "1:2:3", "xtime 1:2:3\r\n", {"Iok\r\n"}, 1, true, false},
    {"DateJoinedFromPieces", CSimpleCommand::kDate, "2005/6/28", "xdate 2005/6/28\r\n", {"i", "ok\r", "\n"}, 3, true, true},
    {"DateLineEndSplitOverTwoReceives", CSimpleCommand::kDate, "2005/6/28", "xdate 2005/6/28\r\n", {"iok\r", "\nrest"}, 2, true, true},
    {"LoneLineFeedEndsNoReply", CSimpleCommand::kTime, "0:0:0", "xtime 0:0:0\r\n", {"i\n", "x\r", "x\n"}, 3, false, false},
    {"AddressEchoed", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"i10.0.0.5\r\n"}, 1, true, true},
    {"AddressEchoedWithMore", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"i10.0.0.5 set\r\n"}, 1, true, true},
    {"AddressDiffers", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"i10.0.0.6\r\n"}, 1, true, false},
    {"AddressShorter", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"i10.0.0\r\n"}, 1, true, false},
    {"AddressAfterLineEndIsDropped", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"i\r\n10.0.0.5"}, 1, true, false},
    {"AddressWithoutI", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"e10.0.0.5\r\n"}, 1, true, false},
    {"BytesAfterLineEndDropped", CSimpleCommand::kAddress, "10.0.0.5", "xip 10.0.0.5\r\n", {"i10.0.0.5\r\ne\r\n"}, 1, true, true},
    {"LongestLineThatFits", CSimpleCommand::kTime, "1:1:1", "xtime 1:1:1\r\n", {"i" + Repeat('x', 1020) + "\r\n"}, 1, true, true},
    {"LineOfOneByteTooMany", CSimpleCommand::kTime, "1:1:1", "xtime 1:1:1\r\n", {"i" + Repeat('x', 1021) + "\r\n"}, 1, true, false},
    {"FullBufferFailsWithoutWaiting", CSimpleCommand::kNop, "", "xnop\r\n", {Repeat('i', 1024), "\r\n"}, 1, true, false},
    {"BufferFilledInPiecesFails", CSimpleCommand::kNop, "", "xnop\r\n", {Repeat('i', 1023), "\r", "\n"}, 2, true, false},
    {"WaitsWhileRoomIsLeft", CSimpleCommand::kNop, "", "xnop\r\n", {Repeat('i', 1000), Repeat('i', 22)}, 2, false, false},
    {"DeleteAllReadsNoReply", CSimpleCommand::kDeleteAll, "", "xdelall\r\n", {"eNo\r\n"}, 0, true, true},
    {"RebootReadsNoReply", CSimpleCommand::kReboot, "ignored", "xreboot\r\n", {"eNo\r\n"}, 0, true, true},
    {"UnknownKindSendsNothing", 6, "x", "", {"i\r\n"}, 1, true, true},
    {"UnknownKindJudgedByI", -1, "x", "", {"e\r\n"}, 1, true, false},
    {"ArgumentKeepsItsFirst1023Characters", CSimpleCommand::kAddress, Repeat('a', 1500),
     "xip " + Repeat('a', 1023) + "\r\n", {"i" + Repeat('a', 1000) + "\r\n"}, 1, true, false},
};

class SimpleCommandReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SimpleCommandReplyTest, BuildsItsLineAndJudgesTheReply)
{
    const ReplyCase& c = GetParam();
    CSimpleCommand command(c.argument, c.kind);
    EXPECT_TRUE(command.IsActive());
    EXPECT_FALSE(command.IsRequestSent());
    // This must be asked before IsReplyComplete: for delete-all and reboot that call is what turns
    // the command into a succeeded one, as the test further down shows.
    EXPECT_FALSE(command.IsSucceeded());

    // The worker's buffer: 4096 bytes, cleared before each request.
    std::vector<char> buffer(4096, '\0');
    const std::int32_t length = command.BuildRequest(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    // For an unknown kind the length is 0 and the request is empty, yet the command still counts
    // as sent and goes on to judge a reply.
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), c.expectedRequest);
    EXPECT_TRUE(command.IsRequestSent());

    // Fed as the worker feeds it: one receive at a time while the reply is incomplete.
    std::size_t taken = 0;
    // The reply is checked before each piece is fed, so a kind that needs no answer takes none,
    // and a piece after the completing one is left over.
    while (taken < c.pieces.size() && !command.IsReplyComplete()) {
        command.OnReply(c.pieces[taken].data(), static_cast<std::int32_t>(c.pieces[taken].size()));
        ++taken;
    }
    EXPECT_EQ(taken, c.expectedPiecesTaken);
    EXPECT_EQ(command.IsReplyComplete(), c.expectedComplete);
    EXPECT_EQ(command.IsActive(), !c.expectedComplete);
    EXPECT_EQ(command.IsSucceeded(), c.expectedSucceeded);
}

INSTANTIATE_TEST_SUITE_P(Replies, SimpleCommandReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// No request has been built here. Asking IsReplyComplete is enough to finish these two kinds, so
// it has to come first in the loop; IsRequestSent stays false because only building the request
// sets it.
TEST(SimpleCommandTest, DeleteAllAndRebootSucceedWhenAskedBeforeAnythingWasSent)
{
    for (const std::int32_t kind : {CSimpleCommand::kDeleteAll, CSimpleCommand::kReboot}) {
        CSimpleCommand command("", kind);
        EXPECT_TRUE(command.IsReplyComplete()) << "kind " << kind;
        EXPECT_TRUE(command.IsSucceeded()) << "kind " << kind;
        EXPECT_FALSE(command.IsActive()) << "kind " << kind;
        EXPECT_FALSE(command.IsRequestSent()) << "kind " << kind;
        // Asked again, the answer is the same.
        EXPECT_TRUE(command.IsReplyComplete()) << "kind " << kind;
    }
}

TEST(SimpleCommandTest, LongestRequestFitsTheWorkersBuffer)
{
    CSimpleCommand command(std::string(5000, '7'), CSimpleCommand::kTime);
    std::vector<char> buffer(4096, '\0');
    // "xtime " is 6 characters, the argument is cut from 5000 to 1023, and CR LF adds 2, giving
    // 1031 of the 4096 bytes.
    EXPECT_EQ(command.BuildRequest(buffer.data(), 4096), 6 + 1023 + 2);
}

// The full line would be 6 + 8 + 2 = 16 bytes against a buffer of 8. Nothing is written, not even
// a part of the line, and the length is 0. The request still counts as sent, so a caller has to
// look at the length to know that there is nothing to send.
TEST(SimpleCommandTest, BufferTooSmallForTheLineGetsNothing)
{
    CSimpleCommand command("12:30:00", CSimpleCommand::kTime);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(command.BuildRequest(buffer, sizeof buffer), 0);
    EXPECT_TRUE(command.IsRequestSent());
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '#'));
}

TEST(SimpleCommandTest, ArgumentEndsAtItsFirstNul)
{
    // The explicit length of 6 carries the NUL and the two characters after it into the string;
    // without it the literal would already stop at "1:2" and the cut made by the command would go
    // untested.
    CSimpleCommand command(std::string("1:2\0:3", 6), CSimpleCommand::kTime);
    char buffer[64] = {};
    const std::int32_t length = command.BuildRequest(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "xtime 1:2\r\n");
}

}  // namespace
