#pragma once

// A running test account service in a private folder, and a small HTTPS client that trusts only its
// certificate authority, for the tests of the service itself.

#include "core/account/keys/AccountCrypto.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace velmora::testing::account_service_tests {

using Json = nlohmann::json;

struct Reply {
    int status = 0;
    std::string body;
    httplib::Headers headers;

    Json json() const { return Json::parse(body, nullptr, false); }
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    // The "error" word of a functions reply, the "__type" of an identity reply.
    std::string word() const {
        const Json parsed = json();
        if (!parsed.is_object()) return {};
        if (parsed.contains("error") && parsed["error"].is_string()) return parsed["error"];
        if (parsed.contains("__type") && parsed["__type"].is_string()) return parsed["__type"];
        return {};
    }
};

inline std::string authHashOf(char digit) { return std::string(64, digit); }

class AccountServiceHarness : public ::testing::Test {
protected:
    void SetUp() override { startService(); }

    void startService() {
        if (!service) service = std::make_unique<TestAccountService>(folder / "state.sqlite", folder / "tls");
        service->start();
    }

    // A fresh object over the same state file and folder, as a restarted program would be.
    void restartService() {
        service->stop();
        service.reset();
        startService();
    }

    Reply send(const std::string& method, const std::string& path, const std::string& body = {},
               httplib::Headers headers = {}, const std::string& contentType = "application/json") {
        httplib::SSLClient client("127.0.0.1", service->port());
        client.set_ca_cert_path(service->caFile().c_str());
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(10, 0);
        httplib::Result result = method == "GET"      ? client.Get(path.c_str(), headers)
                                 : method == "DELETE" ? client.Delete(path.c_str(), headers, body, contentType.c_str())
                                 : method == "PUT"    ? client.Put(path.c_str(), headers, body, contentType.c_str())
                                 : method == "PATCH"  ? client.Patch(path.c_str(), headers, body, contentType.c_str())
                                                      : client.Post(path.c_str(), headers, body, contentType.c_str());
        if (!result) {
            ADD_FAILURE() << method << " " << path << " got no answer: " << httplib::to_string(result.error());
            return {};
        }
        return {result->status, result->body, result->headers};
    }

    Reply bearer(const std::string& method, const std::string& path, const std::string& token,
                 const Json& body = Json(), httplib::Headers headers = {}) {
        headers.emplace("Authorization", "Bearer " + token);
        return send(method, path, body.is_null() ? std::string() : body.dump(), std::move(headers));
    }

    // One user-pool call.
    Reply identity(const std::string& operation, Json body) {
        if (!body.contains("ClientId")) body["ClientId"] = service->settings().clientID;
        return send("POST", "/", body.dump(), {{"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}},
                    "application/x-amz-json-1.1");
    }

    // A confirmed user signed in with the password; answers its access token.
    std::string signedInUser(const std::string& email, const std::string& authHash) {
        service->createUser(email, authHash, true);
        const Reply reply = identity("InitiateAuth", {{"AuthFlow", "USER_PASSWORD_AUTH"},
                                                      {"AuthParameters", {{"USERNAME", email}, {"PASSWORD", authHash}}}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json()["AuthenticationResult"].value("AccessToken", "");
    }

    TemporaryFolder folder;
    std::unique_ptr<TestAccountService> service;
};

// The claims of a JWT, read without checking it.
Json tokenClaims(const std::string& token);

// A vault key and what the account commits to with it.
struct VaultKeyFixture {
    SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    std::string commitment(const std::string& accountID) const {
        return AccountCrypto::vaultKeyCommitment(vaultKey, accountID).value();
    }
    std::string sign(const std::string& accountID, const Bytes& message) const;
};

// A minimal passwordless profile row (one recovery wrap) with the commitment, as an insert body.
Json profileInsertRow(const std::string& accountID, const std::optional<std::string>& commitment,
                      bool withPassword);

} // namespace velmora::testing::account_service_tests
