/*
 * Drives the settings model through scripted server answers and checks the resulting status text,
 * certificate challenge and sync figures. A fixture keeps one model per test and hands it
 * whichever scripted session is current when it asks for one, so a test can change the server's
 * behaviour between calls. The usual path is to fill in address, user and secret, run a connection
 * test, then read the state back; syncing needs such a test first, because it works with the
 * transport that test left. The last test steps its own executor so that it can act during an
 * answer.
 */
#include "app/sync/webdav/WebDAVSettingsModel.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/app/webdav/WebDAVScriptedSession.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::WebDAVScriptedSession;

// The id goes in unescaped, so it must need no JSON escaping. std::to_string writes six decimals:
// 100.4 becomes 100.400000, which still parses as a number.
std::string modelBlob(const std::string& id, int version, double modifiedAt) {
    return R"({"id":")" + id + R"(","ciphertext":"AAE=","modifiedAt":)" + std::to_string(modifiedAt) +
           R"(,"version":)" + std::to_string(version) + R"(,"deviceID":"d","isDeleted":false})";
}

// Members are destroyed in reverse order, so model_ stays last: it then goes before the objects
// passed to its constructor. In the same way defaults_ must precede trustStore_, which is built on
// it.
class WebDAVSettingsModelTest : public ::testing::Test {
protected:
    void script(WebDAVScriptedSession::Script answer) {
        session_ = std::make_unique<WebDAVScriptedSession>(std::move(answer));
    }

    // Built on first use. The factory lambda looks up session_ at each call instead of keeping the
    // session that existed when the model was made, which is what lets script() take effect on a
    // model already in use.
    WebDAVSettingsModel& model() {
        if (!model_) {
            model_ = std::make_unique<WebDAVSettingsModel>(
                trustStore_, [this]() { return session_->factory()(); }, main_, clock_);
        }
        return *model_;
    }

    void fill(std::string url, std::string user = "ann", std::string secret = "pw") {
        model().setServerURL(std::move(url));
        model().setUsername(std::move(user));
        model().setSecret(std::move(secret));
    }

    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore_{*defaults_};
    SerialQueue main_{"com.velmora.tests.webdavMain"};
    ManualClock clock_;
    std::unique_ptr<WebDAVScriptedSession> session_ =
        std::make_unique<WebDAVScriptedSession>([](HTTPRequest&) { return WebDAVScriptedSession::reply(207); });
    std::unique_ptr<WebDAVSettingsModel> model_;
};

TEST_F(WebDAVSettingsModelTest, StartsEmptyAndStoresNothing) {
    EXPECT_EQ(model().serverURL(), "");
    EXPECT_EQ(model().statusMessage(), "");
    EXPECT_FALSE(model().isWorking());
    EXPECT_FALSE(model().lastSyncDate().has_value());
    EXPECT_EQ(model().conflictCount(), 0);
    fill("https://dav.example.com/velmora/", "ann", "secret-pw");
    syncWait(model().testConnection());
    EXPECT_TRUE(defaults_->dictionaryRepresentation().empty());
}

TEST_F(WebDAVSettingsModelTest, OnlyAnHttpsAddressAndAUserNamePassTheCheck) {
    struct Case {
        std::string url;
        std::string user;
        bool passes;
    };
    // The scheme is compared without regard to case, but a leading space is not trimmed, and
    // credentials inside the address or an empty host fail. The secret is left empty throughout,
    // so it plays no part in passing.
    const std::vector<Case> cases{
        {"HTTPS://dav.example.com/velmora/", "ann", true},         {"https://dav.example.com/velmora/", "ann", true},
        {"http://dav.example.com/velmora/", "ann", false},         {"dav.example.com/velmora/", "ann", false},
        {" https://dav.example.com/velmora/", "ann", false},       {"https://dav.example.com/velmora/", "", false},
        {"https://ann:pw@dav.example.com/velmora/", "ann", false}, {"https:///velmora/", "ann", false},
    };
    for (const auto& c : cases) {
        fill(c.url, c.user, "");
        EXPECT_EQ(model().buildConfig().has_value(), c.passes) << c.url;
        const auto before = session_->requests().size();
        syncWait(model().testConnection());
        if (!c.passes) {
            EXPECT_EQ(model().statusMessage(), "Enter a valid https:// URL and username.") << c.url;
            EXPECT_EQ(session_->requests().size(), before);
        } else {
            EXPECT_EQ(model().statusMessage(), "Connected. Round-trip 0ms.");
        }
        EXPECT_FALSE(model().isWorking());
    }
}

TEST_F(WebDAVSettingsModelTest, ATestReportsTheRoundTripOrWhyItFailed) {
    struct Case {
        long status;
        std::string message;
    };
    // A 404 counts as connected because the server did answer; what is missing is the folder. Its
    // path is shown as /velmora/ although the address typed below has no final slash.
    const std::vector<Case> cases{
        {207, "Connected. Round-trip 84ms."},
        {404, "Connected. Round-trip 84ms. The folder \u201C/velmora/\u201D doesn't exist on the server. Create it "
              "there (in the server's web page or a file manager), then test again."},
        {401, "Unreachable: The server didn't accept this user name and app password. Check both, then test again."},
        {503, "Unreachable: The sync server is unavailable (HTTP 503)."},
    };
    for (const auto& c : cases) {
        script([this, &c](HTTPRequest&) {
            // Time passes only inside the answer: 84900 microseconds are 84.9 ms, and the expected
            // 84 shows that the figure is cut off, not rounded to 85.
            clock_.advance(std::chrono::microseconds(84900));
            return WebDAVScriptedSession::reply(c.status);
        });
        fill("https://dav.example.com/velmora");
        syncWait(model().testConnection());
        EXPECT_EQ(model().statusMessage(), c.message);
        EXPECT_FALSE(model().pendingTrustChallenge().has_value());
    }
}

TEST_F(WebDAVSettingsModelTest, AnUntrustedCertificateRaisesAChallengeThatAcceptingPins) {
    const Bytes leaf{'s', 'e', 'l', 'f'};
    const std::string fingerprint = *WebDAVSyncTransport::fingerprintSHA256({leaf});
    // The script puts the certificate to the request's own callback, and a refusal then surfaces
    // as a plain connection failure. The exception alone does not say that a certificate was the
    // cause.
    script([&leaf](HTTPRequest& request) {
        if (!request.acceptsUntrustedServer({"nas.local", {leaf}})) {
            throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
        }
        return WebDAVScriptedSession::reply(207);
    });
    fill("https://NAS.local/velmora/");
    syncWait(model().testConnection());
    EXPECT_EQ(model().statusMessage(), "Server certificate is not trusted.");
    ASSERT_TRUE(model().pendingTrustChallenge().has_value());
    const auto first = *model().pendingTrustChallenge();
    EXPECT_EQ(first.host, "NAS.local");
    EXPECT_EQ(first.fingerprint, fingerprint);

    // The same certificate again is a new challenge.
    model().dismissPendingCertificate();
    EXPECT_EQ(model().statusMessage(), "Server certificate is not trusted.");
    syncWait(model().testConnection());
    ASSERT_TRUE(model().pendingTrustChallenge().has_value());
    EXPECT_NE(model().pendingTrustChallenge()->id, first.id);

    model().rejectPendingCertificate();
    EXPECT_EQ(model().statusMessage(), "Certificate rejected.");
    EXPECT_FALSE(trustStore_.isTrusted("nas.local", fingerprint));

    syncWait(model().testConnection());
    model().acceptPendingCertificate();
    EXPECT_EQ(model().statusMessage(), "Certificate trusted for NAS.local. Retry connection.");
    EXPECT_FALSE(model().pendingTrustChallenge().has_value());
    // Accepting writes the pin to the defaults under the lower-cased host, though the challenge
    // showed NAS.local as typed. In the next test the callback returns true and the script reaches
    // its 207.
    EXPECT_EQ(defaults_->dictionaryForKey(WebDAVTrustStore::defaultsKey)->at("nas.local"), DefaultsValue(fingerprint));
    syncWait(model().testConnection());
    EXPECT_EQ(model().statusMessage(), "Connected. Round-trip 0ms.");
}

TEST_F(WebDAVSettingsModelTest, APinnedServerFailingForAnotherReasonIsUnreachableWithoutAPrompt) {
    const Bytes leaf{'s', 'e', 'l', 'f'};
    trustStore_.trust("nas.local", *WebDAVSyncTransport::fingerprintSHA256({leaf}));
    script([&leaf](HTTPRequest& request) {
        if (!request.acceptsUntrustedServer({"nas.local", {leaf}})) {
            throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
        }
        return WebDAVScriptedSession::reply(500);
    });
    fill("https://nas.local/velmora/");
    syncWait(model().testConnection());
    EXPECT_EQ(model().statusMessage(), "Unreachable: Server rejected the request (HTTP 500).");
    EXPECT_FALSE(model().pendingTrustChallenge().has_value());
}

TEST_F(WebDAVSettingsModelTest, SyncNowCountsDistinctBlobsAndConflictsWithTheTransportOfTheLastTest) {
    syncWait(model().syncNow());
    EXPECT_EQ(model().statusMessage(), "Test connection first.");

    // The script reads both variables by reference, so changing them later alters the answers
    // given to the transport the model already holds.
    std::vector<std::string> files;
    long listingStatus = 207;
    script([&files, &listingStatus](HTTPRequest& request) {
        if (request.method == "PROPFIND") {
            if (listingStatus != 207) return WebDAVScriptedSession::reply(listingStatus);
            if (request.body.empty()) return WebDAVScriptedSession::reply(500); // the test's ping fails
            std::string listing = "<m>";
            for (std::size_t i = 0; i < files.size(); ++i) listing += "<href>f" + std::to_string(i) + ".vlblob</href>";
            return WebDAVScriptedSession::reply(207, listing + "</m>");
        }
        // Takes the digits after the last "/f": for .../velmora/f3.vlblob, stoul starts at
        // "3.vlblob", stops at the dot and gives 3.
        const auto index = std::stoul(request.url.substr(request.url.rfind("/f") + 2));
        return WebDAVScriptedSession::reply(200, files[index]);
    });
    fill("https://dav.example.com/velmora/");
    syncWait(model().testConnection());
    EXPECT_TRUE(model().statusMessage().starts_with("Unreachable: "));

    // A test that failed still leaves its transport for "Sync now"; later edits wait for the next test.
    model().setServerURL("https://elsewhere.example.com/");
    clock_.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    syncWait(model().syncNow());
    EXPECT_EQ(model().statusMessage(), "Synced 0 blobs. Read only: nothing was sent, and your history is unchanged.");
    EXPECT_EQ(model().conflictCount(), 0);
    ASSERT_TRUE(model().lastSyncDate().has_value());
    EXPECT_EQ(model().lastSyncDate()->timeIntervalSince1970(), 1'800'000'000.0);
    // With no files listed, the listing is the last request, and its URL shows that the address
    // typed after the test was not used.
    EXPECT_EQ(session_->requests().back().url, "https://dav.example.com/velmora/");

    // Four files but two ids, so two blobs are counted. The copies of a differ in version, those
    // of b only by 0.4 in modifiedAt, and just one of the two pairs counts as a conflict.
    files = {modelBlob("a", 1, 100.0), modelBlob("b", 1, 100.0), modelBlob("a", 2, 100.0), modelBlob("b", 1, 100.4)};
    syncWait(model().syncNow());
    EXPECT_EQ(model().statusMessage(), "Synced 2 blobs. Read only: nothing was sent, and your history is unchanged.");
    EXPECT_EQ(model().conflictCount(), 1);
    EXPECT_FALSE(model().isWorking());

    // A failed sync keeps the last figures.
    const auto lastSync = model().lastSyncDate();
    listingStatus = 401;
    syncWait(model().syncNow());
    EXPECT_EQ(model().statusMessage(),
              "Sync failed: The server didn't accept this user name and app password. Check both, then test again.");
    EXPECT_EQ(model().lastSyncDate(), lastSync);
    EXPECT_EQ(model().conflictCount(), 1);
}

// A test's answer belongs to the server it reached: while a new test runs the last one's result
// is gone, and an answer that comes once the address was changed, or after a later test began,
// is not shown. What happens while the server answers is done from inside its answer.
TEST(WebDAVSettingsModelOnTheMainExecutor, ATestInProgressShowsNoEarlierResultAndAStaleAnswerIsDropped) {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore{*defaults};
    ManualClock clock;
    ManualExecutor main;
    std::function<void()> whileAnswering = [] {};
    WebDAVScriptedSession session([&](HTTPRequest& request) {
        // The hook is swapped for an empty one before it runs, so it fires for one request only.
        // The last scenario depends on this: its hook starts another test, whose request would
        // otherwise enter the same hook again without end.
        auto meanwhile = std::exchange(whileAnswering, [] {});
        meanwhile();
        return WebDAVScriptedSession::reply(request.url.find("dead.example.com") != std::string::npos ? 503 : 207);
    });
    WebDAVSettingsModel model(trustStore, session.factory(), main, clock);
    model.setUsername("ann");
    model.setSecret("pw");
    // Runs one connection test to its end: the task is started on main, which then works until
    // nothing is left. A task still waiting at that point fails the isDone() check.
    const auto test = [&] {
        auto running = spawn(main, model.testConnection());
        main.runUntilIdle();
        EXPECT_TRUE(running.isDone());
    };

    model.setServerURL("https://dav.example.com/velmora/");
    test();
    ASSERT_EQ(model.statusMessage(), "Connected. Round-trip 0ms.");

    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        std::string shown;
    };
    // The first case is the control: without a change the 503 is shown. The other two must leave
    // the status empty, with neither that failure nor the earlier success in it.
    const Case cases[] = {
        {"nothing changes", [] {}, "Unreachable: The sync server is unavailable (HTTP 503)."},
        {"another address is typed", [&] { model.setServerURL("https://dav.example.com/other/"); }, ""},
        {"the user name changes", [&] { model.setUsername("bob"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round first earns a Connected result, so that there is an earlier text which has to
        // vanish when the next test starts.
        model.setServerURL("https://dav.example.com/velmora/");
        model.setUsername("ann");
        test();
        ASSERT_EQ(model.statusMessage(), "Connected. Round-trip 0ms.");
        model.setServerURL("https://dead.example.com/velmora/");
        bool answered = false;
        whileAnswering = [&] {
            answered = true;
            EXPECT_TRUE(model.isWorking());
            EXPECT_EQ(model.statusMessage(), "") << "the earlier server's result is shown while the new test runs";
            c.meanwhile();
        };
        test();
        EXPECT_TRUE(answered);
        EXPECT_EQ(model.statusMessage(), c.shown);
        EXPECT_FALSE(model.isWorking());
    }

    // A second test of the same server begun while the first one's server answers (and answered
    // otherwise): the first answer, coming last, does not replace the second's.
    model.setUsername("ann");
    model.setServerURL("https://dead.example.com/velmora/");
    // The address is put back before the first answer returns, so comparing addresses alone would
    // let the outdated 503 through. It takes the order in which the tests began to drop it.
    whileAnswering = [&] {
        model.setServerURL("https://dav.example.com/velmora/");
        syncWait(model.testConnection());
        model.setServerURL("https://dead.example.com/velmora/");
    };
    test();
    EXPECT_EQ(model.statusMessage(), "Connected. Round-trip 0ms.");
    EXPECT_FALSE(model.isWorking());
}

} // namespace
} // namespace velmora
