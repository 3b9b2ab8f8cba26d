// The controls of the test account service over HTTP, for tests that run it as a program: each
// request must carry the control token the program printed when it started.
#include "tests/support/account_service/ServiceContext.hpp"

#include "platform/foundation/Base64.hpp"

namespace velmora::testing::account_service {

namespace control_endpoints {

// Wraps a route's step so that the token check, the body parsing and the error answers sit in one
// place. The returned handler holds its own copies of token and step and can outlive this call;
// what a step captures by reference has to live as long as the server does.
template <typename Step>
auto guarded(const std::string& token, Step step) {
    return [token, step](const httplib::Request& request, httplib::Response& response) {
        // Tested before the body is parsed, so a request without the token gets 403 whatever it
        // carries.
        if (!sameSecret(request.get_header_value("Velmora-Test-Control"), token)) {
            return replyJSON(response, 403, {{"error", "control token required"}});
        }
        // An empty body stands for {}, which lets the GET routes through the object test below.
        // Unparsable text becomes a discarded value, which is no object, so it ends in the same
        // 400 as a body like [1].
        const Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
        if (!body.is_object()) return replyJSON(response, 400, {{"error", "the body is not a JSON object"}});
        // The steps read their members without checks of their own and rely on this block: a
        // missing member or a wrong type throws Json::exception, and {"advance":"ten"} thus
        // becomes a 400 with the library's message. Exceptions of other types pass through to the
        // HTTP server.
        try {
            step(body, request, response);
        } catch (const std::invalid_argument& refused) {
            replyJSON(response, 400, {{"error", refused.what()}});
        } catch (const Json::exception& malformed) {
            replyJSON(response, 400, {{"error", malformed.what()}});
        }
    };
}

} // namespace control_endpoints

// The steps hold service by reference, so it must outlive the server. They take no lock themselves
// and go through the service's own methods. Members read with at() are required, those read with
// value() have a default.
void installControlEndpoints(ServiceRoutes& server, TestAccountService& service, const std::string& token) {
    using control_endpoints::guarded;
    server.Post("/__test/users", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                           httplib::Response& response) {
                    std::optional<std::string> authHash;
                    // An absent member and an explicit null both leave authHash empty, which
                    // creates the user without a hash. An empty string is still a value and is
                    // passed on as one.
                    if (body.contains("auth_hash") && !body["auth_hash"].is_null()) {
                        authHash = body["auth_hash"].get<std::string>();
                    }
                    // Users are confirmed unless the body says "confirmed": false, so a test of
                    // the unconfirmed state has to ask for it.
                    const std::string id = service.createUser(body.at("email").get<std::string>(), authHash,
                                                              body.value("confirmed", true));
                    replyJSON(response, 200, {{"account_id", id}});
                }));
    server.Get("/__test/outbox", guarded(token, [&service](const Json&, const httplib::Request& request,
                                                           httplib::Response& response) {
                   // Starts as an array so that an outbox without matches answers [] and not null.
                   // A missing email parameter reads as an empty string, and the service decides
                   // what that selects.
                   Json mails = Json::array();
                   for (const TestAccountServiceMail& mail : service.outbox(request.get_param_value("email"))) {
                       mails.push_back({{"email", mail.email}, {"purpose", mail.purpose}, {"code", mail.code},
                                        {"sent_at", mail.sentAt}});
                   }
                   replyJSON(response, 200, mails);
               }));
    server.Post("/__test/clock", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                           httplib::Response& response) {
                    // The body gives a span and not a point in time: {"advance":3600} asks for one
                    // hour more. The answer carries the service's time after the move, so a test
                    // can work out expiries without its own clock.
                    service.advanceClock(std::chrono::seconds(body.at("advance").get<std::int64_t>()));
                    replyJSON(response, 200, {{"now", service.now()}});
                }));
    server.Post("/__test/fail", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                          httplib::Response& response) {
                    // The route and the status are required; without the others,
                    // {"route":"/x","status":503} asks for one failure with an empty body. The
                    // arguments are read before the call is made, so a malformed request sets up
                    // nothing.
                    service.failNext(body.at("route").get<std::string>(), body.value("count", 1),
                                     body.at("status").get<int>(), body.value("body", std::string()));
                    response.status = 204;
                }));
    server.Post("/__test/hold", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                          httplib::Response& response) {
                    // Holding and releasing are separate requests that each name a route, which
                    // lets a test act in between. The route text is handed on unchecked in both.
                    service.holdAnswers(body.at("route").get<std::string>());
                    response.status = 204;
                }));
    server.Post("/__test/release", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                             httplib::Response& response) {
                    service.releaseAnswers(body.at("route").get<std::string>());
                    response.status = 204;
                }));
    server.Post("/__test/end-session", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                                 httplib::Response& response) {
                    // origin_jti wins when both members are given. A null origin_jti still counts
                    // as present, so it fails as a wrong type with 400 and does not fall through
                    // to ending all the account's sessions.
                    if (body.contains("origin_jti")) {
                        service.endSession(body["origin_jti"].get<std::string>());
                    } else {
                        service.endAllSessions(body.at("account_id").get<std::string>());
                    }
                    response.status = 204;
                }));
    server.Post("/__test/schedule-deletion", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                                       httplib::Response& response) {
                    // The time is handed on as a bare integer, taken as given, whereas the clock
                    // and retention routes wrap their numbers as a span of seconds. A time in the
                    // past is not refused here.
                    service.scheduleDeletion(body.at("account_id").get<std::string>(),
                                             body.at("at").get<std::int64_t>());
                    response.status = 204;
                }));
    server.Get("/__test/sync-records", guarded(token, [&service](const Json&, const httplib::Request& request,
                                                                 httplib::Response& response) {
                   Json records = Json::array();
                   for (const TestAccountServiceSyncRecord& record :
                        service.syncRecords(request.get_param_value("account_id"))) {
                       // Each entry describes a record by its id, times, version, device and size,
                       // and the record's content is not part of the answer.
                       records.push_back({{"id", record.id}, {"modified_at", record.modifiedAt},
                                          {"version", record.version}, {"device_id", record.deviceID},
                                          {"size", record.size}, {"stored", record.stored}});
                   }
                   replyJSON(response, 200, records);
               }));
    server.Get("/__test/sync-deletions", guarded(token, [&service](const Json&, const httplib::Request& request,
                                                                   httplib::Response& response) {
                   Json deletions = Json::array();
                   for (const TestAccountServiceSyncDeletion& deletion :
                        service.syncDeletions(request.get_param_value("account_id"))) {
                       Json row = {{"id", deletion.id}, {"deleted_at", deletion.deletedAt}};
                       // The member is left out when there is no witness, so a test can tell none
                       // from an empty one. The bytes go out as Base64 because a JSON string has
                       // to be valid text.
                       if (deletion.witness) row["witness"] = Base64::encode(*deletion.witness);
                       deletions.push_back(std::move(row));
                   }
                   replyJSON(response, 200, deletions);
               }));
    server.Get("/__test/storage-objects", guarded(token, [&service](const Json&, const httplib::Request&,
                                                                    httplib::Response& response) {
                   // The count takes no account parameter, unlike the two sync listings above, so
                   // a test that shares the service should compare counts before and after its
                   // step.
                   replyJSON(response, 200, {{"count", service.storageObjectCount()}});
               }));
    server.Post("/__test/sync-quota", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                                httplib::Response& response) {
                    // No range is checked here. A value the setter refuses with
                    // std::invalid_argument comes back as a 400 through guarded.
                    service.setSyncStorageQuota(body.at("bytes").get<std::int64_t>());
                    response.status = 204;
                }));
    server.Post("/__test/tombstone-retention", guarded(token, [&service](const Json& body, const httplib::Request&,
                                                                         httplib::Response& response) {
                    // Whole seconds: a fraction such as 1.5 is cut to 1 by the conversion to an
                    // integer.
                    service.setTombstoneRetention(std::chrono::seconds(body.at("seconds").get<std::int64_t>()));
                    response.status = 204;
                }));
}

} // namespace velmora::testing::account_service
