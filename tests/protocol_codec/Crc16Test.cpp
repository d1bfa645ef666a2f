/*
 * Checks the CRC accumulator functions against a register shifted bit by bit, written here without
 * a table, and against fixed values. Most tests feed seeded pseudo-random bytes through the byte
 * or the block form of the update and compare the final register with that reference. The register
 * starts at zero and each update carries on from the value left by the one before, so where the
 * input is cut must not change the result. Each test, and each thread in the last one, owns its
 * accumulator.
 */
#include "transfer_control/protocol/Crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The CRC-16/XMODEM register shifted bit by bit, without a table: an independent check of
// the table-driven functions.
std::uint16_t BitwiseCrc(const std::string& bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 15 decides whether the polynomial is folded in after the shift; the cast drops
            // the bit shifted out. For "A" the register goes 0x4100, 0x8200, 0x1421, 0x2842,
            // 0x5084, 0xA108, 0x5231, 0xA462, 0x58E5.
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::uint16_t CrcOf(const std::string& bytes) {
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Reset(crc);
    for (const char c : bytes) Crc16Update(crc, static_cast<std::uint8_t>(c));
    return Crc16Value(crc);
}

// The same seed gives the same bytes on every run, so a failure that reports its seed or length
// can be repeated.
std::string RandomBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct KnownCrc {
    std::string input;
    std::uint16_t crc;
};

class Crc16Known : public ::testing::TestWithParam<KnownCrc> {};

TEST_P(Crc16Known, GivesTheXmodemValue) { EXPECT_EQ(CrcOf(GetParam().input), GetParam().crc); }

// The one-byte inputs with a zero and 0xFF are built with an explicit length; a plain "\0" literal
// would become an empty string and repeat the first case.
INSTANTIATE_TEST_SUITE_P(Vectors, Crc16Known,
                         ::testing::Values(KnownCrc{"", 0x0000},
                                           // the standard check value: the header's crc field 12739
                                           KnownCrc{"123456789", 12739}, KnownCrc{"A", 0x58E5},
                                           KnownCrc{std::string(1, '\0'), 0x0000},
                                           KnownCrc{std::string("\xFF", 1), 0x1EF0}));

TEST(Crc16, TableAgreesWithTheBitwiseRegisterForEveryByteAndRandomData) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        ASSERT_EQ(CrcOf(one), BitwiseCrc(one)) << "byte " << byte;
    }
    // Single bytes only start from a zero register; these strings of 97 to 1940 bytes also
    // exercise updates from other register values.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string data = RandomBytes(seed * 97, seed);
        ASSERT_EQ(CrcOf(data), BitwiseCrc(data)) << "seed " << seed;
    }
}

TEST(Crc16, BlockUpdateEqualsByteUpdates) {
    const std::string data = RandomBytes(4099, 7);
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Update(crc, data.data(), 1000);
    Crc16Update(crc, data.data() + 1000, data.size() - 1000);
    EXPECT_EQ(Crc16Value(crc), CrcOf(data));
}

// The block update takes several bytes at a time: every length, split anywhere and starting
// at any alignment, gives the bitwise register's value.
TEST(Crc16, BlockUpdateAgreesWithTheBitwiseRegisterForEveryLengthAndSplit) {
    const std::string data = RandomBytes(64 + 8, 11);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 64; ++length) {
            const std::string bytes = data.substr(offset, length);
            // Split 0 and split equal to length make one of the two updates empty, which must
            // leave the register unchanged.
            for (std::size_t split = 0; split <= length; ++split) {
                Crc16Accumulator crc;
                Crc16Start(crc);
                Crc16Update(crc, bytes.data(), split);
                Crc16Update(crc, bytes.data() + split, length - split);
                ASSERT_EQ(Crc16Value(crc), BitwiseCrc(bytes)) << offset << " " << length << " " << split;
            }
        }
    }
}

// Long blocks are taken 4096 bytes at a time, in lanes whose registers are joined: lengths on and
// around those lanes, started anywhere in a computation, give the bitwise register's value.
TEST(Crc16, LongBlocksAgreeWithTheBitwiseRegisterOnAndAroundTheirLanes) {
    const std::string data = RandomBytes(3 * 4096 + 64, 13);
    for (const std::size_t length : {4095u, 4096u, 4097u, 4103u, 8191u, 8192u, 8200u, 3u * 4096u + 63u}) {
        // No split exceeds the smallest length, so length - split cannot wrap. Some pairs leave
        // exactly whole blocks for the second update: 4097 with 1 and 4103 with 7 leave 4096, 8200
        // with 8 leaves 8192.
        for (const std::size_t split : {0u, 1u, 7u, 8u, 1024u, 4095u}) {
            // Starting at 1, the longest case ends exactly at the end of data: 1 + 12351 = 12352.
            const std::string bytes = data.substr(1, length);
            Crc16Accumulator crc;
            Crc16Start(crc);
            Crc16Update(crc, bytes.data(), split);
            Crc16Update(crc, bytes.data() + split, length - split);
            ASSERT_EQ(Crc16Value(crc), BitwiseCrc(bytes)) << length << " " << split;
        }
    }
    for (const std::uint8_t fill : {0x00, 0xFF}) {
        const std::string bytes(4 * 4096, static_cast<char>(fill));
        Crc16Accumulator crc;
        Crc16Start(crc);
        Crc16Update(crc, bytes.data(), bytes.size());
        EXPECT_EQ(Crc16Value(crc), BitwiseCrc(bytes)) << int{fill};
    }
}

TEST(Crc16, ResetStartsAComputationAfresh) {
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Update(crc, "garbage", 7);
    // Without a non-zero register here, the zero expected after the reset would prove nothing.
    ASSERT_NE(Crc16Value(crc), 0);
    Crc16Reset(crc);
    EXPECT_EQ(Crc16Value(crc), 0);
    Crc16Update(crc, "123456789", 9);
    EXPECT_EQ(Crc16Value(crc), 0x31C3);
}

TEST(Crc16, StartGivesAnAccumulatorThatWasUsedBeforeAFreshStart) {
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Update(crc, "abc", 3);
    Crc16Start(crc);
    Crc16Update(crc, "123456789", 9);
    EXPECT_EQ(Crc16Value(crc), 0x31C3);
}

// Two uploads on two threads, interleaved byte by byte, each keep their own CRC; the first
// use of the table may happen on both threads at once.
TEST(Crc16, ComputationsOnSeveralThreadsDoNotMix) {
    constexpr int kThreads = 4;
    std::vector<std::string> inputs;
    for (int i = 0; i < kThreads; ++i) inputs.push_back(RandomBytes(200000, 100 + i));
    // Sized before the threads start, so each writes its own element without a lock and the vector
    // never reallocates.
    std::vector<std::uint16_t> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while threads run; the
        // vectors are captured by reference and outlive the joins.
        threads.emplace_back([&, i] {
            Crc16Accumulator crc;
            Crc16Start(crc);
            Crc16Reset(crc);
            for (const char c : inputs[i]) Crc16Update(crc, static_cast<std::uint8_t>(c));
            results[i] = Crc16Value(crc);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], BitwiseCrc(inputs[i])) << "thread " << i;
}

}  // namespace
