#include "tests/support/account_service/TestAccountService.hpp"

#include "tests/support/account_service/ServiceContext.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace velmora::testing {

using namespace account_service;

namespace test_account_service {

// One queued reply for a route. The body is sent as application/json whatever it holds, and the
// headers are set on the reply one by one.
struct ScriptedAnswer {
    int status = 500;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Cut off the X-Amz-Target value so that scripts can name the bare operation: with this prefix
// followed by "SignUp", the route is "SignUp".
constexpr std::string_view amzTargetPrefix = "AWSCognitoIdentityProviderService.";

// The routes a request answers to in the scripts: its path, its method and path ("POST /session"),
// at "/" its operation name, and for a signed storage object the fixed storage route.
std::vector<std::string> routesOf(const httplib::Request& request) {
    // The order matters: scripted() and loseIfScripted() walk this list from the front and the
    // first route with something queued wins, so "/session" takes precedence over "POST /session".
    std::vector<std::string> routes{request.path, request.method + " " + request.path};
    const std::string target = request.get_header_value("X-Amz-Target");
    if (target.rfind(amzTargetPrefix, 0) == 0) routes.push_back(target.substr(amzTargetPrefix.size()));
    // The slash keeps a path that merely begins with the same letters from matching, and a request
    // for the bare route from being listed twice. Every object below it then shares one script
    // entry, with or without the method, although its own path differs.
    if (request.path.rfind(std::string(storageRoute) + "/", 0) == 0) {
        routes.emplace_back(storageRoute);
        routes.push_back(request.method + " " + std::string(storageRoute));
    }
    return routes;
}

// When the log is full the oldest request is dropped, so a test that sends more than this sees
// only the latest ones.
constexpr std::size_t keptRequests = 1000;
// Uploads and pushes run to hundreds of megabytes; the log keeps the start of each body.
constexpr std::size_t keptBodyBytes = 64 * 1024;
// A whole storage object, or a push batch of inline ciphertexts in Base64, with room to spare.
constexpr std::size_t payloadLimitBytes = static_cast<std::size_t>(maxStorageObjectBytes) + 16 * 1024 * 1024;

// Copies what the log needs out of the request, because httplib's object does not outlive the
// exchange while the log is read long after it.
TestAccountServiceRequest recorded(const httplib::Request& request) {
    TestAccountServiceRequest copy;
    copy.method = request.method;
    copy.path = request.path;
    // httplib keeps the query as a sorted map; the order sent is read back from the target.
    const std::size_t question = request.target.find('?');
    // A target without a question mark leaves the query list empty.
    if (question != std::string::npos) {
        std::string_view rest = std::string_view(request.target).substr(question + 1);
        // Takes one item per turn up to the next ampersand. For "a=1&b&&c=x+y" the result is (a,
        // 1), (b, empty), (c, "x y"): an item without an equals sign gets an empty value, an empty
        // item is skipped, and a name sent twice is kept twice.
        while (!rest.empty()) {
            const std::size_t amp = rest.find('&');
            const std::string_view item = rest.substr(0, amp);
            const std::size_t equals = item.find('=');
            // With no equals sign the position is npos, and substr(0, npos) takes the whole item
            // as the name. The true argument turns a plus into a space, as in form encoding.
            const std::string name = httplib::detail::decode_url(std::string(item.substr(0, equals)), true);
            const std::string value = equals == std::string_view::npos
                                          ? std::string()
                                          : httplib::detail::decode_url(std::string(item.substr(equals + 1)), true);
            if (!item.empty()) copy.query.emplace_back(name, value);
            // The last item has no ampersand after it. Leaving here is needed because npos + 1
            // wraps to 0, which would remove nothing and loop forever.
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    for (const auto& [name, value] : request.headers) copy.headers.emplace_back(name, value);
    copy.body = request.body.substr(0, keptBodyBytes);
    return copy;
}

} // namespace test_account_service

// Header names compare without regard to ASCII case. If the header was sent more than once, the
// first kept value is returned; an absent header gives nullopt, while a present but empty one
// gives an empty string.
std::optional<std::string> TestAccountServiceRequest::header(const std::string& name) const {
    const std::string wanted = lowercasedASCII(name);
    for (const auto& [field, value] : headers) {
        if (lowercasedASCII(field) == wanted) return value;
    }
    return std::nullopt;
}

// State behind the public class. It is held by pointer, so its address stays fixed and the
// server's callbacks can keep a raw pointer to it.
struct TestAccountService::Inner {
    std::filesystem::path stateFile;
    std::filesystem::path folder;
    TestAccountServiceSettings settings;
    std::unique_ptr<ServiceContext> ctx;
    // Drawn once for each object, so it stays the same when the service is stopped and started
    // again.
    std::string controlToken = randomToken(24);
    ServiceCertificates certificates;
    // Doubles as the running flag: it is set only after a successful bind and cleared by stop().
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::uint16_t port = 0;

    Mutex scriptMutex;
    // Signalled when a hold is lifted, when stopping is set and when a waiting count changes. Use
    // notify_all, since waiters may be blocked on different routes.
    std::condition_variable scriptChanged;
    // Answers still to be given, by route, first in first out. A used-up queue stays in the map
    // empty, so a found entry does not mean an answer is left.
    std::map<std::string, std::deque<test_account_service::ScriptedAnswer>> failures GUARDED_BY(scriptMutex);
    std::set<std::string> heldRoutes GUARDED_BY(scriptMutex);
    // Number of requests blocked at present, by route; this is what heldRequests() reports.
    std::map<std::string, int> waiting GUARDED_BY(scriptMutex);
    // How many more replies to spoil, by route.
    std::map<std::string, int> losing GUARDED_BY(scriptMutex);
    bool stopping GUARDED_BY(scriptMutex) = false;
    std::deque<std::pair<std::vector<std::string>, TestAccountServiceRequest>> received GUARDED_BY(scriptMutex);

    // Runs before a handler, once the body is read: keeps the request, holds it while its route is
    // held, then answers it from the failure script when one is queued (true: answered here).
    bool scripted(const httplib::Request& request, httplib::Response& response) {
        const std::vector<std::string> routes = test_account_service::routesOf(request);
        MutexUniqueLock lock(scriptMutex);
        // Logged before any hold, so a test can already see a request in requests() while it is
        // still being held.
        received.emplace_back(routes, test_account_service::recorded(request));
        if (received.size() > test_account_service::keptRequests) received.pop_front();
        // A request whose path and method-and-path are both held waits for them one after the
        // other, so releasing one is not enough. The wait gives up scriptMutex, which lets other
        // requests and the test's own calls proceed.
        for (const std::string& route : routes) {
            if (!heldRoutes.contains(route)) continue;
            ++waiting[route];
            scriptChanged.notify_all();
            lock.wait(scriptChanged, [&] {
                scriptMutex.assertHeld();
                // Without the stopping test a request held at shutdown would never return its
                // worker. While stopping, a hold that is still set no longer blocks.
                return stopping || !heldRoutes.contains(route);
            });
            // Lowered before the answer is chosen, so a count back at zero means the hold is over
            // and not that the reply has been sent.
            --waiting[route];
            scriptChanged.notify_all();
        }
        // Looked up after the hold, so a failure queued while the request was waiting still
        // applies to it. One request uses up at most one answer, even if several of its routes
        // have some queued.
        for (const std::string& route : routes) {
            auto found = failures.find(route);
            if (found == failures.end() || found->second.empty()) continue;
            // A copy, because pop_front() destroys the element that a reference would point to.
            const test_account_service::ScriptedAnswer answer = found->second.front();
            found->second.pop_front();
            response.status = answer.status;
            for (const auto& [name, value] : answer.headers) response.set_header(name, value);
            response.set_content(answer.body, "application/json");
            return true;
        }
        return false;
    }

    // Runs after a handler: spoils the reply of a request whose answer is scripted to be lost.
    void loseIfScripted(const httplib::Request& request, httplib::Response& response);
};

// Comes after the handler has done its work, so whatever the handler stored stays stored although
// the client sees a broken reply. This lets a test check how a client retries a request that in
// fact succeeded.
void TestAccountService::Inner::loseIfScripted(const httplib::Request& request, httplib::Response& response) {
    const std::vector<std::string> routes = test_account_service::routesOf(request);
    MutexLock lock(scriptMutex);
    for (const std::string& route : routes) {
        auto found = losing.find(route);
        // At most one count is used for each request: the first route with a positive count is
        // charged, and the search ends there.
        if (found == losing.end() || found->second <= 0) continue;
        --found->second;
        // The head goes out with a length the body never reaches: the connection closes there.
        response.set_content_provider(64, "application/json",
                                      [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
}

TestAccountService::TestAccountService(std::filesystem::path stateFile, std::filesystem::path folder,
                                       TestAccountServiceSettings settings)
    : inner_(std::make_unique<Inner>()) {
    inner_->stateFile = std::move(stateFile);
    inner_->folder = std::move(folder);
    // Copied here and moved only in the next statement. The reverse order would leave this copy
    // with moved-from host names, which start() needs for the certificates.
    inner_->settings = settings;
    inner_->ctx = std::make_unique<ServiceContext>(inner_->stateFile, inner_->folder / "storage", std::move(settings));
}

TestAccountService::~TestAccountService() { stop(); }

// Prepares everything on a local server object and hands it to inner_ only once the port is bound.
// If a step before that throws, the local object is destroyed, isRunning() stays false and start()
// can be called again.
void TestAccountService::start(std::uint16_t port) {
    if (inner_->server) throw std::runtime_error("test account service: already running");
    const TestAccountServiceSettings& settings = inner_->settings;
    // The certificate setup is given all five host names, since the one server answers for each of
    // them.
    inner_->certificates = prepareCertificates(
        inner_->folder, {settings.apiHost, settings.identityHost(), settings.authHost, settings.storageHost,
                                  settings.websiteHost});
    auto server = std::make_unique<httplib::SSLServer>(inner_->certificates.certificateFile.c_str(),
                                                       inner_->certificates.keyFile.c_str());
    if (!server->is_valid()) throw std::runtime_error("test account service: the TLS setup failed");
    // A reply's head and body leave at once, as a real service's do (without this, the client's
    // delayed acknowledgement holds each answer back by some 40 ms).
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(test_account_service::payloadLimitBytes);
    {
        MutexLock lock(inner_->scriptMutex);
        // stop() leaves this true; without the reset, holds would have no effect after a restart.
        inner_->stopping = false;
    }
    // Held requests each keep a worker: enough workers that a test can hold several and still be
    // answered on other routes.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // The hooks capture this raw pointer. It stays valid because the destructor calls stop(),
    // which ends the server and its thread before Inner is destroyed.
    Inner* inner = inner_.get();
    server->set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr failure) {
            // Kept for anything thrown that is not a std::exception. The detail goes to stderr
            // only, and the client gets the same fixed 500 body for every failure.
            std::string what = "unknown failure";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                what = error.what();
            } catch (...) {
            }
            std::cerr << "test account service: " << request.method << " " << request.path << " failed: " << what
                      << "; answered 500\n";
            replyJSON(response, 500, {{"error", "internal"}, {"message", "internal"}});
        });
    ServiceContext& ctx = *inner_->ctx;
    // Endpoints installed through this object get both hooks: the first may answer in place of the
    // handler, the second may replace the reply afterwards.
    ServiceRoutes routes(
        *server,
        [inner](const httplib::Request& request, httplib::Response& response) {
            return inner->scripted(request, response);
        },
        [inner](const httplib::Request& request, httplib::Response& response) {
            inner->loseIfScripted(request, response);
        });
    installIdentityEndpoints(routes, ctx);
    installSessionEndpoints(routes, ctx);
    installPasswordResetEndpoints(routes, ctx);
    installDeletionEndpoints(routes, ctx);
    installProfileEndpoints(routes, ctx);
    installDeviceEndpoints(routes, ctx);
    installSupportEndpoints(routes, ctx);
    installHostedSignInEndpoints(routes, ctx);
    installBackupSwitchEndpoints(routes, ctx);
    installSyncEndpoints(routes, ctx);
    installStorageEndpoints(routes, ctx);
    installWebPageEndpoints(routes, ctx);
    // The controls are neither kept nor scripted.
    ServiceRoutes controls(*server, nullptr);
    installControlEndpoints(controls, *this, inner_->controlToken);

    int bound = -1;
    // Port 0 asks the system for a free port, which port() then reports. A fixed port that is
    // already taken leaves bound at -1 and ends in the exception below.
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (server->bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0) throw std::runtime_error("test account service: cannot listen on 127.0.0.1");
    inner_->port = static_cast<std::uint16_t>(bound);
    // The thread needs its own plain pointer, because the unique_ptr is moved away in the next
    // statement.
    httplib::SSLServer* running = server.get();
    inner_->server = std::move(server);
    // Listening blocks, so it gets its own thread. start() then waits until the server reports
    // that it runs, so a caller may connect as soon as it returns.
    inner_->thread = std::thread([running] { running->listen_after_bind(); });
    while (!running->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Does nothing if the service is not running, so it may be called twice and again by the
// destructor. Accounts, queued failures, holds and the request log are all kept for a later
// start().
void TestAccountService::stop() {
    if (!inner_->server) return;
    {
        MutexLock lock(inner_->scriptMutex);
        // Must be set and signalled before the join: httplib waits for its workers when it shuts
        // down, and a worker still inside a hold would block that forever.
        inner_->stopping = true;
    }
    inner_->scriptChanged.notify_all();
    inner_->server->stop();
    // The thread uses the server through a plain pointer, so it has to end before the server is
    // destroyed.
    inner_->thread.join();
    inner_->server.reset();
}

bool TestAccountService::isRunning() const { return inner_->server != nullptr; }
// 0 until the first successful start; after stop() it still gives the last port used.
std::uint16_t TestAccountService::port() const { return inner_->port; }
std::filesystem::path TestAccountService::caFile() const { return inner_->folder / "ca.pem"; }
const std::string& TestAccountService::controlToken() const { return inner_->controlToken; }
const TestAccountServiceSettings& TestAccountService::settings() const { return inner_->settings; }

// Adds an account straight to the database, with no request involved, and returns its new ID. Bad
// input and an address already in use throw invalid_argument before anything is written. Without
// an auth hash the column is bound to the empty optional.
std::string TestAccountService::createUser(const std::string& email, const std::optional<std::string>& authHash,
                                           bool confirmed) {
    ServiceContext& ctx = *inner_->ctx;
    // Only a rough check: some text and an at sign.
    if (trimmedSpaces(email).empty() || email.find('@') == std::string::npos) {
        throw std::invalid_argument("createUser: not an e-mail address");
    }
    if (authHash && !isLowerHex64(*authHash)) throw std::invalid_argument("createUser: malformed auth hash");
    MutexLock lock(ctx.mutex);
    // Checked under the same lock as the insert, so two calls at once cannot both find the address
    // free.
    if (ctx.accountForEmail(email)) throw std::invalid_argument("createUser: the address has an account");
    const std::string accountID = randomLowerUUID();
    Statement insert = ctx.database.prepare(
        "INSERT INTO users (account_id, email, email_key, auth_hash, confirmed) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, std::string_view(accountID))
        .bind(2, std::string_view(email))
        .bind(3, lowercasedASCII(trimmedSpaces(email)))
        .bind(4, authHash)
        .bind(5, std::int64_t{confirmed ? 1 : 0});
    insert.step();
    // An unconfirmed account also gets a sign-up code, with no attempts counted yet. The expiry
    // follows the service's clock: with now() at 1000 and codeSeconds at 600 it is 1600, and
    // advanceClock() can carry a test past it.
    if (!confirmed) {
        const std::string code = randomCode();
        Statement pending = ctx.database.prepare(
            "INSERT OR REPLACE INTO pending_codes (handle, kind, account_id, code, expires_at, attempts) "
            "VALUES (?, 'signup', ?, ?, ?, 0)");
        pending.bind(1, "signup:" + accountID)
            .bind(2, std::string_view(accountID))
            .bind(3, std::string_view(code))
            .bind(4, ctx.now() + ctx.settings.codeSeconds);
        pending.step();
        ctx.mail(email, "signup", code);
    }
    return accountID;
}

std::optional<std::string> TestAccountService::accountID(const std::string& email) const {
    MutexLock lock(inner_->ctx->mutex);
    return inner_->ctx->accountForEmail(email);
}

// Mails to the address in the order of their sequence number, oldest first; an address with none
// gives an empty list.
std::vector<TestAccountServiceMail> TestAccountService::outbox(const std::string& email) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement read =
        ctx.database.prepare("SELECT email, purpose, code, sent_at FROM outbox WHERE email_key = ? ORDER BY seq");
    read.bind(1, lowercasedASCII(trimmedSpaces(email)));
    std::vector<TestAccountServiceMail> mails;
    while (read.step()) mails.push_back({read.text(0), read.text(1), read.text(2), read.integer(3)});
    return mails;
}

// Walks the mails from oldest to newest and overwrites the result at each match, so the latest
// code for the purpose remains. The lock is taken inside outbox(), not here.
std::optional<std::string> TestAccountService::lastCode(const std::string& email, const std::string& purpose) const {
    std::optional<std::string> code;
    for (const TestAccountServiceMail& mail : outbox(email)) {
        if (mail.purpose == purpose) code = mail.code;
    }
    return code;
}

std::int64_t TestAccountService::now() const { return inner_->ctx->now(); }

// Shifts add up: from an offset of 0, calls with 60 and then 30 seconds leave 90. The sum is also
// written to the settings table, under the lock, so that the stored value matches the one in
// memory.
void TestAccountService::advanceClock(std::chrono::seconds by) {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    ctx.clockOffset += by.count();
    Statement write =
        ctx.database.prepare("INSERT OR REPLACE INTO service_settings (name, value) VALUES ('clock_offset', ?)");
    write.bind(1, std::to_string(ctx.clockOffset.load()));
    write.step();
}

// Appends count copies behind whatever is already queued for the route. With a count of 2 and
// status 503, the next two matching requests get 503 without reaching the handler and the third is
// handled normally. A count of zero or less adds nothing.
void TestAccountService::failNext(const std::string& route, int count, int status, std::string body,
                                  std::vector<std::pair<std::string, std::string>> headers) {
    MutexLock lock(inner_->scriptMutex);
    for (int i = 0; i < count; ++i) inner_->failures[route].push_back({status, body, headers});
}

// Adds to the count left from earlier calls: 1 and then 2 spoil the next three replies.
void TestAccountService::loseNextAnswers(const std::string& route, int count) {
    MutexLock lock(inner_->scriptMutex);
    inner_->losing[route] += count;
}

// Affects requests that arrive from now on, until releaseAnswers() is given the same string. The
// route must be spelled in one of the forms routesOf() produces. Holding a route twice is the same
// as holding it once.
void TestAccountService::holdAnswers(const std::string& route) {
    MutexLock lock(inner_->scriptMutex);
    inner_->heldRoutes.insert(route);
}

void TestAccountService::releaseAnswers(const std::string& route) {
    {
        MutexLock lock(inner_->scriptMutex);
        inner_->heldRoutes.erase(route);
    }
    // Notified after the lock is dropped, so the woken requests do not at once block on it again.
    inner_->scriptChanged.notify_all();
}

// Lets a test wait until its request has really arrived and is blocked before it goes on. A
// request held under its path counts for that path, not for its method-and-path form.
int TestAccountService::heldRequests(const std::string& route) const {
    MutexLock lock(inner_->scriptMutex);
    const auto found = inner_->waiting.find(route);
    return found == inner_->waiting.end() ? 0 : found->second;
}

// Ends by origin_jti, where endAllSessions() ends by account. The first argument is SQL text and
// the value travels separately as a parameter, so keep values out of the condition.
void TestAccountService::endSession(const std::string& originJTI) {
    MutexLock lock(inner_->ctx->mutex);
    inner_->ctx->endSessionsWhere("origin_jti = ?", originJTI);
}

void TestAccountService::endAllSessions(const std::string& accountID) {
    MutexLock lock(inner_->ctx->mutex);
    inner_->ctx->endSessionsWhere("account_id = ?", accountID);
}

// Replaces a date already set for the account. The time is absolute, not a delay from now().
void TestAccountService::scheduleDeletion(const std::string& accountID, std::int64_t at) {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement write =
        ctx.database.prepare("INSERT OR REPLACE INTO scheduled_deletions (account_id, delete_at) VALUES (?, ?)");
    write.bind(1, std::string_view(accountID)).bind(2, at);
    write.step();
}

std::optional<std::int64_t> TestAccountService::scheduledDeletion(const std::string& accountID) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement read = ctx.database.prepare("SELECT delete_at FROM scheduled_deletions WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    return read.integer(0);
}

// Holds one refusal only: a second call before it is used replaces the first.
void TestAccountService::refuseNextHostedSignIn(std::string error, std::string description) {
    MutexLock lock(inner_->ctx->mutex);
    inner_->ctx->nextHostedRefusal = std::make_pair(std::move(error), std::move(description));
}

void TestAccountService::setHostedSignInEmail(std::string email) {
    MutexLock lock(inner_->ctx->mutex);
    inner_->ctx->hostedSignInEmail = std::move(email);
}

// Gets tokens for an existing account with neither a password nor a request, so nothing appears in
// the request log. An unknown address throws.
TestAccountService::IssuedTokens TestAccountService::signInDirectly(const std::string& email) {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    const std::optional<std::string> account = ctx.accountForEmail(email);
    if (!account) throw std::invalid_argument("signInDirectly: no such user");
    return ctx.issueSignIn(*account);
}

std::optional<std::string> TestAccountService::profileJSON(const std::string& accountID) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement read = ctx.database.prepare("SELECT row_json FROM profiles WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    return read.text(0);
}

std::optional<std::string> TestAccountService::termsAcceptedDate(const std::string& accountID) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    // Acceptances accumulate as rows, and the highest rowid picks the one inserted last, whatever
    // its date says.
    Statement read = ctx.database.prepare(
        "SELECT terms_date FROM terms_acceptances WHERE account_id = ? ORDER BY rowid DESC LIMIT 1");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    return read.text(0);
}

// An empty result has two meanings: there is no such account, or the account has no hash stored.
std::optional<std::string> TestAccountService::authHash(const std::string& accountID) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement read = ctx.database.prepare("SELECT auth_hash FROM users WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    return read.optionalText(0);
}

bool TestAccountService::isSessionEnded(const std::string& originJTI) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement read = ctx.database.prepare("SELECT ended FROM sessions WHERE origin_jti = ?");
    read.bind(1, std::string_view(originJTI));
    // An unknown session counts as ended, whereas isSessionRegistered() answers false for one. A
    // mistyped ID therefore gives true here.
    return !read.step() || read.integer(0) != 0;
}

bool TestAccountService::isSessionRegistered(const std::string& originJTI) const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement read = ctx.database.prepare("SELECT registered FROM sessions WHERE origin_jti = ?");
    read.bind(1, std::string_view(originJTI));
    return read.step() && read.integer(0) != 0;
}

// Copies of the logged requests that answer to the route, in order of arrival, including those
// that were failed by script or are still held. Only an exact match with one of the recorded
// routes counts.
std::vector<TestAccountServiceRequest> TestAccountService::requests(const std::string& route) const {
    MutexLock lock(inner_->scriptMutex);
    std::vector<TestAccountServiceRequest> found;
    for (const auto& [routes, request] : inner_->received) {
        if (std::find(routes.begin(), routes.end(), route) != routes.end()) found.push_back(request);
    }
    return found;
}

std::vector<TestAccountServiceRequest> TestAccountService::requests() const {
    MutexLock lock(inner_->scriptMutex);
    std::vector<TestAccountServiceRequest> found;
    found.reserve(inner_->received.size());
    for (const auto& entry : inner_->received) found.push_back(entry.second);
    return found;
}

std::vector<TestAccountServiceSyncRecord> TestAccountService::syncRecords(const std::string& accountID) const {
    MutexLock lock(inner_->ctx->mutex);
    // The helper gets the context with its mutex already held, as does the one for deletions
    // below.
    return storedSyncRecords(*inner_->ctx, accountID);
}

std::vector<TestAccountServiceSyncDeletion> TestAccountService::syncDeletions(const std::string& accountID) const {
    MutexLock lock(inner_->ctx->mutex);
    return storedSyncDeletions(*inner_->ctx, accountID);
}

// Counts regular files directly in the storage folder, without descending into subfolders. The
// error code overloads keep a missing folder from throwing: it gives 0, and an error while
// stepping ends the count at what was found so far.
std::size_t TestAccountService::storageObjectCount() const {
    MutexLock lock(inner_->ctx->mutex);
    std::error_code failure;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry(inner_->ctx->storageFolder, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        if (entry->is_regular_file()) ++count;
    }
    return count;
}

// Zero is accepted; only a negative quota throws. The value is stored as text in the settings
// table and replaces the earlier one.
void TestAccountService::setSyncStorageQuota(std::int64_t bytes) {
    if (bytes < 0) throw std::invalid_argument("setSyncStorageQuota: a negative quota");
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement write = ctx.database.prepare(
        "INSERT OR REPLACE INTO service_settings (name, value) VALUES ('sync_storage_quota_bytes', ?)");
    write.bind(1, std::to_string(bytes));
    write.step();
}

// Stored in whole seconds under its own name in the same table as the quota; zero is allowed here
// too.
void TestAccountService::setTombstoneRetention(std::chrono::seconds retention) {
    if (retention.count() < 0) throw std::invalid_argument("setTombstoneRetention: a negative retention");
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    Statement write = ctx.database.prepare(
        "INSERT OR REPLACE INTO service_settings (name, value) VALUES ('tombstone_retention_seconds', ?)");
    write.bind(1, std::to_string(retention.count()));
    write.step();
}

std::vector<std::string> TestAccountService::supportMessages() const {
    ServiceContext& ctx = *inner_->ctx;
    MutexLock lock(ctx.mutex);
    // The rowid breaks ties, so messages received at the same time keep the order in which they
    // were inserted.
    Statement read = ctx.database.prepare("SELECT body FROM support_messages ORDER BY received_at, rowid");
    std::vector<std::string> bodies;
    while (read.step()) bodies.push_back(read.text(0));
    return bodies;
}

} // namespace velmora::testing
