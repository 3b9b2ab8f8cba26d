// Token processing, accepting (with the share password), declining and
// cancelling: their guards, their writes and their audit events.
#include "InvitationTestSupport.hpp"

#include "app/collaboration/CollaborationError.hpp"
#include "platform/foundation/Base64.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::invitation_answer_tests {

using invitation_test_support::InvitationFixture;
using invitation_test_support::invitationErrorOf;
using Case = InvitationError::Case;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class InvitationAnswerTest : public InvitationFixture {
protected:
    PinboardInvitation received = invitation();
    PinboardInvitation other = invitation("22222222-2222-4222-8222-222222222222");
    std::unique_ptr<InvitationManager> manager;

    void SetUp() override {
        collaboration.user = ada();
        collaboration.pinboards = {pinboard(received)};
        store(received);
        store(other);
        manager = make();
        manager->setReceivedInvitations({other, received, other});
    }

    void expectNothingChanged() {
        EXPECT_EQ(storedStatus(received.id), "pending");
        EXPECT_EQ(idsOf(manager->receivedInvitations()), (std::vector<Uuid>{other.id, received.id, other.id}));
        EXPECT_TRUE(audit.events.empty());
    }

    void expectOneAuditEvent(std::map<std::string, std::string> details) {
        ASSERT_EQ(audit.events.size(), 1u);
        EXPECT_EQ(audit.events.front().type, SecurityAuditEvent::EventType::dataAccess);
        EXPECT_EQ(audit.events.front().severity, SecurityAuditEvent::Severity::info);
        EXPECT_EQ(audit.events.front().timestamp, now());
        EXPECT_EQ(audit.events.front().details, details);
    }
};

// --- Token processing ------------------------------------------------------------

TEST_F(InvitationAnswerTest, TokenProcessingGivesTheDetailsAndWritesItsAuditEvent) {
    SharedPinboard& board = collaboration.pinboards.front();
    board.members.push_back(PinboardMember::make(ada().id, PinboardRole::viewer, {}, std::nullopt, now()));
    board.members.push_back(PinboardMember::make(uuid("C0C0C0C0-0000-4000-8000-00000000000C"), PinboardRole::viewer,
                                                 {}, std::nullopt, now()));
    board.members.back().isActive = false;

    const std::string token = signedToken(received);
    const InvitationDetails details = run(manager->processInvitationToken(token));
    EXPECT_EQ(details.invitation, received);
    EXPECT_EQ(details.pinboard, board);
    EXPECT_EQ(details.inviterName, "Unknown User");
    EXPECT_EQ(details.memberCount, 3) << "two active members and one inactive";
    EXPECT_TRUE(details.isCurrentUserMember);
    expectOneAuditEvent(detailsFor("process_invitation_token", received));
    EXPECT_EQ(manager->tokenValidationCache(), (std::map<std::string, Date>{{token, now()}}));
    EXPECT_EQ(idsOf(manager->receivedInvitations()), (std::vector<Uuid>{other.id, received.id, other.id}))
        << "processing a token answers nothing";
}

TEST_F(InvitationAnswerTest, TokenProcessingRefusesInItsOrder) {
    struct RefusalCase {
        const char* name;
        // Prepares the world and gives the token to process.
        std::function<std::string()> prepare;
        std::optional<Case> expected; // nothing: the database's "unknown item" passes through
        bool attemptCounted;
        // The signature and end held, so the token's validation time is kept
        // although the invitation or its pinboard is then refused.
        bool validated = false;
    };
    const std::vector<RefusalCase> cases{
        {"31 characters", [&] { return std::string(31, 'a'); }, Case::invalidTokenFormat, false},
        {"a signed token with a URL-safe character", [&] { return "-" + signedToken(received); },
         Case::invalidTokenFormat, false},
        // An invitation's own random token passes the format check but carries no signature.
        {"an unsigned token", [&] { return received.token + std::string(32, 'x'); }, Case::invalidTokenFormat, true},
        {"the attempt limit",
         [&] {
             const std::string token = signedToken(received);
             for (int i = 0; i < 10; ++i) tokens.checkTokenValidationRateLimit(token);
             return token;
         },
         Case::rateLimitExceeded, false},
        {"two dots", [&] { return signedToken(received) + ".AAAA"; }, Case::invalidTokenFormat, true},
        {"another key's signature",
         [&] {
             const std::string token = signedToken(received);
             keys->key = Bytes(32, 0x42);
             return token;
         },
         Case::invalidTokenSignature, true},
        {"a token that ends now", [&] { return signedToken(received, 0); }, Case::invitationExpired, true},
        {"no record",
         [&] {
             database->removeRecord(CKRecordID{received.id.uuidString(), PinboardCloudRecords::invitationZoneID()});
             return signedToken(received);
         },
         std::nullopt, true},
        {"an answered invitation",
         [&] {
             PinboardInvitation accepted = received;
             accepted.status = InvitationStatus::accepted;
             store(accepted);
             return signedToken(received);
         },
         Case::invitationExpired, true, true},
        {"an invitation that ends now",
         [&] {
             PinboardInvitation ending = received;
             ending.expiresAt = now();
             store(ending);
             return signedToken(received);
         },
         Case::invitationExpired, true, true},
        {"a pinboard the manager does not hold",
         [&] {
             collaboration.pinboards.clear();
             return signedToken(received);
         },
         Case::pinboardNotFound, true, true},
        {"a pinboard no longer shared",
         [&] {
             collaboration.pinboards.front().isShared = false;
             return signedToken(received);
         },
         Case::pinboardNoLongerShared, true, true},
    };
    (void)tokens.getTokenSigningKey();
    const std::optional<Bytes> signingKey = keys->key;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh world, after the attempts of the one before have left the window.
        main.advance(std::chrono::seconds(61));
        keys->key = signingKey;
        collaboration.pinboards = {pinboard(received)};
        store(received);

        const std::string token = c.prepare();
        // Attempts made at this moment (older ones leave the entry when it is rewritten).
        const auto attempts = [&] {
            const auto stored = defaults->arrayForKey(InvitationTokens::validationAttemptKey(token));
            if (!stored) return std::size_t{0};
            return static_cast<std::size_t>(std::count_if(stored->begin(), stored->end(), [&](const DefaultsValue& d) {
                return d.is<Date>() && *d.getIf<Date>() == now();
            }));
        };
        const std::size_t before = attempts();
        std::optional<Case> error;
        std::optional<int> cloudCode;
        try {
            (void)run(manager->processInvitationToken(token));
        } catch (const InvitationError& caught) {
            error = caught.errorCase();
        } catch (const CKError& caught) {
            cloudCode = caught.code();
        }
        if (c.expected) {
            EXPECT_EQ(error, c.expected);
        } else {
            EXPECT_EQ(cloudCode, 11);
        }
        EXPECT_EQ(attempts() - before, c.attemptCounted ? 1u : 0u);
        EXPECT_TRUE(audit.events.empty());
        EXPECT_EQ(manager->tokenValidationCache().contains(token), c.validated);
    }
}

// --- Accepting ----------------------------------------------------------------------

TEST_F(InvitationAnswerTest, AcceptingJoinsWritesTheStatusAndDropsTheReceivedEntry) {
    testing::LogCapture log("Invitations");
    run(manager->acceptInvitation(received, std::nullopt));
    EXPECT_EQ(collaboration.accepted, std::vector<PinboardInvitation>{received});
    EXPECT_EQ(storedStatus(received.id), "accepted");
    EXPECT_EQ(storedStatus(other.id), "pending");
    EXPECT_EQ(idsOf(manager->receivedInvitations()), (std::vector<Uuid>{other.id, other.id}));
    expectOneAuditEvent(detailsFor("accept_invitation", received));
    EXPECT_TRUE(contains(log.lines(), "Accepted invitation " + received.id.uuidString()));
}

TEST_F(InvitationAnswerTest, AcceptingIsGuardedBeforeAnythingChanges) {
    struct GuardCase {
        const char* name;
        std::function<void(PinboardInvitation&)> change;
        Case expected;
    };
    const std::vector<GuardCase> cases{
        {"no one signed in", [&](PinboardInvitation&) { collaboration.user.reset(); }, Case::userNotAuthenticated},
        {"ends exactly now", [&](PinboardInvitation& value) { value.expiresAt = now(); },
         Case::invitationExpired},
        {"already declined", [&](PinboardInvitation& value) { value.status = InvitationStatus::declined; },
         Case::invitationExpired},
        {"an address differing in case", [&](PinboardInvitation& value) { value.email = "Ada@example.org"; },
         Case::invitationNotForUser},
        {"someone else's address", [&](PinboardInvitation& value) { value.email = "eve@example.org"; },
         Case::invitationNotForUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collaboration.user = ada();
        PinboardInvitation value = received;
        c.change(value);
        EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(value, std::nullopt)); }), c.expected);
        EXPECT_TRUE(collaboration.accepted.empty());
        expectNothingChanged();
    }
}

TEST_F(InvitationAnswerTest, AFailureOfTheCollaborationManagerPassesThroughUnchanged) {
    collaboration.acceptFailure = std::make_exception_ptr(CollaborationError::pinboardNotFound());
    EXPECT_THROW(run(manager->acceptInvitation(received, std::nullopt)), CollaborationError);
    expectNothingChanged();
}

TEST_F(InvitationAnswerTest, AFailedStatusWriteAfterJoiningKeepsTheEntryAndWritesNoAuditEvent) {
    database->failSave(received.id.uuidString(), CKError(4, "The network is down"));
    EXPECT_THROW(run(manager->acceptInvitation(received, std::nullopt)), CKError);
    EXPECT_EQ(collaboration.accepted.size(), 1u) << "the membership made stays";
    expectNothingChanged();
}

TEST_F(InvitationAnswerTest, APasswordProtectedPinboardNeedsItsPassword) {
    ShareSettings& settings = collaboration.pinboards.front().shareSettings;
    settings.passwordProtected = true;
    settings.setSharePassword("correct horse");

    testing::LogCapture log("Invitations");
    EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(received, std::nullopt)); }),
              Case::userNotAuthenticated);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(received, std::string("Correct horse"))); }),
              Case::userNotAuthenticated);
    EXPECT_TRUE(contains(log.lines(), "Validating password for invitation " + received.id.uuidString()));
    EXPECT_TRUE(collaboration.accepted.empty());
    expectNothingChanged();

    run(manager->acceptInvitation(received, std::string("correct horse")));
    EXPECT_EQ(storedStatus(received.id), "accepted");
}

TEST_F(InvitationAnswerTest, APinboardTheManagerDoesNotHoldCannotBeJoinedPastItsPassword) {
    // Without the pinboard there is nothing to check a password against: the acceptance stops
    // before the collaboration manager is asked, with or without a password.
    collaboration.pinboards.clear();
    EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(received, std::nullopt)); }),
              Case::pinboardNotFound);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(received, std::string("guess"))); }),
              Case::pinboardNotFound);
    EXPECT_TRUE(collaboration.accepted.empty());
    expectNothingChanged();
}

TEST_F(InvitationAnswerTest, ProtectionWithoutAStoredVerifierRefusesEveryPassword) {
    collaboration.pinboards.front().shareSettings.passwordProtected = true;
    EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(received, std::string("anything"))); }),
              Case::userNotAuthenticated);
    expectNothingChanged();
}

TEST_F(InvitationAnswerTest, APasswordForAnUnprotectedPinboardIsIgnored) {
    collaboration.pinboards.front().shareSettings.setSharePassword("left over");
    run(manager->acceptInvitation(received, std::string("wrong")));
    EXPECT_EQ(storedStatus(received.id), "accepted");
}

TEST_F(InvitationAnswerTest, ThePasswordCheckFindsTheInvitationsPinboard) {
    ShareSettings& settings = collaboration.pinboards.front().shareSettings;
    settings.passwordProtected = true;
    settings.setSharePassword("correct horse");

    // Listed: no record is read.
    const auto reads = database->callCount(InMemoryCloudKitDatabase::Operation::record);
    run(manager->validateInvitationPassword(received.id, "correct horse"));
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::record), reads);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->validateInvitationPassword(received.id, "wrong")); }),
              Case::userNotAuthenticated);

    // Not listed: read from its record.
    manager->setReceivedInvitations({});
    run(manager->validateInvitationPassword(received.id, "correct horse"));
    EXPECT_GT(database->callCount(InMemoryCloudKitDatabase::Operation::record), reads);

    collaboration.pinboards.clear();
    EXPECT_EQ(invitationErrorOf([&] { run(manager->validateInvitationPassword(received.id, "correct horse")); }),
              Case::pinboardNotFound);
}

// --- Declining ----------------------------------------------------------------------

TEST_F(InvitationAnswerTest, DecliningIsAllowedWhateverTheStateAndEnd) {
    struct DeclineCase {
        const char* name;
        std::function<void(PinboardInvitation&)> change;
        std::optional<std::string> reason;
        std::string auditReason;
        std::string noticeReason;
    };
    const std::vector<DeclineCase> cases{
        {"pending, no reason", [](PinboardInvitation&) {}, std::nullopt, "not_specified", "no reason provided"},
        {"ends exactly now", [&](PinboardInvitation& value) { value.expiresAt = now(); }, std::string("busy"), "busy",
         "<private>"},
        {"already accepted", [](PinboardInvitation& value) { value.status = InvitationStatus::accepted; },
         std::nullopt, "not_specified", "no reason provided"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(received);
        audit.events.clear();
        manager->setReceivedInvitations({other, received});
        PinboardInvitation value = received;
        c.change(value);

        testing::LogCapture log("Invitations");
        run(manager->declineInvitation(value, c.reason));
        EXPECT_EQ(storedStatus(received.id), "declined");
        EXPECT_EQ(idsOf(manager->receivedInvitations()), std::vector<Uuid>{other.id});
        auto details = detailsFor("decline_invitation", received);
        details["reason"] = c.auditReason;
        expectOneAuditEvent(details);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "Invitation " + received.id.uuidString() + " was declined: " + c.noticeReason,
                                   "Declined invitation " + received.id.uuidString()}));
    }
}

TEST_F(InvitationAnswerTest, DecliningIsGuardedAndAFailedWriteChangesNothing) {
    collaboration.user.reset();
    EXPECT_EQ(invitationErrorOf([&] { run(manager->declineInvitation(received, std::nullopt)); }),
              Case::userNotAuthenticated);
    collaboration.user = ada();
    PinboardInvitation capitalised = received;
    capitalised.email = "ADA@example.org";
    EXPECT_EQ(invitationErrorOf([&] { run(manager->declineInvitation(capitalised, std::nullopt)); }),
              Case::invitationNotForUser);
    expectNothingChanged();

    database->failSave(received.id.uuidString(), CKError(4, "The network is down"));
    testing::LogCapture log("Invitations");
    EXPECT_THROW(run(manager->declineInvitation(received, std::string("busy"))), CKError);
    expectNothingChanged();
    EXPECT_TRUE(log.lines().empty()) << "no decline notice either";
}

// --- Cancelling ----------------------------------------------------------------------

class InvitationCancelTest : public InvitationAnswerTest {
protected:
    PinboardInvitation sent = [this] {
        PinboardInvitation value = invitation("33333333-3333-4333-8333-333333333333");
        value.invitedBy = ada().id;
        value.email = "bob@example.org";
        return value;
    }();
    PinboardInvitation keep = invitation("44444444-4444-4444-8444-444444444444");

    void SetUp() override {
        InvitationAnswerTest::SetUp();
        store(sent);
        manager->setActiveInvitations({keep, sent, other, sent});
        manager->setSentInvitations({sent, keep});
    }
};

TEST_F(InvitationCancelTest, TheSenderCancelsAndTheEntryLeavesBothLists) {
    testing::LogCapture log("Invitations");
    run(manager->cancelInvitation(sent));
    EXPECT_EQ(storedStatus(sent.id), "cancelled");
    EXPECT_EQ(idsOf(manager->activeInvitations()), (std::vector<Uuid>{keep.id, other.id}));
    EXPECT_EQ(idsOf(manager->sentInvitations()), std::vector<Uuid>{keep.id});
    expectOneAuditEvent(detailsFor("cancel_invitation", sent));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Cancelled invitation " + sent.id.uuidString()});
}

TEST_F(InvitationCancelTest, OnlyTheSenderMayCancelAndAFailedWriteChangesNothing) {
    const auto expectListsKept = [&] {
        EXPECT_EQ(idsOf(manager->activeInvitations()), (std::vector<Uuid>{keep.id, sent.id, other.id, sent.id}));
        EXPECT_EQ(idsOf(manager->sentInvitations()), (std::vector<Uuid>{sent.id, keep.id}));
        EXPECT_EQ(storedStatus(sent.id), "pending");
        EXPECT_TRUE(audit.events.empty());
    };
    // Listed among the sent invitations, but Bob sent it.
    PinboardInvitation bobs = sent;
    bobs.invitedBy = received.invitedBy;
    EXPECT_EQ(invitationErrorOf([&] { run(manager->cancelInvitation(bobs)); }), Case::cannotCancelInvitation);
    collaboration.user.reset();
    EXPECT_EQ(invitationErrorOf([&] { run(manager->cancelInvitation(sent)); }), Case::userNotAuthenticated);
    expectListsKept();

    collaboration.user = ada();
    database->failSave(sent.id.uuidString(), CKError(4, "The network is down"));
    EXPECT_THROW(run(manager->cancelInvitation(sent)), CKError);
    expectListsKept();
}

} // namespace velmora::invitation_answer_tests
