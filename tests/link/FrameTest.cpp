// Message records, the receive ring buffer and the frame codec, from the
// protocol's worked examples and its edge cases.
#include "link/Serial.h"
#include "link/Tringbuffer.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends each byte and counts it in length. The caller keeps the byte count within data.
TMsgRecord Record(const Bytes& bytes)
{
    TMsgRecord m;
    for (uint8_t b : bytes)
        m.data[m.length++] = b;
    return m;
}

// Turns EncodeFrame's string into bytes so the wire can be compared byte for byte.
Bytes Encode(const Bytes& bytes)
{
    const std::string s = EncodeFrame(Record(bytes));
    return Bytes(s.begin(), s.end());
}

void Put(TRingBuffer& ring, const Bytes& bytes) { ring.Put(bytes.data(), uint32_t(bytes.size())); }

Bytes Message(const TMsgRecord& m) { return Bytes(m.data, m.data + m.length); }

} // namespace

TEST(RingBuffer, LimitsAndWrapping)
{
    // A new ring is empty, and every byte of its storage holds 0x1C.
    TRingBuffer ring(2048);
    EXPECT_EQ(ring.Count(), 0u);
    for (uint32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(ring.Storage()[i], 0x1C);

    Bytes out(2048);
    Bytes in(2000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7);
    // Writing and then reading 2000 bytes moves both indexes to 2000, so the next 100 bytes wrap.
    // The write index ends at 2100 - 2048 = 52, and the bytes still read back in order.
    Put(ring, in);
    EXPECT_EQ(ring.Read(out.data(), 2000), 2000u);
    Bytes hundred(100);
    for (size_t i = 0; i < 100; ++i)
        hundred[i] = uint8_t(i);
    Put(ring, hundred);
    EXPECT_EQ(ring.WriteIndex(), 52u);
    EXPECT_EQ(ring.Count(), 100u);
    EXPECT_EQ(ring.Read(out.data(), 500), 100u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 100), hundred);

    // A 2048-byte ring takes 2047 bytes. A read asking for 4096 returns only what is held, with
    // the first and last bytes in place.
    TRingBuffer full(2048);
    Bytes most(2047, 0x55);
    most[0] = 1;
    most[2046] = 2;
    Put(full, most);
    EXPECT_EQ(full.Count(), 2047u);
    EXPECT_EQ(full.Read(out.data(), 4096), 2047u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2046], 2);

    // Peek copies without consuming. Skip past the end empties the ring, and Read on an empty ring
    // returns 0 and leaves the destination untouched.
    TRingBuffer small(8);
    Put(small, {1, 2, 3});
    uint8_t peeked[3] = {};
    EXPECT_EQ(small.Peek(peeked, 3), 3u);
    EXPECT_EQ(small.Count(), 3u) << "Peek does not consume";
    small.Skip(5);
    EXPECT_EQ(small.Count(), 0u);
    uint8_t dest = 0x99;
    EXPECT_EQ(small.Read(&dest, 1), 0u);
    EXPECT_EQ(dest, 0x99);

    // A ring of size 0 can be built and reports a count of 0.
    TRingBuffer none(0);
    EXPECT_EQ(none.Count(), 0u);
}

TEST(MsgRecord, InitKeepsTheBytes)
{
    TMsgRecord m = Record({1, 2, 3});
    // InitMsg only resets length; the old bytes stay in data.
    InitMsg(m);
    EXPECT_EQ(m.length, 0);
    EXPECT_EQ(m.data[1], 2);
}

TEST(FrameEncode, WorkedExamples)
{
    // The record's first byte goes out as the third header byte and counts in the sum. L counts
    // that byte, the message and K, before escaping. For C0 3A 02: C0 + 3A + 02 = 0xFC, so K =
    // 0x04 and the total is 0 modulo 256.
    EXPECT_EQ(Encode({0xC0, 0x3A, 0x02}), (Bytes{0x24, 0x04, 0xC0, 0x3A, 0x02, 0x04}));
    EXPECT_EQ(Encode({0xC0, 0x78}), (Bytes{0x24, 0x03, 0xC0, 0x78, 0xC8}));
    // The data byte 0x24 goes out as AA FE, while L stays 3.
    EXPECT_EQ(Encode({0xC0, 0x24}), (Bytes{0x24, 0x03, 0xC0, 0xAA, 0xFE, 0x1C}));
    // C0 + AA + 72 = 0x1DC, so K = 0x24 and goes out as AA FE. The data byte AA goes out as AA 22.
    EXPECT_EQ(Encode({0xC0, 0xAA, 0x72}), (Bytes{0x24, 0x04, 0xC0, 0xAA, 0x22, 0x72, 0xAA, 0xFE}))
        << "0xAA escaped, and a checksum of 0x24 too";
}

TEST(FrameEncode, LengthByteIsNeverEscaped)
{
    // Counts 35 and 169 give L = 0x24 and L = 0xAA, the start and escape bytes, yet L still goes
    // out raw. 36 and 252 are the neighbouring counts.
    for (size_t n : {35u, 36u, 169u, 252u}) {
        Bytes data(n, 0x01);
        data[0] = 0xC0;
        const Bytes wire = Encode(data);
        EXPECT_EQ(wire[0], 0x24);
        EXPECT_EQ(wire[1], uint8_t(n + 1)) << n;
        EXPECT_EQ(wire[2], 0xC0);
    }
}

TEST(FrameExtract, WorkedExamples)
{
    TRingBuffer ring(2048);
    TMsgRecord m;
    // The third header byte 00 is left out of the message. 00 + A5 + 01 + 5A = 0x100, so the
    // checksum holds and the frame is consumed whole.
    Put(ring, {0x24, 0x04, 0x00, 0xA5, 0x01, 0x5A});
    ASSERT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);
    EXPECT_EQ(Message(m), (Bytes{0xA5, 0x01}));
    EXPECT_EQ(m.data[2], 0x5A) << "the checksum stays behind the counted bytes";
    EXPECT_EQ(ring.Count(), 0u);

    // AA FE decodes to 0x24, so eight decoded bytes follow L: 00, six message bytes and K = 0x45.
    // Check: 78 + 24 + 1F + 45 = 0x100.
    Put(ring, {0x24, 0x08, 0x00, 0x78, 0x00, 0x00, 0x00, 0xAA, 0xFE, 0x1F, 0x45});
    ASSERT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);
    EXPECT_EQ(Message(m), (Bytes{0x78, 0x00, 0x00, 0x00, 0x24, 0x1F}));
    EXPECT_EQ(m.data[6], 0x45);
}

TEST(FrameExtract, ChecksumThatIsTheStartByte)
{
    // H + message + K = 0 with K = 0x24: message 3A DC, H 00.
    TRingBuffer ring(2048);
    TMsgRecord m;
    // 3A + A2 = 0xDC, so K = 0x100 - 0xDC = 0x24, which goes out as the pair AA FE.
    Put(ring, {0x24, 0x04, 0x00, 0x3A, 0xA2, 0xAA, 0xFE});
    ASSERT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);
    EXPECT_EQ(Message(m), (Bytes{0x3A, 0xA2}));
}

TEST(FrameExtract, FrameSplitInsideAnEscapePairWaits)
{
    TRingBuffer ring(2048);
    TMsgRecord m;
    // Ending on AA leaves the escape pair undecided, so all 8 bytes stay in the ring. After FE 1F
    // arrives, the checksum is still missing.
    Put(ring, {0x24, 0x08, 0x00, 0x78, 0x00, 0x00, 0x00, 0xAA});
    EXPECT_EQ(ExtractFrame(ring, m), TFrameResult::frIncomplete);
    EXPECT_EQ(ring.Count(), 8u);
    Put(ring, {0xFE, 0x1F});
    EXPECT_EQ(ExtractFrame(ring, m), TFrameResult::frIncomplete);
    Put(ring, {0x45});
    ASSERT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);
    EXPECT_EQ(m.length, 6);
}

TEST(FrameExtract, BadHeadersSkipToTheNextStartByte)
{
    TRingBuffer ring(2048);
    TMsgRecord m;
    // Bytes before a start byte count as a bad header and are dropped up to it: 8 bytes become 6,
    // and the frame then comes out.
    Put(ring, {0x00, 0x11, 0x24, 0x04, 0x00, 0xA5, 0x01, 0x5A});
    EXPECT_EQ(ExtractFrame(ring, m), TFrameResult::frBadHeader);
    EXPECT_EQ(ring.Count(), 6u);
    EXPECT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);

    // All four are refused. L = 2 and L = 251 lie outside 3 to 250. The third byte 0x20 is refused
    // while 0x1F is taken below. A frame as EncodeFrame writes it carries C0 in that place.
    for (const Bytes& bad : {Bytes{0x24, 0x02, 0x00}, Bytes{0x24, 0xFB, 0x00}, Bytes{0x24, 0x04, 0x20},
                             Bytes{0x24, 0x04, 0xC0, 0x3A, 0x02, 0x04}}) {
        TRingBuffer r(2048);
        Put(r, bad);
        EXPECT_EQ(ExtractFrame(r, m), TFrameResult::frBadHeader);
    }
    // The bounds themselves are good: L = 3 (one message byte) and L = 250.
    for (const size_t count : {size_t(1), size_t(248)}) {
        // L = count + 2 covers the third byte, the message and K. K = -sum makes the total 0 with
        // H = 00.
        Bytes frame{0x24, uint8_t(count + 2), 0x00};
        uint8_t sum = 0;
        for (size_t i = 0; i < count; ++i) {
            frame.push_back(uint8_t(0x30 + i % 64));
            sum = uint8_t(sum + frame.back());
        }
        frame.push_back(uint8_t(-sum));
        TRingBuffer r(2048);
        Put(r, frame);
        ASSERT_EQ(ExtractFrame(r, m), TFrameResult::frFrame) << "L = " << count + 2;
        EXPECT_EQ(m.length, count);
    }
}

TEST(FrameExtract, LoneEscapeByteIsData)
{
    // AA 41 inside a frame: the data bytes AA and 41.
    TRingBuffer ring(2048);
    TMsgRecord m;
    // AA followed by anything other than FE or 22 is kept as the data byte AA and counts in the
    // checksum as such.
    const uint8_t k = uint8_t(-(0x00 + 0x3A + 0xAA + 0x41));
    Put(ring, {0x24, 0x05, 0x00, 0x3A, 0xAA, 0x41, k});
    ASSERT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);
    EXPECT_EQ(Message(m), (Bytes{0x3A, 0xAA, 0x41}));
}

TEST(FrameExtract, ChecksumEscapePairCutBetweenItsTwoBytes)
{
    // Message 3A A2 with H 00 has the checksum 0x24, sent as AA FE.
    const Bytes frame = {0x24, 0x04, 0x00, 0x3A, 0xA2, 0xAA, 0xFE};
    TRingBuffer ring(2048);
    TMsgRecord m;
    // Everything but the final FE: TakeFrame reports incomplete and leaves all six bytes in the
    // ring.
    Put(ring, Bytes(frame.begin(), frame.end() - 1));
    EXPECT_EQ(TakeFrame(ring, m), TFrameResult::frIncomplete);
    EXPECT_EQ(ring.Count(), 6u) << "nothing consumed while the pair is cut";
    Put(ring, {0xFE});
    ASSERT_EQ(TakeFrame(ring, m), TFrameResult::frFrame);
    EXPECT_EQ(Message(m), (Bytes{0x3A, 0xA2}));
    EXPECT_EQ(m.data[m.length], 0x24) << "the checksum is kept behind the counted bytes";
    EXPECT_EQ(ring.Count(), 0u);
}

TEST(FrameExtract, ThirdHeaderByteCountsInTheChecksum)
{
    // 1F + A5 + 01 = 0xC5, so K = 0x3B. The refused cases keep a K that leaves out H or belongs to
    // another H.
    struct Case {
        uint8_t h;
        uint8_t k;
        TFrameResult result;
    };
    // Message A5 01: K = -(H + A5 + 01).
    const Case cases[] = {
        {0x00, 0x5A, TFrameResult::frFrame},       {0x01, 0x59, TFrameResult::frFrame},
        {0x1F, 0x3B, TFrameResult::frFrame},       {0x1F, 0x5A, TFrameResult::frNone}, // K without H
        {0x01, 0x5A, TFrameResult::frNone},
    };
    // Every case leaves the ring empty. A frame with a bad checksum is consumed, and TakeFrame
    // reports frNone.
    for (const Case& c : cases) {
        TRingBuffer ring(2048);
        TMsgRecord m;
        Put(ring, {0x24, 0x04, c.h, 0xA5, 0x01, c.k});
        EXPECT_EQ(TakeFrame(ring, m), c.result) << int(c.h) << " " << int(c.k);
        EXPECT_EQ(ring.Count(), 0u);
        if (c.result == TFrameResult::frFrame) {
            EXPECT_EQ(Message(m), (Bytes{0xA5, 0x01}));
        }
    }
}

TEST(FrameExtract, BadChecksumGivesUpOnlyItsStartByte)
{
    TRingBuffer ring(2048);
    TMsgRecord m;
    // The first copy has K = 5B, one too many. After the bad-checksum result the ring holds 6
    // bytes, the second copy, which then comes out.
    Put(ring, {0x24, 0x04, 0x00, 0xA5, 0x01, 0x5B, 0x24, 0x04, 0x00, 0xA5, 0x01, 0x5A});
    EXPECT_EQ(ExtractFrame(ring, m), TFrameResult::frBadChecksum);
    EXPECT_EQ(ring.Count(), 6u);
    EXPECT_EQ(ExtractFrame(ring, m), TFrameResult::frFrame);

    // A noise header whose "frame" ends inside the real one: only the noise's
    // start byte is given up, and the real frame follows.
    TRingBuffer r2(2048);
    // The noise 24 03 would take 00 24 03 as its body, but it meets a raw 0x24 there and reports
    // frBroken. The reply 24 03 02 01 FD follows, with 02 + 01 + FD = 0x100.
    Put(r2, {0x24, 0x03, 0x00, 0x24, 0x03, 0x02, 0x01, 0xFD});
    EXPECT_EQ(ExtractFrame(r2, m), TFrameResult::frBroken);
    ASSERT_EQ(ExtractFrame(r2, m), TFrameResult::frFrame);
    EXPECT_EQ(Message(m), (Bytes{0x01}));
}

// The reply 24 03 02 01 FD (message 01) behind a little noise: the first copy
// gets through, at once when the noise gives itself away, otherwise once its
// bytes have stopped coming.
TEST(FrameExtract, NoiseBeforeAShortReplyCostsOnlyTheNoise)
{
    const Bytes reply = {0x24, 0x03, 0x02, 0x01, 0xFD};
    struct Case {
        Bytes noise;
        bool needsStall; // the noise reads as the header of a longer frame
    };
    const Case cases[] = {
        {{0x24}, true},                   // 24 24 03: a 36-byte frame that never comes
        {{0x24, 0xFA, 0x00}, false},      // its body meets the reply's start byte
        {{0x24, 0x24}, true},
        {{0x24, 0x10, 0x00, 0xAA}, false},
        {{0x11, 0x24, 0x02}, false},      // a bad header
        {{0x24, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04}, false}, // whole, bad checksum
    };
    for (const Case& c : cases) {
        TRingBuffer ring(2048);
        TMsgRecord m;
        Put(ring, c.noise);
        Put(ring, reply);
        const TFrameResult first = TakeFrame(ring, m);
        // The third argument tells TakeFrame that bytes have stopped coming. A frame still waiting
        // for the rest of its length is then given up, and the reply behind it is found.
        if (c.needsStall) {
            EXPECT_EQ(first, TFrameResult::frIncomplete) << ::testing::PrintToString(c.noise);
            ASSERT_EQ(TakeFrame(ring, m, true), TFrameResult::frFrame) << ::testing::PrintToString(c.noise);
        } else {
            ASSERT_EQ(first, TFrameResult::frFrame) << ::testing::PrintToString(c.noise);
        }
        EXPECT_EQ(Message(m), (Bytes{0x01})) << ::testing::PrintToString(c.noise);
        EXPECT_EQ(ring.Count(), 0u);
    }
}

TEST(FrameExtract, RandomNoiseNeverCostsTheValidFrameAfterIt)
{
    // Seeded and bounded: any noise, then one valid frame that arrives whole.
    std::mt19937 rng(20261209);
    for (int round = 0; round < 3000; ++round) {
        Bytes noise(rng() % 80);
        for (auto& b : noise)
            b = uint8_t(rng() % 4 == 0 ? 0x24 : rng()); // rich in start bytes
        // One to 20 message bytes and H below 0x20 keep the frame valid. L counts H, the message
        // and K, before escaping.
        Bytes message(1 + rng() % 20);
        for (auto& b : message)
            b = uint8_t(rng());
        const uint8_t h = uint8_t(rng() % 0x20);
        uint8_t sum = h;
        for (uint8_t b : message)
            sum = uint8_t(sum + b);
        Bytes frame = {0x24, uint8_t(message.size() + 2), h};
        // Escapes as EncodeFrame does in the worked examples: 0x24 as AA FE and 0xAA as AA 22.
        // This applies to the message and K only, never to the start byte, L or H.
        auto putEscaped = [&](uint8_t b) {
            if (b == 0x24)
                frame.insert(frame.end(), {0xAA, 0xFE});
            else if (b == 0xAA)
                frame.insert(frame.end(), {0xAA, 0x22});
            else
                frame.push_back(b);
        };
        for (uint8_t b : message)
            putEscaped(b);
        putEscaped(uint8_t(-sum));

        TRingBuffer ring(2048);
        Put(ring, noise);
        Put(ring, frame);
        bool taken = false;
        TMsgRecord m;
        // Ticks while bytes keep coming, then ticks after they have stopped.
        for (int tick = 0; tick < 200 && !taken; ++tick) {
            // The first 100 ticks pass false, as while bytes keep coming, and the next 100 pass
            // true. frNone means nothing is left to take, so the round stops.
            const TFrameResult r = TakeFrame(ring, m, tick >= 100);
            taken = r == TFrameResult::frFrame && Message(m) == message;
            if (r == TFrameResult::frNone)
                break;
        }
        EXPECT_TRUE(taken) << "round " << round;
    }
}
