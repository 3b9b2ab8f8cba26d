// The device registry on the row API: the account's devices, their upsert, and the procedure that
// signs a device out and takes its row off the list (inside a "sessions" window). Device ids are kept trimmed and lower-cased, so
// one device is one row whatever capitalisation a client sends.
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace device_endpoints {

// The error shape of PostgREST, with details and hint present even when null. The codes passed in
// are its own PGRST codes or PostgreSQL's SQLSTATE values, which clients tell apart by text.
void rowError(httplib::Response& response, int status, std::string_view code, const std::string& message) {
    replyJSON(response, status, {{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}});
}

// " AB-12 " becomes "ab-12". Registering and revoking must both go through here, or a revoke would
// look for a key that was not the one stored.
std::string normalisedID(std::string_view id) { return lowercasedASCII(trimmedSpaces(id)); }

void listDevices(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                 httplib::Response& response) REQUIRES(ctx.mutex) {
    // Only the two words chosen in this function reach the SQL text. A sort direction can't be
    // bound as a parameter, so the request's value is compared and not pasted in.
    std::string order = "DESC";
    // A query item this list doesn't know is refused and not ignored; otherwise a client's filter
    // would seem to work while all rows came back.
    for (const auto& [name, value] : request.params) {
        if (name == "select" && value == "*") continue;
        if (name == "order" && (value == "last_seen.desc" || value == "last_seen.asc")) {
            order = value == "last_seen.asc" ? "ASC" : "DESC";
            continue;
        }
        return rowError(response, 400, "PGRST100", "unsupported query item \"" + name + "\"");
    }
    // last_seen is stored as text, so this sorts text. The order follows time only while all rows
    // are written in the one format of iso8601. origin_jti is not selected, so clients don't see
    // which sign-in a row belongs to.
    Statement read = ctx.database.prepare("SELECT id, name, platform, last_seen FROM devices WHERE account_id = ? "
                                          "ORDER BY last_seen " + order);
    read.bind(1, std::string_view(identity.accountID));
    Json rows = Json::array();
    while (read.step()) {
        rows.push_back({{"id", read.text(0)}, {"name", read.text(1)}, {"platform", read.text(2)},
                        {"last_seen", read.text(3)}});
    }
    replyJSON(response, 200, rows);
}

void registerDevice(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                    httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return rowError(response, 400, "PGRST102", "the body is not a JSON object");
    const std::optional<std::string> id = stringMember(*body, "id");
    const std::optional<std::string> name = stringMember(*body, "name");
    const std::optional<std::string> platform = stringMember(*body, "platform");
    const std::optional<std::string> lastSeen = stringMember(*body, "last_seen");
    // The id is tested after trimming, so one made only of spaces counts as missing and can't
    // become an empty key.
    if (!id || normalisedID(*id).empty() || !name || !platform) {
        return rowError(response, 400, "23502", "id, name and platform are required text");
    }
    // Without last_seen the service's own clock is used, which tests can move. A text that can't
    // be parsed is an error and doesn't fall back to the clock.
    const std::optional<std::int64_t> seenAt = lastSeen ? parseISO8601(*lastSeen) : ctx.now();
    if (!seenAt) return rowError(response, 400, "22007", "last_seen is not an ISO 8601 date-time");
    const std::string key = normalisedID(*id);
    Statement existing = ctx.database.prepare("SELECT 1 FROM devices WHERE account_id = ? AND id = ?");
    existing.bind(1, std::string_view(identity.accountID)).bind(2, std::string_view(key));
    const bool exists = existing.step();
    // An existing row is overwritten only on request, as in PostgREST; a plain insert gets the
    // duplicate key error. The text is searched for and not compared whole because Prefer may list
    // more, such as "resolution=merge-duplicates,return=minimal".
    if (exists && request.get_header_value("Prefer").find("resolution=merge-duplicates") == std::string::npos) {
        return rowError(response, 409, "23505", "duplicate key value violates unique constraint \"devices_pkey\"");
    }
    // Writes the whole row anew, origin_jti included. A device thus belongs to the sign-in that
    // registered it last, and that is the session revokeDevice ends.
    Statement write = ctx.database.prepare(
        "INSERT OR REPLACE INTO devices (account_id, id, name, platform, last_seen, origin_jti) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    write.bind(1, std::string_view(identity.accountID)).bind(2, std::string_view(key))
        .bind(3, std::string_view(*name)).bind(4, std::string_view(*platform)).bind(5, iso8601(*seenAt))
        .bind(6, std::string_view(identity.originJTI));
    write.step();
    // Uses the lookup made before the write; afterwards the row would exist in both cases.
    response.status = exists ? 200 : 201;
}

// The result is one word: not_found without a row, no_session_recorded when the row names no
// sign-in or one that isn't in sessions, otherwise signed_out or already_signed_out. All four come
// with 200.
void revokeDevice(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                  httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    const std::optional<std::string> id = body ? stringMember(*body, "p_device_id") : std::nullopt;
    if (!id) return rowError(response, 400, "PGRST202", "revoke_device takes one argument, p_device_id");
    // Comes before the device lookup, so without a window the answer is the same whether or not
    // the device exists.
    if (!ctx.holdsWindow(identity.accountID, identity.originJTI, "sessions")) {
        return replyJSON(response, 403, {{"error", "reauth_required"},
                                         {"message", "Signing a device out needs a recent re-authentication."},
                                         {"hint", nullptr}});
    }
    Statement read = ctx.database.prepare("SELECT origin_jti FROM devices WHERE account_id = ? AND id = ?");
    read.bind(1, std::string_view(identity.accountID)).bind(2, normalisedID(*id));
    std::string outcome = "not_found";
    if (read.step()) {
        const std::optional<std::string> originJTI = read.optionalText(0);
        outcome = "no_session_recorded";
        if (originJTI) {
            Statement session = ctx.database.prepare("SELECT ended FROM sessions WHERE origin_jti = ?");
            session.bind(1, std::string_view(*originJTI));
            if (session.step()) {
                // The ended flag has to be read before the session is ended, or a fresh sign-out
                // would be reported as already_signed_out.
                outcome = session.integer(0) != 0 ? "already_signed_out" : "signed_out";
                // Ends the session by its originJTI. If the device is the one making the request,
                // that is the caller's own sign-in.
                ctx.endSessionsWhere("origin_jti = ?", *originJTI);
            }
        }
        // Removed from the account, whatever became of its sign-in; it registers again when it signs in.
        Statement remove = ctx.database.prepare("DELETE FROM devices WHERE account_id = ? AND id = ?");
        remove.bind(1, std::string_view(identity.accountID)).bind(2, normalisedID(*id));
        remove.step();
    }
    // The body is a bare JSON string with its quotes, "signed_out" for example, and not an object.
    replyJSON(response, 200, Json(outcome));
}

} // namespace device_endpoints

// The three routes share the row API's identity check, and each handler works under ctx.mutex.
// That is what keeps the lookup and the write in registerDevice together: two requests for one new
// device can't both find it absent.
void installDeviceEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace device_endpoints;
    server.Get("/rest/v1/devices", withIdentity(ctx, APIFamily::rows, [&ctx](const BearerIdentity& identity,
                                                                             const httplib::Request& request,
                                                                             httplib::Response& response) {
                   ctx.mutex.assertHeld();
                   listDevices(ctx, identity, request, response);
               }));
    server.Post("/rest/v1/devices", withIdentity(ctx, APIFamily::rows, [&ctx](const BearerIdentity& identity,
                                                                              const httplib::Request& request,
                                                                              httplib::Response& response) {
                    ctx.mutex.assertHeld();
                    registerDevice(ctx, identity, request, response);
                }));
    server.Post("/rest/v1/rpc/revoke_device",
                withIdentity(ctx, APIFamily::rows, [&ctx](const BearerIdentity& identity,
                                                          const httplib::Request& request,
                                                          httplib::Response& response) {
                    ctx.mutex.assertHeld();
                    revokeDevice(ctx, identity, request, response);
                }));
}

} // namespace velmora::testing::account_service
