/*
 * Checks how account devices are registered, listed and revoked through a REST service, with
 * scripted replies in place of a network. The fixture joins a scripted service to a store that
 * sends through the service's execute() function and reads a fixed clock. A test queues its
 * replies first, in the order of the calls to come, then runs the operations with syncWait and
 * looks at the recorded requests or the result. Errors are mostly compared as one line of text
 * from outcomeOf, which lets status, message and kind of failure share a table.
 */
#include "core/account/profile/AccountAPIDeviceStore.hpp"

#include "tests/core/account_row_stores/ScriptedRowService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using testing::outcomeOf;
using testing::ScriptedRowService;

const std::string deviceBase = "https://api.velmora.test";
const std::string deviceToken = "access-token-2";
// 2026-01-05T14:03:07.900Z
const Date registeredAt = Date::fromTimeIntervalSince1970(1767621787.9);

// Header lists are compared element by element, so the order here is part of the expectation, with
// Prefer last when there is one.
std::vector<HTTPHeaderField> deviceHeaders(std::optional<std::string> prefer = std::nullopt) {
    std::vector<HTTPHeaderField> headers{{"Authorization", "Bearer " + deviceToken},
                                         {"Content-Type", "application/json"},
                                         {"Accept", "application/json"}};
    if (prefer) headers.push_back({"Prefer", *prefer});
    return headers;
}

struct DeviceFixture {
    // Has to stay above the store: members are initialised in the order of declaration, and the
    // store's initialiser calls service.execute().
    ScriptedRowService service;
    AccountAPIDeviceStore store{deviceBase, service.execute(), [] { return registeredAt; }};
};

TEST(AccountDeviceID, OneNormalisedFormComparedWithoutRegardToCase) {
    struct Case {
        std::string id;
        std::string normalized;
    };
    const std::vector<Case> cases{
        {"5d0f3a1c-2b7e-4c9a-8f61-0e2d4b6a8c10", "5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10"},
        {"5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10", "5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10"},
        {" \t5d0F3a1C-2b7e-4c9a-8f61-0e2d4b6a8c10\n", "5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountDevice::normalizedID(c.id), c.normalized) << c.id;

    // The id is held in lower case, as a server may return it, so sameDevice has to normalise the
    // stored id as well as the one it is given.
    const AccountDevice listed{"5d0f3a1c-2b7e-4c9a-8f61-0e2d4b6a8c10", "Desk", "macOS", std::nullopt};
    EXPECT_TRUE(listed.sameDevice("5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10"));
    EXPECT_TRUE(listed.sameDevice(" 5d0f3a1c-2b7e-4c9a-8f61-0e2d4b6a8c10 "));
    EXPECT_FALSE(listed.sameDevice("5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C11"));
    EXPECT_FALSE(listed.sameDevice(""));
}

TEST(AccountAPIDeviceStoreRequests, EachOperationSendsItsMethodURLHeadersAndBody) {
    DeviceFixture fixture;
    fixture.service.answer(201);
    fixture.service.answer(200, "[]");
    fixture.service.answer(200, "\"signed_out\"");
    // The id goes in with a leading space, a trailing line break and lower-case letters; the body
    // checked below shows it trimmed and in capitals.
    syncWait(fixture.store.registerDevice(" 5d0f3a1c-2b7e-4c9a-8f61-0e2d4b6a8c10\n", "Desk \"one\"", "macOS",
                                          deviceToken));
    EXPECT_TRUE(syncWait(fixture.store.list(deviceToken)).empty());
    EXPECT_EQ(syncWait(fixture.store.revoke("abc-def", deviceToken)), DeviceRevokeOutcome::signedOut);

    const std::vector<HTTPRequest> requests = fixture.service.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].url, deviceBase + "/rest/v1/devices");
    // With PostgREST, merge-duplicates turns the insert into an update when the key already
    // exists, so registering the same device again is not a conflict. return=minimal asks for no
    // row back.
    EXPECT_EQ(requests[0].headers, deviceHeaders("resolution=merge-duplicates,return=minimal"));
    // The id in its one form; the clock's time in UTC, whole seconds, "Z".
    EXPECT_EQ(requests[0].body, R"({"id":"5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10","name":"Desk \"one\"",)"
                                R"("platform":"macOS","last_seen":"2026-01-05T14:03:07Z"})");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].url, deviceBase + "/rest/v1/devices?select=*&order=last_seen.desc");
    EXPECT_EQ(requests[1].headers, deviceHeaders());
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].url, deviceBase + "/rest/v1/rpc/revoke_device");
    EXPECT_EQ(requests[2].headers, deviceHeaders());
    // Revoking normalises the id too: "abc-def" goes out as "ABC-DEF", although it does not have
    // the shape of a UUID.
    EXPECT_EQ(requests[2].body, R"({"p_device_id":"ABC-DEF"})");
    for (const auto& request : requests) EXPECT_EQ(request.timeout, std::chrono::milliseconds(60'000));
}

TEST(AccountAPIDeviceStoreRegister, StatusAndBodyGiveTheOutcome) {
    struct Case {
        long status;
        std::string body;
        std::string expected;
    };
    // Success depends on the status alone, so the body of a 201 is not read. On failure the text
    // comes from a "message" string, else from "hint"; the number 7 as a message is passed over
    // for the hint. An "error" member gives no text, which shows as "-".
    const std::vector<Case> cases{
        {200, "", "ok"},
        {201, "", "ok"},
        {204, "", "ok"},
        {201, "not read", "ok"},
        {409, R"({"message":"duplicate key value"})", "server 409 'duplicate key value'"},
        {403, R"({"error":"reauth_required"})", "server 403 -"},
        {400, R"({"message":7,"hint":"platform is required"})", "server 400 'platform is required'"},
        {500, "", "server 500 -"},
    };
    for (const auto& c : cases) {
        DeviceFixture fixture;
        fixture.service.answer(c.status, c.body);
        EXPECT_EQ(outcomeOf(fixture.store.registerDevice("ID", "Desk", "macOS", deviceToken)), c.expected)
            << c.status << " " << c.body;
    }
}

TEST(AccountAPIDeviceStoreList, RowsKeepTheServersTextAndOrderAndReadTheirDates) {
    DeviceFixture fixture;
    // Only last_seen differs in a way that matters. A full date and time is read, with or without
    // a fraction; null, no member, a bare date and unreadable text leave the date empty but keep
    // the row. The unknown member "extra" is ignored.
    fixture.service.answer(200, R"([
        {"id":"5d0f3a1c-2b7e-4c9a-8f61-0e2d4b6a8c10","name":"Desk","platform":"macOS","last_seen":"2026-01-05T14:03:07Z"},
        {"id":"B","name":"Laptop","platform":"macOS","last_seen":"2026-01-05T14:03:07.123Z","extra":[1,2]},
        {"id":"C","name":"Old","platform":"macOS","last_seen":null},
        {"id":"D","name":"Older","platform":"macOS"},
        {"id":"E","name":"Bare date","platform":"macOS","last_seen":"2026-01-05"},
        {"id":"F","name":"Unreadable","platform":"macOS","last_seen":"yesterday"}
    ])");
    const std::vector<AccountDevice> devices = syncWait(fixture.store.list(deviceToken));
    const Date whole = Date::fromTimeIntervalSince1970(1767621787);
    const std::vector<AccountDevice> expected{
        {"5d0f3a1c-2b7e-4c9a-8f61-0e2d4b6a8c10", "Desk", "macOS", whole},
        {"B", "Laptop", "macOS", whole.addingTimeInterval(0.123)},
        {"C", "Old", "macOS", std::nullopt},
        {"D", "Older", "macOS", std::nullopt},
        {"E", "Bare date", "macOS", std::nullopt},
        {"F", "Unreadable", "macOS", std::nullopt},
    };
    // Stops the test on a different size, since the loop below indexes both lists.
    ASSERT_EQ(devices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(devices[i].id, expected[i].id);
        EXPECT_EQ(devices[i].name, expected[i].name) << i;
        EXPECT_EQ(devices[i].platform, expected[i].platform) << i;
        // Has to be an ASSERT: the lines below dereference both dates once the expected one is
        // known to exist.
        ASSERT_EQ(devices[i].lastSeen.has_value(), expected[i].lastSeen.has_value()) << i;
        if (expected[i].lastSeen) {
            // Doubles near 1.77e9 lie about 2.4e-7 apart, so a time ending in .123 is not exact
            // and needs a tolerance.
            EXPECT_NEAR(devices[i].lastSeen->timeIntervalSince1970(), expected[i].lastSeen->timeIntervalSince1970(),
                        1e-6)
                << i;
        }
    }
    // The server answered this computer's id in lower case: it is still this computer.
    EXPECT_TRUE(devices[0].sameDevice("5D0F3A1C-2B7E-4C9A-8F61-0E2D4B6A8C10"));
}

TEST(AccountAPIDeviceStoreList, AReplyThatIsNotAnArrayOfRowsFailsTheWholeList) {
    struct Case {
        long status;
        std::string body;
        std::string expected; // a prefix
    };
    // One bad row discards the good ones before it. A last_seen of the wrong type, here a number,
    // fails the list, whereas text that cannot be read as a date merely leaves the date empty. A
    // 206 is refused even though its body is a valid array.
    const std::vector<Case> cases{
        {200, "[]", "ok"},
        {200, R"([{"id":"A","name":"Desk","platform":"macOS"},{"id":"B","platform":"macOS"}])",
         "malformed devices decode: "},
        {200, R"([{"id":"A","name":"Desk","platform":"macOS","last_seen":1767621787}])", "malformed devices decode: "},
        {200, R"([{"id":7,"name":"Desk","platform":"macOS"}])", "malformed devices decode: "},
        {200, R"([{"id":"A","name":"Desk","platform":null}])", "malformed devices decode: "},
        {200, R"(["A"])", "malformed devices decode: "},
        {200, R"({"id":"A","name":"Desk","platform":"macOS"})", "malformed devices decode: "},
        {200, "not json", "malformed devices decode: "},
        {206, "[]", "server 206 -"},
        {401, R"({"message":"JWT session ended"})", "server 401 'JWT session ended'"},
    };
    for (const auto& c : cases) {
        DeviceFixture fixture;
        fixture.service.answer(c.status, c.body);
        const std::string outcome = outcomeOf(fixture.store.list(deviceToken));
        EXPECT_EQ(outcome.substr(0, c.expected.size()), c.expected) << c.body;
        // Expected texts ending in a space are the decoding prefix. The reason after it is the
        // decoder's own wording, so the test asks only that there is one.
        if (c.expected.back() == ' ') {
            EXPECT_GT(outcome.size(), c.expected.size()) << "the decoder says why: " << c.body;
        }
    }
}

TEST(AccountAPIDeviceStoreRevoke, TheReplyGivesTheOutcomeOrTheError) {
    struct Case {
        long status;
        std::string body;
        std::optional<DeviceRevokeOutcome> outcome;
        std::string expected;
    };
    const std::string unknown = "malformed revoke_device returned no known outcome";
    // The body has to be a JSON string equal to one of the four raw values, in the same case;
    // white space around it is allowed. A bare word, an object or an array gives no outcome.
    // "reauth_required" has its own error only with status 403, and a 204 is a server error
    // because it carries no outcome.
    const std::vector<Case> cases{
        {200, "\"signed_out\"", DeviceRevokeOutcome::signedOut, "ok"},
        {200, "\"already_signed_out\"", DeviceRevokeOutcome::alreadySignedOut, "ok"},
        {200, "\"no_session_recorded\"", DeviceRevokeOutcome::noSessionRecorded, "ok"},
        {200, " \"not_found\"\n", DeviceRevokeOutcome::notFound, "ok"},
        {200, "\"SIGNED_OUT\"", std::nullopt, unknown},
        {200, "\"revoked\"", std::nullopt, unknown},
        {200, R"({"outcome":"signed_out"})", std::nullopt, unknown},
        {200, R"(["signed_out"])", std::nullopt, unknown},
        {200, "signed_out", std::nullopt, unknown},
        {200, "", std::nullopt, unknown},
        {403, R"({"error":"reauth_required"})", std::nullopt, "reauthRequired"},
        {403, R"({"error":"forbidden","message":"not your device"})", std::nullopt, "server 403 'not your device'"},
        {403, "", std::nullopt, "server 403 -"},
        {401, R"({"error":"reauth_required"})", std::nullopt, "server 401 -"},
        {204, "", std::nullopt, "server 204 -"},
        {500, R"({"hint":"try later"})", std::nullopt, "server 500 'try later'"},
    };
    for (const auto& c : cases) {
        DeviceFixture fixture;
        fixture.service.answer(c.status, c.body);
        // Just one of these two gets filled. After a success the failure stays null, which
        // outcomeOf reports as "ok"; after an error the outcome stays empty, as the table expects.
        std::optional<DeviceRevokeOutcome> outcome;
        std::exception_ptr failure;
        try {
            outcome = syncWait(fixture.store.revoke("ID", deviceToken));
        } catch (...) {
            failure = std::current_exception();
        }
        EXPECT_EQ(outcomeOf(failure), c.expected) << c.status << " " << c.body;
        EXPECT_EQ(outcome, c.outcome) << c.status << " " << c.body;
    }
}

TEST(AccountAPIDeviceStoreRevoke, RawValuesRoundTripAndNothingElseBuildsACase) {
    for (const DeviceRevokeOutcome outcome : allDeviceRevokeOutcomes()) {
        EXPECT_EQ(deviceRevokeOutcomeFromRawValue(rawValue(outcome)), outcome);
    }
    EXPECT_EQ(allDeviceRevokeOutcomes().size(), 4U);
    // The name of the enumerator is not its raw value, which is "signed_out".
    EXPECT_EQ(deviceRevokeOutcomeFromRawValue("signedOut"), std::nullopt);
}

TEST(AccountAPIDeviceStoreGuard, TheGuardsExecutorCarriesEveryRequestAndFailuresPassUnchanged) {
    ScriptedRowService service;
    // Shared because the guard is copied into a std::function; the test and the copies then count
    // in one place.
    auto wraps = std::make_shared<int>(0);
    const AccountAPIDeviceStore::SessionEndGuarding guard = [wraps](NetworkEgress::ExecuteFunction inner) {
        ++*wraps;
        return inner;
    };
    AccountAPIDeviceStore store(deviceBase, service.execute(), {}, guard);
    // The guard has run before any request: it wraps the executor in the constructor, not once for
    // each call.
    EXPECT_EQ(*wraps, 1);
    service.fail(NetworkEgressError::Kind::connectionFailed);
    try {
        syncWait(store.list(deviceToken));
        FAIL() << "the failure did not come through";
    } catch (const NetworkEgressError& error) {
        EXPECT_EQ(error.kind(), NetworkEgressError::Kind::connectionFailed);
    }
    // The failed request was recorded once, so a failed connection is not tried again.
    EXPECT_EQ(service.requests().size(), 1U);
    EXPECT_THROW({ AccountAPIDeviceStore empty(deviceBase, nullptr); }, std::invalid_argument);
}

} // namespace
} // namespace velmora
