// The row API's "profiles" table in the PostgREST manner (filters in the query, "Prefer", row-level
// security to the caller's own row) and the terms-acceptance procedure.
#include "tests/support/account_service/ServiceContext.hpp"

#include <set>

namespace velmora::testing::account_service {

namespace profile_endpoints {

// Names a client may mention in a body; any other name is answered as an unknown column. Being
// listed is not enough to write it: a patch refuses "id", and "icloud_key_backup_off" has rules of
// its own in both insert and patch.
const std::set<std::string, std::less<>> clientColumns{"id", "kdf", "kdf_params", "protected_vault_key",
                                                       "protected_vault_key_recovery", "key_epoch",
                                                       "vault_key_commitment", "icloud_key_backup_off"};
// Columns that exist and are returned on reading but are set by this code alone. They are kept
// apart so that writing one gives 403, permission denied, and not the 400 for an unknown column.
const std::set<std::string, std::less<>> serviceColumns{"protected_vault_key_prf", "vault_key_commitment_origin",
                                                        "never_had_password"};
// Columns whose change replaces the account's keys: only inside a "keys" window.
const std::set<std::string, std::less<>> keyColumns{"kdf", "kdf_params", "protected_vault_key", "key_epoch",
                                                    "protected_vault_key_recovery"};

// Replies in PostgREST's error form, with all four members present. The hint is null unless the
// caller gives one, and details is null throughout.
void rowError(httplib::Response& response, int status, std::string_view code, const std::string& message,
              const Json& hint = nullptr) {
    replyJSON(response, status, {{"code", code}, {"message", message}, {"details", nullptr}, {"hint", hint}});
}

// The query's filters; answers false (after replying 400) for one this table does not support.
struct Filters {
    // Empty means that no ID was asked for, not that all rows are wanted: the handlers only look
    // at the caller's own row.
    std::optional<std::string> id;
    bool commitmentIsNull = false;
};

// An empty result means the error reply is already written, so the caller must return without
// replying. "select=*" is accepted without effect, because the whole row is returned anyway, and
// is refused where allowSelect is false, as for a patch.
std::optional<Filters> readFilters(const httplib::Request& request, httplib::Response& response,
                                   bool allowSelect) {
    Filters filters;
    for (const auto& [name, value] : request.params) {
        if (name == "id" && value.rfind("eq.", 0) == 0) {
            // Drops the operator "eq." and keeps the value: "eq.abc" becomes "abc". A repeated id
            // overwrites the one read before it.
            filters.id = value.substr(3);
        } else if (name == "vault_key_commitment" && value == "is.null") {
            filters.commitmentIsNull = true;
        } else if (name == "select" && allowSelect && value == "*") {
        } else {
            // An unknown filter is refused and not ignored, since ignoring it could apply a patch
            // to a row that the client meant to exclude.
            rowError(response, 400, "PGRST100", "unsupported query item \"" + name + "\"");
            return std::nullopt;
        }
    }
    return filters;
}

// The only read of the table here, and keyed by the caller's account, which is how row-level
// security is kept: no handler can reach another account's row.
std::optional<Json> ownRow(ServiceContext& ctx, const std::string& accountID) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT row_json FROM profiles WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    // Exceptions are off, so stored text that does not parse comes back as a discarded value.
    return Json::parse(read.text(0), nullptr, false);
}

void storeRow(ServiceContext& ctx, const std::string& accountID, const Json& row, bool isNew) REQUIRES(ctx.mutex) {
    // Both statements take the row first and the account second, so that the binding below fits
    // either; keep that order when editing one of them. The caller must know whether a row exists,
    // as an UPDATE without one changes nothing.
    Statement write = ctx.database.prepare(isNew ? "INSERT INTO profiles (row_json, account_id) VALUES (?, ?)"
                                                 : "UPDATE profiles SET row_json = ? WHERE account_id = ?");
    write.bind(1, row.dump()).bind(2, std::string_view(accountID));
    write.step();
}

// Filters can only narrow the result, from the caller's row to none. The row must contain
// vault_key_commitment, because operator[] on a const Json must not meet an absent key.
bool matches(const Filters& filters, const std::string& accountID, const Json& row) {
    if (filters.id && *filters.id != accountID) return false;
    if (filters.commitmentIsNull && !row["vault_key_commitment"].is_null()) return false;
    return true;
}

// Looks for the word anywhere in the header, so it is also found in a list of several preferences.
bool prefers(const httplib::Request& request, std::string_view word) {
    return request.get_header_value("Prefer").find(word) != std::string::npos;
}

// The checks of the table's columns: types, the key-derivation word agreeing with the password
// wrap, the commitment's form. Answers the message of the first failed check, or none.
std::optional<std::string> rowFault(const Json& row) {
    // The row must be complete, with null for an unset column, since a const Json may not be
    // indexed by an absent key. insertProfile fills in every column, and patchProfile starts from
    // a stored row.
    const Json& kdf = row["kdf"];
    if (!kdf.is_string() || (kdf != "none" && kdf != "argon2id")) return "kdf must be \"none\" or \"argon2id\"";
    // The type is tested before the value is read. A number too large for a signed 64-bit integer
    // turns negative when read, as 18446744073709551615 becomes -1, and so fails the lower bound.
    if (!row["key_epoch"].is_number_integer() || row["key_epoch"].get<std::int64_t>() < 0 ||
        row["key_epoch"].get<std::int64_t>() > 4294967295LL) {
        return "key_epoch must be an integer from 0 to 4294967295";
    }
    for (const char* wrap : {"protected_vault_key", "protected_vault_key_recovery"}) {
        if (!row[wrap].is_null() && !row[wrap].is_string()) return std::string(wrap) + " must be text or null";
    }
    if (!row["kdf_params"].is_null() && !row["kdf_params"].is_object()) return "kdf_params must be an object or null";
    const bool hasPasswordWrap = row["protected_vault_key"].is_string();
    // The two must be both true or both false: "argon2id" without a wrap fails, and so does "none"
    // with one.
    if ((kdf == "argon2id") != hasPasswordWrap) return "kdf disagrees with protected_vault_key";
    // Only this direction is checked; "none" with parameters present passes.
    if (kdf == "argon2id" && !row["kdf_params"].is_object()) return "argon2id needs kdf_params";
    const Json& commitment = row["vault_key_commitment"];
    // The is_string test stands before get, which would throw for another type.
    if (!commitment.is_null() && (!commitment.is_string() || !isLowerHex64(commitment.get<std::string>()))) {
        return "vault_key_commitment must be 64 lower-case hexadecimal digits";
    }
    return std::nullopt;
}

// Answers a list of one row or none. No profile yet and a filter that excludes it both give 200
// with an empty list, not an error.
void getProfiles(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                 httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Filters> filters = readFilters(request, response, true);
    if (!filters) return;
    Json rows = Json::array();
    if (const std::optional<Json> row = ownRow(ctx, identity.accountID);
        row && matches(*filters, identity.accountID, *row)) {
        rows.push_back(*row);
    }
    replyJSON(response, 200, rows);
}

// Creates the caller's profile. The checks run from the names in the body to ownership, then the
// values, then an existing row, so a request with several faults gets the error of the earliest.
void insertProfile(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                   httplib::Response& response) REQUIRES(ctx.mutex) {
    if (!request.params.empty()) return rowError(response, 400, "PGRST100", "an insert takes no query items");
    std::optional<Json> body = jsonObjectBody(request);
    if (!body) return rowError(response, 400, "PGRST102", "the body is not a JSON object");
    for (const auto& [name, value] : body->items()) {
        // Service columns are not in clientColumns, so this test has to come first or they would
        // be reported as unknown.
        if (serviceColumns.contains(name)) {
            return rowError(response, 403, "42501", "permission denied for column " + name);
        }
        if (!clientColumns.contains(name)) {
            return rowError(response, 400, "PGRST204",
                            "Could not find the '" + name + "' column of 'profiles' in the schema cache");
        }
    }
    // The ID in the body must be the caller's own, which is the insert side of row-level security.
    if (stringMember(*body, "id").value_or("") != identity.accountID) {
        return rowError(response, 403, "42501", "new row violates row-level security policy for table \"profiles\"");
    }
    // Refused whatever the value, even false; a new row starts with false below.
    if (body->contains("icloud_key_backup_off")) {
        return rowError(response, 403, "42501", "permission denied for column icloud_key_backup_off");
    }
    // A column the client left out becomes null, and rowFault then decides: a null wrap is
    // allowed, but an omitted kdf or key_epoch is refused. The service columns get starting values
    // whatever the request says.
    Json row = {{"id", identity.accountID},
                {"kdf", body->value("kdf", Json())},
                {"kdf_params", body->value("kdf_params", Json())},
                {"protected_vault_key", body->value("protected_vault_key", Json())},
                {"protected_vault_key_recovery", body->value("protected_vault_key_recovery", Json())},
                {"protected_vault_key_prf", nullptr},
                {"key_epoch", body->value("key_epoch", Json())},
                {"vault_key_commitment", body->value("vault_key_commitment", Json())},
                {"icloud_key_backup_off", false},
                {"vault_key_commitment_origin", nullptr},
                {"never_had_password", false}};
    if (const std::optional<std::string> fault = rowFault(row)) {
        return rowError(response, 400, "23514", "new row for relation \"profiles\" violates a check: " + *fault);
    }
    // The caller's lock is held from this look-up to the write, so another request under the same
    // mutex cannot insert the row in between.
    if (ownRow(ctx, identity.accountID)) {
        return rowError(response, 409, "23505", "duplicate key value violates unique constraint \"profiles_pkey\"",
                        "Key (id) already exists.");
    }
    // Records which request set the commitment: "insert" here, "patch" in patchProfile, and null
    // while there is none.
    if (row["vault_key_commitment"].is_string()) row["vault_key_commitment_origin"] = "insert";
    // True for a profile created without a password wrap; patchProfile clears it once such a wrap
    // is stored.
    row["never_had_password"] = row["protected_vault_key"].is_null();
    storeRow(ctx, identity.accountID, row, true);
    // The reply is a list even for a single row. Without the preference it is a bare 201.
    if (prefers(request, "return=representation")) return replyJSON(response, 201, Json::array({row}));
    response.status = 201;
}

// Changes the named columns of the caller's row and leaves the rest. Permissions are judged from
// the body before the row is read, so a forbidden change is refused even when no row would match.
void patchProfile(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                  httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Filters> filters = readFilters(request, response, false);
    if (!filters) return;
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return rowError(response, 400, "PGRST102", "the body is not a JSON object");
    bool changesKeys = false;
    for (const auto& [name, value] : body->items()) {
        if (serviceColumns.contains(name) || name == "id") {
            return rowError(response, 403, "42501", "permission denied for column " + name);
        }
        if (!clientColumns.contains(name)) {
            return rowError(response, 400, "PGRST204",
                            "Could not find the '" + name + "' column of 'profiles' in the schema cache");
        }
        // Naming a key column is enough, even with the value it already has. The loop runs to the
        // end, as a later name may still be refused.
        changesKeys = changesKeys || keyColumns.contains(name);
    }
    // The window belongs to this sign-in as well as to the account: re-authenticating in one
    // session does not allow key changes from another.
    if (changesKeys && !ctx.holdsWindow(identity.accountID, identity.originJTI, "keys")) {
        return replyJSON(response, 403,
                         {{"error", "reauth_required"}, {"message", "Changing the account's keys needs a recent "
                                                                    "re-authentication."}, {"hint", nullptr}});
    }
    // Exactly true is accepted; false, null and 1 are all refused. This route can therefore switch
    // the backup off but not on again.
    if (body->contains("icloud_key_backup_off") && (*body)["icloud_key_backup_off"] != true) {
        return rowError(response, 403, "42501", "switching the key backup on needs a proof of possession",
                        "functions/v1/icloud-backup-on");
    }
    std::optional<Json> row = ownRow(ctx, identity.accountID);
    // No match is no error, as in PostgREST: the reply is an empty list or 204 and nothing is
    // written. With "vault_key_commitment=is.null" a client can thus set a commitment only if none
    // is there yet, and an empty list tells it that it came too late.
    if (!row || !matches(*filters, identity.accountID, *row)) {
        if (prefers(request, "return=representation")) return replyJSON(response, 200, Json::array());
        response.status = 204;
        return;
    }
    // Works on a copy, so the refusals below leave the stored row as it was and row still holds
    // the old values to compare with.
    Json updated = *row;
    for (const auto& [name, value] : body->items()) updated[name] = value;
    if (body->contains("vault_key_commitment")) {
        const Json& before = (*row)["vault_key_commitment"];
        // Sending the stored value again is accepted, so a repeated request does no harm. Another
        // value, or null, is refused once a commitment is set.
        if (!before.is_null() && before != (*body)["vault_key_commitment"]) {
            return rowError(response, 409, "23514", "vault_key_commitment is set once and never replaced");
        }
        if (before.is_null()) updated["vault_key_commitment_origin"] = "patch";
    }
    // The merged row is checked, not the patch by itself. Going from "none" to "argon2id"
    // therefore needs the wrap and kdf_params in the same request; kdf alone would disagree with
    // the null wrap.
    if (const std::optional<std::string> fault = rowFault(updated)) {
        return rowError(response, 400, "23514", "new row for relation \"profiles\" violates a check: " + *fault);
    }
    // This goes one way: removing the password wrap later does not set it back to true.
    if (updated["protected_vault_key"].is_string()) updated["never_had_password"] = false;
    storeRow(ctx, identity.accountID, updated, false);
    if (prefers(request, "return=representation")) return replyJSON(response, 200, Json::array({updated}));
    response.status = 204;
}

// Adds a record of the accepted terms for the caller, with the service's clock as the time. The
// date is stored as it was sent; it only has to be text that is not blank.
void recordTermsAcceptance(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                           httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<Json> body = jsonObjectBody(request);
    const std::optional<std::string> date = body ? stringMember(*body, "p_terms_date") : std::nullopt;
    // The size test refuses extra arguments, since PostgREST finds a procedure by its exact set of
    // argument names.
    if (!body || body->size() != 1 || !date || trimmedSpaces(*date).empty()) {
        return rowError(response, 400, "PGRST202",
                        "Could not find the function public.record_terms_acceptance with those arguments",
                        "It takes one argument, p_terms_date.");
    }
    // A plain INSERT: accepting again is written as a further record and does not update an
    // earlier one.
    Statement write = ctx.database.prepare(
        "INSERT INTO terms_acceptances (account_id, terms_date, accepted_at) VALUES (?, ?, ?)");
    write.bind(1, std::string_view(identity.accountID)).bind(2, std::string_view(*date)).bind(3, ctx.now());
    write.step();
    response.status = 200;
    // The procedure returns nothing, so the body is empty, though the JSON content type is still
    // set.
    response.set_content("", "application/json");
}

} // namespace profile_endpoints

// Registers the row API's routes. All of them pass through withIdentity, so the handlers get the
// caller's identity from there and never from the body or the query.
void installProfileEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace profile_endpoints;
    // Builds a handler from a step: the step is copied into it, and ctx is kept by reference, so
    // ctx must outlive the server.
    const auto route = [&ctx](auto step) {
        return withIdentity(ctx, APIFamily::rows, [&ctx, step](const BearerIdentity& identity,
                                                                const httplib::Request& request,
                                                                httplib::Response& response) {
            // The steps count on being called with the lock held. The assertion states this for
            // the thread safety analysis, which does not follow the lock through a callback.
            ctx.mutex.assertHeld();
            step(ctx, identity, request, response);
        });
    };
    server.Get("/rest/v1/profiles", route([](ServiceContext& c, const BearerIdentity& i, const httplib::Request& q,
                                             httplib::Response& r) {
                   // Repeated here because this lambda is analysed on its own too, and getProfiles
                   // requires the mutex.
                   c.mutex.assertHeld();
                   getProfiles(c, i, q, r);
               }));
    server.Post("/rest/v1/profiles", route([](ServiceContext& c, const BearerIdentity& i,
                                              const httplib::Request& q, httplib::Response& r) {
                    c.mutex.assertHeld();
                    insertProfile(c, i, q, r);
                }));
    server.Patch("/rest/v1/profiles", route([](ServiceContext& c, const BearerIdentity& i,
                                               const httplib::Request& q, httplib::Response& r) {
                     c.mutex.assertHeld();
                     patchProfile(c, i, q, r);
                 }));
    // Procedures live under "rpc/", where the arguments come as members of the JSON body.
    server.Post("/rest/v1/rpc/record_terms_acceptance",
                route([](ServiceContext& c, const BearerIdentity& i, const httplib::Request& q,
                         httplib::Response& r) {
                    c.mutex.assertHeld();
                    recordTermsAcceptance(c, i, q, r);
                }));
}

} // namespace velmora::testing::account_service
