/*
 * Builds a real InvitationManager over in-memory parts, so a test can drive invitations without a
 * network or real time. The cloud database, scripted collaboration manager, audit recorder, token
 * opener and environment variables belong to the fixture, and environment() hands them to the
 * manager by pointer or callback. A typical test stores an invitation, signs a token for it, runs
 * the manager's task to its end on the manual executor, and then reads what the parts recorded.
 * Dates here come from one manual clock, so expiry can be compared exactly.
 */
#pragma once

#include "app/cloudkit/InMemoryCloudKitDatabase.hpp"
#include "app/collaboration/CollaborationManagerProtocol.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/crypto/EncryptionError.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::invitation_test_support {

// The signing key in memory.
class MemorySigningKeyStore final : public InvitationSigningKeyStore {
public:
    // Empty until storeKey has been called, which is how a first use without a key looks to the
    // token code.
    std::optional<Bytes> readKey() override { return key; }
    void storeKey(const Bytes& value) override { key = value; }
    std::optional<Bytes> key;
};

// The collaboration manager as a script: a user, pinboards, and an acceptance
// that records what it was asked or fails as told.
class ScriptedCollaborationManager final : public CollaborationManagerProtocol {
public:
    bool isCollaborationEnabled() const override { return true; }
    std::optional<User> currentUser() const override { return user; }
    std::vector<SharedPinboard> sharedPinboards() const override { return pinboards; }
    Task<void> loadSharedPinboards() override { co_return; }
    // Returns a copy of the first pinboard with this id, so changing the result leaves the
    // script's own list as it was.
    std::optional<SharedPinboard> getPinboard(const Uuid& id) const override {
        const auto found = std::find_if(pinboards.begin(), pinboards.end(),
                                        [&](const SharedPinboard& pinboard) { return pinboard.id == id; });
        if (found == pinboards.end()) return std::nullopt;
        return *found;
    }
    // The failure is raised before anything is recorded, so a refused acceptance leaves the
    // accepted list unchanged. The throw happens inside the coroutine body and so travels through
    // the task.
    Task<void> acceptInvitation(PinboardInvitation invitation) override {
        if (acceptFailure) std::rethrow_exception(acceptFailure);
        accepted.push_back(std::move(invitation));
        co_return;
    }
    // The callback is dropped: changing the user or the pinboards in a test notifies nobody.
    ObservationToken observeChanges(std::function<void()>) override { return {}; }

    // Empty means nobody is signed in, which is the starting state until a test sets a user.
    std::optional<User> user;
    std::vector<SharedPinboard> pinboards;
    std::vector<PinboardInvitation> accepted;
    // Null lets acceptances succeed. Once set, it fails each acceptance until the test clears it
    // again.
    std::exception_ptr acceptFailure;
};

class RecordingAuditSink final : public SecurityAuditSink {
public:
    void logSecurityEvent(const SecurityAuditEvent& event) override { events.push_back(event); }
    std::vector<SecurityAuditEvent> events;
};

// Stands in for the encryption manager: a stored token is "sealed:" and the
// text; anything else does not open. Keeps every envelope it is handed.
class TokenOpener {
public:
    // The token "abc" becomes the ten bytes of "sealed:abc", which open() turns back into "abc".
    static Bytes seal(const std::string& token) {
        const std::string sealed = "sealed:" + token;
        return Bytes(sealed.begin(), sealed.end());
    }
    Bytes open(const EncryptedData& envelope) {
        // Kept before the check below, so an envelope that fails to open is recorded too.
        envelopes.push_back(envelope);
        const std::string text(envelope.ciphertext.begin(), envelope.ciphertext.end());
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test.
        if (text.rfind("sealed:", 0) != 0) throw EncryptionError::decryptionFailed("no key opens it");
        // Skips the 7 characters of "sealed:". A text that is just the prefix opens to empty
        // bytes.
        return Bytes(envelope.ciphertext.begin() + 7, envelope.ciphertext.end());
    }
    std::vector<EncryptedData> envelopes;
};

// Runs the body and gives back the case of the InvitationError it threw, or nothing when it
// finished normally. Exceptions of other types pass through and fail the test, so they cannot be
// mistaken for success.
template <typename Body>
std::optional<InvitationError::Case> invitationErrorOf(Body&& body) {
    try {
        body();
    } catch (const InvitationError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// A manager on a manual executor with the switch on, over an in-memory cloud
// database, a scripted collaboration manager, an audit recorder and real
// token checks.
class InvitationFixture : public ::testing::Test {
public:
    // Tells apart a container that has a database, a container whose database was never set, and
    // no container at all.
    enum class Cloud { database, containerWithoutDatabase, none };

protected:
    // Members are built in this order and destroyed in reverse, and later ones use earlier ones:
    // the executor refers to the clock, the tokens use the keys, the clock and the defaults, and
    // the database takes its path from the folder. Keep a member below the ones it uses.
    testing::TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<MemorySigningKeyStore> keys = std::make_shared<MemorySigningKeyStore>();
    InvitationTokens tokens{keys, clock, *defaults};
    std::shared_ptr<InMemoryCloudKitDatabase> database = makeDatabase(folder / "cloud");
    ScriptedCollaborationManager collaboration;
    RecordingAuditSink audit;
    TokenOpener opener;
    // Handed out through a callback that copies the map at each call, so a test can change a
    // switch after the manager is built and the next reading shows it.
    std::map<std::string, std::string> variables{{"ENABLE_CLOUDKIT", "1"}, {"ENABLE_COLLABORATION", "1"}};

    static std::shared_ptr<InMemoryCloudKitDatabase> makeDatabase(const std::filesystem::path& folder) {
        auto made = std::make_shared<InMemoryCloudKitDatabase>(folder);
        // Declared while the database is still being made, so it knows invitation records even
        // when a test has stored none.
        made->declareRecordType(PinboardCloudRecords::invitationRecordType);
        return made;
    }

    // Fills the manager's environment with pointers to this fixture's members and callbacks that
    // capture it. A manager made from it must therefore be gone before the fixture is.
    InvitationManager::Environment environment(Cloud cloud = Cloud::database, bool testMode = false) {
        InvitationManager::Environment value;
        value.main = &main;
        value.clock = &clock;
        value.auditLogger = &audit;
        value.collaborationManager = &collaboration;
        // For Cloud::none neither condition holds and the container stays unset.
        if (cloud == Cloud::database) value.container = CollaborationCloudContainer{database};
        if (cloud == Cloud::containerWithoutDatabase) value.container = CollaborationCloudContainer{};
        value.openEnvelope = [this](const EncryptedData& envelope) { return opener.open(envelope); };
        value.isTestingMode = testMode;
        value.environment = [this] { return variables; };
        value.tokens = &tokens;
        return value;
    }

    // Built with its start-up work run.
    std::unique_ptr<InvitationManager> make(Cloud cloud = Cloud::database, bool testMode = false) {
        auto manager = std::make_unique<InvitationManager>(environment(cloud, testMode));
        // Work queued by the constructor runs here, so it cannot mix with the first step of the
        // test.
        main.runUntilIdle();
        return manager;
    }

    // Starts the task on the manual executor, works the queue until it is idle and then takes the
    // result. The order matters, because the queue moves when the test drives it.
    template <typename T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        main.runUntilIdle();
        return handle.result();
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }

    // The parse result is dereferenced without a check, so the text must be a well-formed UUID.
    static Uuid uuid(const char* text) { return *Uuid::parse(text); }

    // Her address is the one invitation() is sent to, so the two match unless a test changes one.
    User ada() const {
        User user;
        user.id = uuid("A0A0A0A0-0000-4000-8000-00000000000A");
        user.email = "ada@example.org";
        user.name = "Ada";
        user.joinedAt = now();
        return user;
    }

    // A pending invitation for Ada to a pinboard, sent by Bob, ending in a week.
    PinboardInvitation invitation(const char* id = "11111111-1111-4111-8111-111111111111") const {
        PinboardInvitation value;
        value.id = uuid(id);
        value.pinboardId = uuid("B0B0B0B0-0000-4000-8000-0000000000B0");
        value.email = "ada@example.org";
        value.role = PinboardRole::editor;
        value.permissions = {Permission::read, Permission::write};
        value.invitedBy = uuid("B0B0B0B0-0000-4000-8000-00000000000B");
        value.invitedAt = now().addingTimeInterval(-60);
        value.expiresAt = now().addingTimeInterval(7 * 86400);
        value.message = "Join us";
        value.status = InvitationStatus::pending;
        // Built from the first 8 characters of the id, so the default gives
        // "stored-token-of-11111111". Ids that must have different tokens have to differ within
        // those characters.
        value.token = "stored-token-of-" + std::string(id).substr(0, 8);
        return value;
    }

    // The record as the invitation manager reads it: the token sealed under
    // "encryptedToken", no clear "token" key.
    CKRecord recordOf(const PinboardInvitation& value) const {
        CKRecord record = PinboardCloudRecords::toCloudKitRecord(value);
        record.remove("token");
        record.set("encryptedToken", TokenOpener::seal(value.token));
        return record;
    }
    // Writes straight to the database and bypasses the manager, so the manager meets the record as
    // one that was already in the cloud.
    void store(const PinboardInvitation& value) { database->putRecord(recordOf(value)); }

    std::optional<CKRecord> storedRecord(const Uuid& id) const {
        return database->storedRecord(CKRecordID{id.uuidString(), PinboardCloudRecords::invitationZoneID()});
    }
    // Gives an empty string both when the record is missing and when it has no text status. The
    // pointer refers into the local record, so the text is copied out before the record goes.
    std::string storedStatus(const Uuid& id) const {
        const auto record = storedRecord(id);
        const std::string* status = record ? record->valueAs<std::string>("status") : nullptr;
        return status ? *status : "";
    }

    // The invitation's pinboard, shared, with Bob as its active owner.
    SharedPinboard pinboard(const PinboardInvitation& value, bool shared = true) const {
        SharedPinboard board;
        board.id = value.pinboardId;
        board.name = "Team";
        board.isShared = shared;
        board.createdAt = now();
        board.modifiedAt = now();
        // The inviter is the sole member, so the invited person does not yet belong to the
        // pinboard.
        board.members.push_back(PinboardMember::make(value.invitedBy, PinboardRole::owner, {}, std::nullopt, now()));
        return board;
    }

    // Signs a fresh token for the invitation; value.token plays no part in it. The token's life is
    // counted from now and is separate from the invitation's own expiry: by default it lasts a day
    // while the invitation lasts a week. A negative validFor gives a token that has already
    // lapsed, for example -1 ends it a second ago.
    std::string signedToken(const PinboardInvitation& value, double validFor = 86400) {
        TokenPayload payload;
        payload.invitationId = value.id;
        payload.pinboardId = value.pinboardId;
        payload.email = value.email;
        payload.issuedAt = now();
        payload.expiresAt = now().addingTimeInterval(validFor);
        return tokens.signToken(payload);
    }

    // Keeps order and duplicates, so a test can compare lists by id exactly.
    static std::vector<Uuid> idsOf(const std::vector<PinboardInvitation>& list) {
        std::vector<Uuid> ids;
        for (const auto& entry : list) ids.push_back(entry.id);
        return ids;
    }

    // The details a test expects on an audit event. Compared as a whole map, a missing key or an
    // extra one fails as well as a wrong value.
    static std::map<std::string, std::string> detailsFor(const char* action, const PinboardInvitation& value) {
        return {{"action", action},
                {"invitation_id", value.id.uuidString()},
                {"pinboard_id", value.pinboardId.uuidString()}};
    }
};

} // namespace velmora::invitation_test_support
