// The account website's pages that the app sends a person to: "sign-up/" (an address, then the
// e-mailed code, then the link back to the app) and "delete-account/" (an address, then the
// e-mailed code, then the deletion is scheduled; its "cancel" section, the app's "#cancel" link,
// cancels a scheduled deletion the same way). Plain HTML forms; whatever a page echoes is
// escaped. The service sends no mail: a code goes to the outbox, as every code of the service
// does, and the page that asks for it shows it too, so a person trying the service can go on.
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace web_pages {

// The identity service's own handle for a sign-up code, so that its confirmation calls see it too.
std::string signupHandle(const std::string& accountID) { return "signup:" + accountID; }
// The handle is the key a code is stored and looked up under in pending_codes. Deletion and
// cancellation use different prefixes, so an account can have one code of each kind open at once,
// and a code mailed for one action is not accepted for the other.
std::string deletionHandle(const std::string& accountID) { return "web-delete:" + accountID; }
std::string cancelHandle(const std::string& accountID) { return "web-delete-cancel:" + accountID; }

// Works in one pass over the input, so an ampersand it has just written is not escaped again:
// a&b<c becomes a&amp;b&lt;c. Both quote characters are covered because the result also goes into
// attribute values, such as the hidden address field in codeForm. Bytes of multi-byte UTF-8
// characters take the default branch and pass through unchanged.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// The title is plain text and is escaped here, but the body goes in as it is. Callers must build
// it from paragraph, addressForm and codeForm, or escape their own pieces, otherwise text typed
// into a form would be read as HTML. A non-empty refreshTo makes the browser move on to that
// address.
void page(httplib::Response& response, int status, std::string_view title, const std::string& body,
          std::string_view refreshTo = {}) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escaped(title) +
                       " \xE2\x80\x94 Velmora Account</title>";
    // The delay of 0 makes the browser follow the address as soon as the page has loaded.
    if (!refreshTo.empty()) html += "<meta http-equiv=\"refresh\" content=\"0; url=" + escaped(refreshTo) + "\">";
    html += "</head><body><h1>" + escaped(title) + "</h1>\n" + body + "</body></html>\n";
    response.status = status;
    // Pages can carry a one-time code and an email address, so browsers and proxies are told to
    // keep no copy.
    response.set_header("Cache-Control", "no-store");
    response.set_content(html, "text/html; charset=utf-8");
}

// Takes plain text and escapes it, so a caller that escapes first would show the entities to the
// reader. The id goes in unescaped and has to be a fixed word; when it is empty, the attribute is
// left out.
std::string paragraph(std::string_view text, std::string_view id = {}) {
    return "<p" + (id.empty() ? std::string() : " id=\"" + std::string(id) + "\"") + ">" + escaped(text) + "</p>\n";
}

// The action is written without escaping, so it must be one of the path constants below. The
// input's name, "email", is the field the handlers read.
std::string addressForm(std::string_view action, std::string_view button) {
    return "<form method=\"post\" action=\"" + std::string(action) +
           "\"><label>Email <input type=\"email\" name=\"email\" autocomplete=\"email\" required></label> "
           "<button type=\"submit\">" +
           escaped(button) + "</button></form>\n";
}

// The code form, the address carried along; the code the service would have mailed is shown.
// `sentText` says where the code went.
std::string codeForm(std::string_view action, const std::string& email, const std::optional<std::string>& shownCode,
                     const std::string& sentText) {
    // With no shownCode the paragraph that displays the code is left out and the rest of the form
    // stays the same. The confirm steps use this after a wrong try, where the earlier code is
    // still open and is not repeated.
    std::string html = paragraph(sentText);
    if (shownCode) {
        html += "<p>This test service sends no e-mail. Your code is <code id=\"test-mail-code\">" +
                escaped(*shownCode) + "</code>.</p>\n";
    }
    // Nothing about the visitor is kept between the two steps, so the hidden address is what leads
    // the next request back to the account. It must be escaped, since a quote in it would
    // otherwise end the attribute.
    html += "<form method=\"post\" action=\"" + std::string(action) +
            "\"><input type=\"hidden\" name=\"email\" value=\"" + escaped(email) +
            "\"><label>Code <input type=\"text\" name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" "
            "required></label> <button type=\"submit\">Continue</button></form>\n";
    return html;
}

// These sentences hold the address unescaped, because codeForm passes them through paragraph,
// which escapes them.
std::string sentTo(const std::string& email) { return "We sent a code to " + email + ". Enter it below."; }
std::string sentIfAny(const std::string& email) {
    return "If an account uses " + email + ", we sent a code to it. Enter it below.";
}

// The posted form's fields, or none when the body is not a form.
std::optional<httplib::Params> formOf(const httplib::Request& request) {
    // Only the start of the header is compared, so a value with a suffix such as "; charset=utf-8"
    // is accepted too. A missing header reads as empty text and gives none.
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
        return std::nullopt;
    }
    httplib::Params form;
    // This parser is in the library's detail namespace, which is not part of its public interface,
    // so check this call when the library is updated.
    httplib::detail::parse_query_text(request.body, form);
    return form;
}

// A missing field reads the same as one sent empty. An empty address then fails plausibleAddress
// or finds no user, and an empty code is compared like any other typed code.
std::string field(const httplib::Params& form, const char* name) {
    const auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
}

// A plausible address: one "@" with something on each side, no spaces or controls, at most 254 bytes.
bool plausibleAddress(std::string_view text) {
    // The first "@" must have text on both sides and no second one may follow: "a@b" passes, while
    // "@b", "a@" and "a@b@c" do not. The search for a second one starts at at + 1, so the npos
    // test has to come before it.
    const auto at = text.find('@');
    if (text.empty() || text.size() > 254 || at == std::string_view::npos || at == 0 || at + 1 == text.size() ||
        text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below the
        // space. The cast keeps addresses with UTF-8 letters from being refused for that reason.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    }
    return true;
}

// The state of one open code. The code itself is optional because its column may be NULL;
// checkCode treats such a row as spent. expiresAt is in seconds on the service's clock, and
// attempts counts the wrong tries so far.
struct PendingCode {
    std::optional<std::string> code;
    std::int64_t expiresAt = 0;
    std::int64_t attempts = 0;
};

// Reads the row without judging it: an expired code is still returned, and checkCode decides what
// it is worth. Like the other functions marked REQUIRES, it takes no lock itself, so the caller
// must already hold ctx.mutex.
std::optional<PendingCode> pendingCode(ServiceContext& ctx, const std::string& handle) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT code, expires_at, attempts FROM pending_codes WHERE handle = ?");
    read.bind(1, std::string_view(handle));
    if (!read.step()) return std::nullopt;
    return PendingCode{read.optionalText(0), read.integer(1), read.integer(2)};
}

// Issues a fresh code under the handle and puts it in the outbox. An earlier code under the same
// handle is overwritten, so it stops working at once, and the count of misses starts again at 0.
// This relies on handle being a unique key of the table. The code is returned so that the page can
// show it.
std::string sendCode(ServiceContext& ctx, const std::string& handle, std::string_view kind,
                     const std::string& accountID, const std::string& email, const std::string& purpose)
    REQUIRES(ctx.mutex) {
    const std::string code = randomCode();
    Statement write = ctx.database.prepare(
        "INSERT OR REPLACE INTO pending_codes (handle, kind, account_id, code, expires_at, attempts) "
        "VALUES (?, ?, ?, ?, ?, 0)");
    write.bind(1, std::string_view(handle))
        .bind(2, kind)
        .bind(3, std::string_view(accountID))
        .bind(4, std::string_view(code))
        .bind(5, ctx.now() + ctx.settings.codeSeconds);
    write.step();
    ctx.mail(email, purpose, code);
    return code;
}

// Deleting a handle that has no row is not an error, so callers need not look first.
void dropCode(ServiceContext& ctx, const std::string& handle) REQUIRES(ctx.mutex) {
    Statement remove = ctx.database.prepare("DELETE FROM pending_codes WHERE handle = ?");
    remove.bind(1, std::string_view(handle));
    remove.step();
}

// After "wrong" the same code can be tried again, so the page offers the code form once more.
// After "spent" no usable code is left under the handle, and the person has to ask for a new one.
enum class CodeCheck { accepted, wrong, spent };

// A wrong code counts against it; the last allowed miss, or its expiry, voids it.
CodeCheck checkCode(ServiceContext& ctx, const std::string& handle, const std::string& typed) REQUIRES(ctx.mutex) {
    const std::optional<PendingCode> pending = pendingCode(ctx, handle);
    // Expiry is tested before the code is compared, so the right code typed too late is refused as
    // well. A row that can no longer succeed is removed on the way out.
    if (!pending || !pending->code || pending->expiresAt <= ctx.now()) {
        if (pending) dropCode(ctx, handle);
        return CodeCheck::spent;
    }
    if (!sameSecret(*pending->code, trimmedSpaces(typed))) {
        // The stored count does not yet include this miss, hence the + 1. With codeAttempts at 3,
        // the first two misses raise the count to 1 and 2 and answer "wrong"; on the third, 2 + 1
        // reaches the limit, the row is deleted and the answer is "spent". The right code is still
        // accepted after two misses.
        if (pending->attempts + 1 >= ctx.settings.codeAttempts) {
            dropCode(ctx, handle);
            return CodeCheck::spent;
        }
        Statement update = ctx.database.prepare("UPDATE pending_codes SET attempts = attempts + 1 WHERE handle = ?");
        update.bind(1, std::string_view(handle));
        update.step();
        return CodeCheck::wrong;
    }
    // The code is removed before success is reported, which is what limits it to one use: sending
    // the same form again finds no row and gets "spent".
    dropCode(ctx, handle);
    return CodeCheck::accepted;
}

// The email here is the address as stored at sign-up, which can differ in capitalisation from what
// the person typed now.
struct WebUser {
    std::string accountID;
    std::string email;
    bool confirmed = false;
};

std::optional<WebUser> userOf(ServiceContext& ctx, std::string_view email) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT account_id, email, confirmed FROM users WHERE email_key = ?");
    read.bind(1, lowercasedASCII(email));
    if (!read.step()) return std::nullopt;
    return WebUser{read.text(0), read.text(1), read.integer(2) != 0};
}

// These constants both register the routes and fill the forms' actions, so a form and its handler
// stay on the same path. Each flow has a start path, which takes the address, and a confirm path,
// which takes the address and the code.
constexpr std::string_view signUpPath = "/sign-up/";
constexpr std::string_view signUpConfirmPath = "/sign-up/confirm";
constexpr std::string_view deletePath = "/delete-account/";
constexpr std::string_view deleteConfirmPath = "/delete-account/confirm";
constexpr std::string_view cancelPath = "/delete-account/cancel";
constexpr std::string_view cancelConfirmPath = "/delete-account/cancel/confirm";
// Where a confirmed sign-up sends the browser: the app takes it from there.
constexpr std::string_view confirmedLink = "velmora://confirmed";

void signUpStart(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<httplib::Params> form = formOf(request);
    if (!form) return page(response, 400, "Create your Velmora Account", paragraph("The form could not be read."));
    const std::string email = trimmedSpaces(field(*form, "email"));
    if (!plausibleAddress(email)) {
        return page(response, 400, "Create your Velmora Account",
                    paragraph("Enter a valid email address.", "error") + addressForm(signUpPath, "Continue"));
    }
    std::optional<WebUser> user = userOf(ctx, email);
    // Only a confirmed account blocks the sign-up. Someone who left before entering the code can
    // start again with the same address: the existing row is reused and a new code replaces the
    // old one.
    if (user && user->confirmed) {
        return page(response, 409, "Create your Velmora Account",
                    paragraph("An account already uses this address. Sign in to it in Velmora.", "error"));
    }
    if (!user) {
        // Filling user here lets the code below treat new and returning people alike. The row
        // starts unconfirmed and without an auth hash, which makes the account passwordless.
        user = WebUser{randomLowerUUID(), email, false};
        Statement create = ctx.database.prepare(
            "INSERT INTO users (account_id, email, email_key, auth_hash, confirmed) VALUES (?, ?, ?, NULL, 0)");
        create.bind(1, std::string_view(user->accountID))
            .bind(2, std::string_view(email))
            .bind(3, lowercasedASCII(email));
        create.step();
    }
    // The code goes to the stored address, and the page carries that spelling on, so for a
    // returning person it may differ in capitalisation from what was just typed.
    const std::string code =
        sendCode(ctx, signupHandle(user->accountID), "signup", user->accountID, user->email, "signup");
    page(response, 200, "Confirm your email address",
         codeForm(signUpConfirmPath, user->email, code, sentTo(user->email)));
}

void signUpConfirm(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<httplib::Params> form = formOf(request);
    if (!form) return page(response, 400, "Confirm your email address", paragraph("The form could not be read."));
    const std::string email = trimmedSpaces(field(*form, "email"));
    const std::optional<WebUser> user = userOf(ctx, email);
    // An unknown address and an already confirmed one get the same answer. This also covers
    // reloading the form after success, when the account is confirmed and its code is gone.
    if (!user || user->confirmed) {
        return page(response, 400, "Confirm your email address",
                    paragraph("That code is incorrect or has expired. Start again.", "error") +
                        addressForm(signUpPath, "Continue"));
    }
    // The check changes state: a miss is counted and a match uses up the code. It must therefore
    // run once per request, after the form and the user have been checked.
    switch (checkCode(ctx, signupHandle(user->accountID), field(*form, "code"))) {
    case CodeCheck::wrong:
        return page(response, 400, "Confirm your email address",
                    paragraph("That code is incorrect. Try again.", "error") +
                        codeForm(signUpConfirmPath, user->email, std::nullopt, sentTo(user->email)));
    case CodeCheck::spent:
        return page(response, 400, "Confirm your email address",
                    paragraph("That code is incorrect or has expired. Start again to get a new one.", "error") +
                        addressForm(signUpPath, "Continue"));
    case CodeCheck::accepted:
        break;
    }
    Statement confirm = ctx.database.prepare("UPDATE users SET confirmed = 1 WHERE account_id = ?");
    confirm.bind(1, std::string_view(user->accountID));
    confirm.step();
    // The link is given twice. As the last argument it makes the browser open the app by itself,
    // and as an anchor in the body it remains for browsers that do not follow a refresh to an app
    // address.
    page(response, 200, "Your email address is confirmed",
         paragraph("Your Velmora Account for " + user->email + " is ready.") +
             paragraph("Next, return to Velmora and choose Sign In with this address. On the master password "
                       "step, choose \u201cEmail me a sign-in code\u201d and enter the code it sends. Velmora "
                       "then asks you to choose your master password.",
                       "next-steps") +
             "<p><a id=\"open-app\" href=\"" + std::string(confirmedLink) + "\">Open Velmora</a></p>\n",
         confirmedLink);
}

void deletionStart(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<httplib::Params> form = formOf(request);
    if (!form) return page(response, 400, "Delete your Velmora Account", paragraph("The form could not be read."));
    const std::string email = trimmedSpaces(field(*form, "email"));
    if (!plausibleAddress(email)) {
        return page(response, 400, "Delete your Velmora Account",
                    paragraph("Enter a valid email address.", "error") + addressForm(deletePath, "Send Code"));
    }
    // The same page whether or not an account uses the address: the page tells nobody which do.
    std::optional<std::string> code;
    // An unconfirmed account is treated like an unknown address and gets no code, so a deletion
    // cannot be scheduled from this page before the sign-up is finished.
    if (const std::optional<WebUser> user = userOf(ctx, email); user && user->confirmed) {
        code = sendCode(ctx, deletionHandle(user->accountID), "web_delete", user->accountID, user->email, "delete");
    }
    // The form carries the address as typed. The confirm step finds the account regardless of
    // ASCII capitalisation, so the stored spelling is not needed here.
    page(response, 200, "Delete your Velmora Account", codeForm(deleteConfirmPath, email, code, sentIfAny(email)));
}

void deletionConfirm(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<httplib::Params> form = formOf(request);
    if (!form) return page(response, 400, "Delete your Velmora Account", paragraph("The form could not be read."));
    const std::string email = trimmedSpaces(field(*form, "email"));
    const std::optional<WebUser> user = userOf(ctx, email);
    // With no user there is nothing to check, and the result is set to spent. Any other result
    // therefore means a user was found, and the code after the two early returns relies on that
    // when it uses user without testing it.
    const CodeCheck check =
        user ? checkCode(ctx, deletionHandle(user->accountID), field(*form, "code")) : CodeCheck::spent;
    if (check == CodeCheck::wrong) {
        return page(response, 400, "Delete your Velmora Account",
                    paragraph("That code is incorrect. Try again.", "error") +
                        codeForm(deleteConfirmPath, email, std::nullopt, sentIfAny(email)));
    }
    if (check == CodeCheck::spent) {
        return page(response, 400, "Delete your Velmora Account",
                    paragraph("That code is incorrect or has expired. Start again to get a new one.", "error") +
                        addressForm(deletePath, "Send Code"));
    }
    // Nothing is deleted here; the handler only records when the deletion is due. The default
    // grace of 30 days adds 2,592,000 seconds to the current time. Confirming again with a new
    // code replaces the recorded time, so the grace period starts over.
    const std::int64_t at = ctx.now() + ctx.settings.deletionGraceSeconds;
    Statement write =
        ctx.database.prepare("INSERT OR REPLACE INTO scheduled_deletions (account_id, delete_at) VALUES (?, ?)");
    write.bind(1, std::string_view(user->accountID)).bind(2, at);
    write.step();
    page(response, 200, "Your account is scheduled for deletion",
         paragraph("The Velmora Account for " + user->email + " will be deleted on " + iso8601(at) +
                       ". Until then you can cancel the deletion in Velmora on a computer signed in to it, or on "
                       "this page.",
                   "scheduled") +
             "<p><a href=\"" + std::string(deletePath) + "#cancel\">Cancel the deletion</a></p>\n");
}

// A code is sent whether or not a deletion is scheduled. That question is answered in
// cancelConfirm, so only someone who has entered the code learns the answer.
void cancelStart(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<httplib::Params> form = formOf(request);
    if (!form) return page(response, 400, "Cancel the deletion", paragraph("The form could not be read."));
    const std::string email = trimmedSpaces(field(*form, "email"));
    if (!plausibleAddress(email)) {
        return page(response, 400, "Cancel the deletion",
                    paragraph("Enter a valid email address.", "error") + addressForm(cancelPath, "Send Code"));
    }
    std::optional<std::string> code;
    if (const std::optional<WebUser> user = userOf(ctx, email); user && user->confirmed) {
        code = sendCode(ctx, cancelHandle(user->accountID), "web_delete_cancel", user->accountID, user->email,
                        "deletion-cancel");
    }
    page(response, 200, "Cancel the deletion", codeForm(cancelConfirmPath, email, code, sentIfAny(email)));
}

void cancelConfirm(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const std::optional<httplib::Params> form = formOf(request);
    if (!form) return page(response, 400, "Cancel the deletion", paragraph("The form could not be read."));
    const std::string email = trimmedSpaces(field(*form, "email"));
    const std::optional<WebUser> user = userOf(ctx, email);
    // As in deletionConfirm, an unknown address counts as spent, so user is set once both failure
    // pages have been passed.
    const CodeCheck check =
        user ? checkCode(ctx, cancelHandle(user->accountID), field(*form, "code")) : CodeCheck::spent;
    if (check == CodeCheck::wrong) {
        return page(response, 400, "Cancel the deletion",
                    paragraph("That code is incorrect. Try again.", "error") +
                        codeForm(cancelConfirmPath, email, std::nullopt, sentIfAny(email)));
    }
    if (check == CodeCheck::spent) {
        return page(response, 400, "Cancel the deletion",
                    paragraph("That code is incorrect or has expired. Start again to get a new one.", "error") +
                        addressForm(cancelPath, "Send Code"));
    }
    Statement remove = ctx.database.prepare("DELETE FROM scheduled_deletions WHERE account_id = ?");
    remove.bind(1, std::string_view(user->accountID));
    remove.step();
    // This count belongs to the most recent data change on the connection, so it must be read
    // before another statement alters rows. checkCode has just deleted the used code, but the
    // DELETE above resets the count, to 0 when no deletion was scheduled. The code is used up in
    // that case too.
    if (ctx.database.changes() == 0) {
        return page(response, 200, "No deletion is scheduled",
                    paragraph("No deletion is scheduled for the Velmora Account of " + user->email + ".", "scheduled"));
    }
    page(response, 200, "The deletion is cancelled",
         paragraph("The Velmora Account for " + user->email + " stays, with everything synced to it.", "scheduled"));
}

} // namespace web_pages

// Registers the routes and returns; the handlers run later, on requests. The POST handlers keep a
// reference to ctx, so ctx must live as long as the server can call them.
void installWebPageEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace web_pages;
    // Registers a page whose content is fixed at this moment. The handler owns its title and body
    // and touches no shared state, which is why it takes no lock, unlike the POST handlers below.
    const auto show = [&server](std::string_view path, std::string title, std::string body) {
        server.Get(std::string(path),
                   [title = std::move(title), body = std::move(body)](
                       const httplib::Request&, httplib::Response& response) { page(response, 200, title, body); });
    };
    show(signUpPath, "Create your Velmora Account",
         paragraph("Enter your email address. We'll send you a code to confirm it.") +
             addressForm(signUpPath, "Continue"));
    // Whole days by integer division: 2,592,000 / 86,400 gives 30, while a grace of 36 hours would
    // read as 1 and anything under a day as 0. The text is built once, when the routes are
    // installed.
    const std::string graceDays = std::to_string(ctx.settings.deletionGraceSeconds / (24 * 3600));
    show(deletePath, "Delete your Velmora Account",
         paragraph("Enter your account's email address. We'll send you a code to confirm the deletion. The account "
                   "and everything synced to it are deleted " +
                   graceDays + " days later unless you cancel.") +
             addressForm(deletePath, "Send Code") + "<section id=\"cancel\"><h2>Cancel a scheduled deletion</h2>\n" +
             paragraph("Changed your mind? Enter the account's email address and we'll send you a code to cancel "
                       "the deletion.") +
             addressForm(cancelPath, "Send Code") + "</section>\n");
    using Handler = void (*)(ServiceContext&, const httplib::Request&, httplib::Response&);
    // The one place where the form handlers get the lock they require. It is held for the whole
    // handler, so looking up the user, checking the code and writing the result form one step, and
    // two requests with the same code cannot both be accepted.
    const auto handle = [&server, &ctx](std::string_view path, Handler handler) {
        server.Post(std::string(path), [&ctx, handler](const httplib::Request& request, httplib::Response& response) {
            MutexLock lock(ctx.mutex);
            handler(ctx, request, response);
        });
    };
    // The start paths for sign-up and deletion answer both GET, with the empty form, and POST. The
    // cancel path and the three confirm paths are registered here for POST alone, since the cancel
    // form is a section of the deletion page and the code forms are sent as replies.
    handle(signUpPath, &signUpStart);
    handle(signUpConfirmPath, &signUpConfirm);
    handle(deletePath, &deletionStart);
    handle(deleteConfirmPath, &deletionConfirm);
    handle(cancelPath, &cancelStart);
    handle(cancelConfirmPath, &cancelConfirm);
}

} // namespace velmora::testing::account_service
