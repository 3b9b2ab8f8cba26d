/*
 * Follows a sync frame from its authentication code, through the 32-byte prefix it travels behind,
 * to the receiver's decision to admit or drop it. The sender takes a number from the frame
 * counter, encodes it in the body and computes the code over label, sender, receiver and body. The
 * receiver looks up the pair key by the sender's name, checks the code and then asks the replay
 * guard about the counter. Handshake frames carry a zero prefix instead and need no pair key. The
 * later tests take the guard and the counter alone, since numbers that rise per sender are what
 * the two must agree on.
 */
#include "PeerTestSupport.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerFrameAuthenticator.hpp"
#include "app/sync/peer/MultipeerFrameCounter.hpp"
#include "app/sync/peer/MultipeerReplayGuard.hpp"
#include "platform/crypto/HmacSha256.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Auth = MultipeerFrameAuthenticator;
using Drop = Auth::Drop;
using testing::countingKey;
using testing::peerBytesOf;
using testing::peerHexBytes;

// Sender and receiver names are part of what the code covers, so both computers must use the same
// spelling for a frame to verify.
constexpr const char* office = "Office Mac";
constexpr const char* laptop = "Laptop";

TEST(MultipeerFrameAuthenticatorTest, CodeBindsLabelSenderReceiverAndBody) {
    const Bytes body = peerBytesOf(R"({"counter":1766000000000000,"nonce":"n1","tag":"ping"})");
    EXPECT_EQ(Auth::macInput(body, office, laptop),
              peerHexBytes("0000001e76656c6d6f72612e6d756c7469706565722e6672616d652d6d61632e76310000000a4f666669636520"
                           "4d6163000000064c6170746f707b22636f756e746572223a313736363030303030303030303030302c226e6f6e"
                           "6365223a226e31222c22746167223a2270696e67227d"));
    // The expected codes are fixed values, so a change to the label, the field order or the length
    // prefixes fails here even if mac and verify still agree with each other.
    EXPECT_EQ(Auth::mac(body, office, laptop, countingKey()),
              peerHexBytes("b20601feb65d25d580a509502e9384d9816ddc672eaf76bfc75c06c4e25ca359"));
    // The other direction under the same pair key is another code.
    EXPECT_EQ(Auth::mac(body, laptop, office, countingKey()),
              peerHexBytes("b09d40bf641dfa89db85a52a14f16aa614b812690f7cf9dc1dea6e965efd0636"));
}

TEST(MultipeerFrameAuthenticatorTest, VerifyAcceptsOnlyTheExactCode) {
    const Bytes key = countingKey();
    const Bytes body = MultipeerFrame(MultipeerFrame::Ping{"n"}).encoded(42);
    const Bytes mac = Auth::mac(body, office, laptop, key);
    EXPECT_TRUE(Auth::verify(body, mac, office, laptop, key));

    // One byte too few, one too many and none at all: the length must match as well as the
    // content, so a correct 32-byte start of a longer code is not enough.
    Bytes shorter(mac.begin(), mac.end() - 1);
    Bytes longer = mac;
    longer.push_back(0);
    EXPECT_FALSE(Auth::verify(body, shorter, office, laptop, key));
    EXPECT_FALSE(Auth::verify(body, longer, office, laptop, key));
    EXPECT_FALSE(Auth::verify(body, {}, office, laptop, key));
    // Changing a single bit in any position must be noticed, which a comparison that stops early
    // or skips bytes would fail. The loop below asks the same of the body.
    for (std::size_t i = 0; i < mac.size(); ++i) {
        Bytes flipped = mac;
        flipped[i] ^= 0x01;
        EXPECT_FALSE(Auth::verify(body, flipped, office, laptop, key)) << "code byte " << i;
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        Bytes flipped = body;
        flipped[i] ^= 0x01;
        EXPECT_FALSE(Auth::verify(flipped, mac, office, laptop, key)) << "body byte " << i;
    }
    EXPECT_FALSE(Auth::verify(body, mac, laptop, office, key));
    EXPECT_FALSE(Auth::verify(body, mac, office, "Laptop2", key));
    // Joined without lengths, "Office Ma" + "cLaptop" and "Office Mac" + "Laptop" are the same
    // text. The lengths 9 and 7 against 10 and 6 are what tell them apart.
    EXPECT_FALSE(Auth::verify(body, mac, "Office Ma", "cLaptop", key)); // the names are length-prefixed
    EXPECT_FALSE(Auth::verify(body, mac, office, laptop, Bytes(32, 1)));
}

TEST(MultipeerFrameAuthenticatorTest, WireFormsArePrefixThenBody) {
    // The body starts at offset 32 in both forms. For a handshake the prefix is all zeros, and the
    // receiver takes that as "no code" and not as a code that failed.
    const Bytes handshakeBody = MultipeerFrame(MultipeerFrame::PairAck{"d", Bytes{1}}).encoded();
    const Bytes handshake = Auth::handshakeMessage(handshakeBody);
    ASSERT_EQ(handshake.size(), 32 + handshakeBody.size());
    EXPECT_EQ(Bytes(handshake.begin(), handshake.begin() + 32), Bytes(32, 0));
    EXPECT_EQ(handshake[32], '{');

    const Bytes body = MultipeerFrame(MultipeerFrame::Blobs{}).encoded(7);
    const Bytes message = Auth::syncMessage(body, office, laptop, countingKey());
    EXPECT_EQ(Bytes(message.begin(), message.begin() + 32), Auth::mac(body, office, laptop, countingKey()));
    EXPECT_EQ(Bytes(message.begin() + 32, message.end()), body);
}

// A frame whose code covers its body alone, binding neither direction nor counter.
Bytes bareCodeMessage(const Bytes& body) {
    // The key is the right pair key, so what the receiver objects to can only be the input the
    // code was computed over.
    const auto code = HmacSha256::authenticationCode(body, countingKey());
    Bytes message(code.begin(), code.end());
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// The receiving side: "Laptop" holds the pair record of "Office Mac".
class MultipeerFrameReceptionTest : public ::testing::Test {
protected:
    // The record is filed under the sender's name because the receiver finds the pair key by the
    // name a message claims to come from.
    void SetUp() override { laptopStore.save(countingKey(), office); }

    // All calls in one test share laptopGuard, so a counter admitted by one call still counts in
    // the next.
    Auth::Reception atLaptop(const Bytes& message, const std::string& sender = office) {
        return Auth::receive(message, sender, laptop, laptopStore, laptopGuard);
    }
    Bytes fromOffice(const MultipeerFrame& frame, std::uint64_t counter) {
        return Auth::syncMessage(frame.encoded(counter), office, laptop, countingKey());
    }

    ManualClock clock;
    std::shared_ptr<testing::ScriptedSecretBackend> laptopBackend = std::make_shared<testing::ScriptedSecretBackend>();
    LocalSyncSecretStore laptopStore{laptopBackend, clock};
    MultipeerReplayGuard laptopGuard;
};

TEST_F(MultipeerFrameReceptionTest, EachRuleDropsWhatItShould) {
    const MultipeerFrame blobs{MultipeerFrame::Blobs{}};
    const MultipeerFrame ack{MultipeerFrame::PairAck{"d", Bytes{1, 2}}};
    struct Case {
        const char* name;
        // The message is what arrives, the sender the name it is received under; an empty drop
        // means the frame must be admitted.
        Bytes message;
        std::string sender;
        std::optional<Drop> drop;
    };
    const Bytes plainBody = blobs.encoded();
    // Each case departs from a sound message in one respect, so the reason reported can be traced
    // to one rule. A handshake is admitted even from "Stranger", who has no record, since pairing
    // has to start before a key exists. The reverse also holds: a handshake frame behind a valid
    // code is dropped, as is a sync frame behind zeros.
    const std::vector<Case> cases{
        {"prefix only", Bytes(32, 0), office, Drop::shortMessage},
        {"shorter than a prefix", Bytes(5, 1), office, Drop::shortMessage},
        {"handshake from anyone", Auth::handshakeMessage(ack.encoded()), "Stranger", std::nullopt},
        {"sync frame without a code", Auth::handshakeMessage(blobs.encoded(1)), office, Drop::unauthenticatedSyncFrame},
        {"zero prefix, not a frame", Auth::handshakeMessage(peerBytesOf("{}")), office, Drop::undecodable},
        {"unpaired sender", Auth::syncMessage(blobs.encoded(1), "Stranger", laptop, countingKey()), "Stranger",
         Drop::unpairedPeer},
        {"code under another key", Auth::syncMessage(blobs.encoded(1), office, laptop, Bytes(32, 5)), office,
         Drop::macMismatch},
        {"code over the bare body", bareCodeMessage(blobs.encoded(1)), office, Drop::macMismatch},
        {"authenticated, not a frame", Auth::syncMessage(peerBytesOf("[1]"), office, laptop, countingKey()), office,
         Drop::undecodable},
        {"handshake with a code", Auth::syncMessage(ack.encoded(), office, laptop, countingKey()), office,
         Drop::pairingFrameWithMac},
        {"no counter", Auth::syncMessage(plainBody, office, laptop, countingKey()), office, Drop::missingCounter},
        {"sound", fromOffice(blobs, 10), office, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto reception = atLaptop(c.message, c.sender);
        EXPECT_EQ(reception.drop, c.drop) << c.name;
        // Frame and drop reason exclude each other, so a caller may test either one.
        EXPECT_EQ(reception.frame.has_value(), !c.drop.has_value()) << c.name;
    }
    EXPECT_FALSE(atLaptop(Auth::handshakeMessage(peerBytesOf("{}"))).decodeError.empty());
}

TEST_F(MultipeerFrameReceptionTest, RecordedFramesCannotBeReplayedOrReflected) {
    const MultipeerFrame ping{MultipeerFrame::Ping{"n"}};
    const Bytes first = fromOffice(ping, 100);
    const Bytes second = fromOffice(ping, 101);

    EXPECT_EQ(atLaptop(first).frame, ping);
    // The same message again, or an older one after a newer, is refused.
    EXPECT_EQ(atLaptop(first).drop, Drop::replayed);
    EXPECT_EQ(atLaptop(second).frame, ping);
    EXPECT_EQ(atLaptop(first).drop, Drop::replayed);
    EXPECT_EQ(atLaptop(second).drop, Drop::replayed);
    // The guard stands at the highest counter admitted; the repeats of 100 and 101 have not
    // changed it.
    EXPECT_EQ(laptopGuard.lastAdmitted(office), 101u);

    // The office computer holds the same pair key; a frame it sent, handed back
    // to it as if the laptop had sent it, does not verify.
    ManualClock officeClock;
    LocalSyncSecretStore officeStore{std::make_shared<InMemoryLocalSyncSecretBackend>(), officeClock};
    officeStore.save(countingKey(), laptop);
    MultipeerReplayGuard officeGuard;
    // The office checks the code with laptop as sender and office as receiver, while it was
    // computed the other way round, so the shared key does not help.
    EXPECT_EQ(Auth::receive(fromOffice(ping, 500), laptop, office, officeStore, officeGuard).drop, Drop::macMismatch);
    // Counter 7 is admitted although 500 was presented just before. Had the refused frame reached
    // the guard, 7 would count as replayed, so the code has to be checked before the counter is
    // recorded.
    const Bytes fromLaptop = Auth::syncMessage(ping.encoded(7), laptop, office, countingKey());
    EXPECT_EQ(Auth::receive(fromLaptop, laptop, office, officeStore, officeGuard).frame, ping);
    // A refused frame never moves the guard.
    EXPECT_EQ(officeGuard.lastAdmitted(laptop), 7u);
}

TEST_F(MultipeerFrameReceptionTest, AKeyThatCannotBeReadIsNoKey) {
    // No key is named, so the failure applies to retrieval in general. The frame itself is sound;
    // the receiver treats the unreadable key as an unpaired sender and leaves the guard untouched.
    laptopBackend->fail(testing::ScriptedSecretBackend::Op::retrieve);
    EXPECT_EQ(atLaptop(fromOffice(MultipeerFrame(MultipeerFrame::Ping{"n"}), 1)).drop, Drop::unpairedPeer);
    EXPECT_EQ(laptopGuard.lastAdmitted(office), std::nullopt);
}

// A first counter of 0 is admitted, so "nothing seen yet" must be kept apart from "last seen 0".
// Senders are tracked separately: b may use 0 after a has used it, and a's 5 does not hold back
// b's 1.
TEST(MultipeerReplayGuardTest, EachSenderMustCountUp) {
    MultipeerReplayGuard guard;
    EXPECT_TRUE(guard.admit("a", 0));
    EXPECT_FALSE(guard.admit("a", 0));
    EXPECT_TRUE(guard.admit("b", 0));
    EXPECT_TRUE(guard.admit("a", 5));
    EXPECT_FALSE(guard.admit("a", 4));
    EXPECT_TRUE(guard.admit("b", 1));
    EXPECT_EQ(guard.lastAdmitted("a"), 5u);
    EXPECT_EQ(guard.lastAdmitted("c"), std::nullopt);
}

// A number is the wall clock in microseconds, or the last number plus one when the clock has not
// passed it.
TEST(MultipeerFrameCounterTest, FollowsTheWallClockAndNeverRepeats) {
    using namespace std::chrono;
    const system_clock::time_point start(microseconds(1'766'000'000'000'000));
    ManualClock clock(start);
    MultipeerFrameCounter counter(clock);
    EXPECT_EQ(counter.next(), 1'766'000'000'000'000u);
    EXPECT_EQ(counter.next(), 1'766'000'000'000'001u); // within one microsecond
    clock.advance(seconds(1));
    EXPECT_EQ(counter.next(), 1'766'000'001'000'000u);
    // An hour back, the clock reads far below the last number, so the counter goes on from
    // ...001'000'000 to ...001'000'001.
    clock.setWallNow(start - hours(1)); // the clock stepped back
    EXPECT_EQ(counter.next(), 1'766'000'001'000'001u);

    // After a restart, a later clock starts above everything sent before.
    clock.setWallNow(start + seconds(2));
    // The new counter remembers nothing of the old one and relies on the clock alone: two seconds
    // after the start lies above the last number, which was one second and one microsecond after
    // it.
    MultipeerFrameCounter restarted(clock);
    EXPECT_GT(restarted.next(), 1'766'000'001'000'001u);

    // Ten seconds before the epoch would be negative, which an unsigned number cannot hold; the
    // count starts at 0 instead of wrapping to a huge value that later numbers could not exceed.
    ManualClock early{system_clock::time_point(seconds(-10))};
    MultipeerFrameCounter beforeEpoch(early);
    EXPECT_EQ(beforeEpoch.next(), 0u);
    EXPECT_EQ(beforeEpoch.next(), 1u);
}

TEST(MultipeerFrameCounterTest, ThreadsNeverShareANumber) {
    // Nobody advances this clock, so the threads compete for the "last plus one" step, where an
    // unguarded read and write would hand out duplicates.
    ManualClock clock;
    MultipeerFrameCounter counter(clock);
    constexpr int perThread = 2000;
    // Sized before the threads start, so the references they hold to their own lists stay valid
    // and no list is shared.
    std::vector<std::vector<std::uint64_t>> taken(4);
    std::vector<std::thread> threads;
    for (auto& mine : taken) {
        threads.emplace_back([&counter, &mine] {
            for (int i = 0; i < perThread; ++i) mine.push_back(counter.next());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& mine : taken) {
        for (std::size_t i = 1; i < mine.size(); ++i) EXPECT_LT(mine[i - 1], mine[i]);
        all.insert(mine.begin(), mine.end());
    }
    // Four threads taking 2000 each must leave 8000 distinct numbers; the set would swallow a
    // duplicate and come out smaller.
    EXPECT_EQ(all.size(), 4u * perThread);
}

} // namespace
} // namespace velmora
