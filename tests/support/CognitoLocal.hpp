#pragma once

// cognito-local (npm), a public emulator of the user-pool API, run on loopback so the
// identity calls are also checked against an implementation we did not write.
//
//   static CognitoLocal* local = ...;           // one per test suite: it takes a second to start
//   VELMORA_SKIP_WITHOUT_COGNITO_LOCAL(*local);
//   auto pool = local->createPool("velmora-test");
//   local->createUser(pool, "ada@example.com", "Correct-Horse-1", {{"custom:account_id", "acct-1"}});
//
// Where it is looked for: the folder VELMORA_COGNITO_LOCAL names (the package's own folder, or
// an npm prefix holding node_modules/cognito-local), else the tools folder scripts/setup installs
// it in ($VELMORA_TOOLS_DIR, else ~/.cache/velmora-tools). It runs with `node` from the PATH, on
// a free port of 127.0.0.1, in a private data folder (0700, under $XDG_RUNTIME_DIR or the tools
// folder, never a shared /tmp) that goes when it stops.

#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::testing {

class CognitoLocal {
public:
    struct Pool {
        std::string userPoolId;
        std::string clientId;
    };

    // A call the emulator answered with anything but 200.
    struct CallFailed : std::runtime_error {
        CallFailed(int status, std::string body)
            : std::runtime_error("cognito-local answered " + std::to_string(status) + ": " + body), status(status),
              body(std::move(body)) {}
        int status;
        std::string body;
    };

    // Finds and starts it; `started()` says whether that worked, `problem()` why not.
    CognitoLocal() {
        const auto package = locate();
        if (!package) return;
        // The free port is found before node takes it; another process may take it first.
        for (int attempt = 0; attempt < 3 && !started(); ++attempt) start(*package);
    }

    ~CognitoLocal() { stop(); }
    CognitoLocal(const CognitoLocal&) = delete;
    CognitoLocal& operator=(const CognitoLocal&) = delete;

    bool started() const { return pid_ > 0; }
    // Begins "cognito-local is not installed: " or "cognito-local could not be started: ".
    const std::string& problem() const { return problem_; }
    std::uint16_t port() const { return port_; }
    // Its private data folder while it runs.
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // The user-pool API's endpoint, as the URL a client would be given.
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // One call of the user-pool API (JSON 1.1, target "AWSCognitoIdentityProviderService.<action>").
    nlohmann::json call(const std::string& action, const nlohmann::json& body) const {
        HTTPRequest request;
        request.method = "POST";
        request.url = "https://cognito-local.velmora.test/";
        request.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                           {"X-Amz-Target", "AWSCognitoIdentityProviderService." + action}};
        request.body = body.dump();
        request.timeout = std::chrono::seconds(10);
        const auto exchange = syncWait(egress_->perform(NetworkEgress::Surface::accountIdentity, std::move(request)));
        const std::string text(exchange.body.begin(), exchange.body.end());
        if (exchange.response.statusCode != 200) throw CallFailed(static_cast<int>(exchange.response.statusCode), text);
        return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
    }

    // A user pool signing in by e-mail address, with the custom attribute "account_id", and an
    // app client without a secret that may sign in with a password and refresh.
    Pool createPool(const std::string& name) const {
        const auto pool = call("CreateUserPool",
                               {{"PoolName", name},
                                {"UsernameAttributes", {"email"}},
                                {"Schema", {{{"Name", "account_id"}, {"AttributeDataType", "String"},
                                             {"Mutable", true}}}}});
        Pool made;
        made.userPoolId = pool.at("UserPool").at("Id").get<std::string>();
        const auto client = call("CreateUserPoolClient",
                                 {{"UserPoolId", made.userPoolId},
                                  {"ClientName", name + "-client"},
                                  {"ExplicitAuthFlows", {"ALLOW_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"}}});
        made.clientId = client.at("UserPoolClient").at("ClientId").get<std::string>();
        return made;
    }

    // A confirmed user with a permanent password and a verified e-mail address; returns its "sub".
    std::string createUser(const Pool& pool, const std::string& email, const std::string& password,
                           const std::map<std::string, std::string>& attributes = {}) const {
        nlohmann::json list = nlohmann::json::array();
        list.push_back({{"Name", "email"}, {"Value", email}});
        list.push_back({{"Name", "email_verified"}, {"Value", "true"}});
        for (const auto& [name, value] : attributes) list.push_back({{"Name", name}, {"Value", value}});
        const auto user = call("AdminCreateUser", {{"UserPoolId", pool.userPoolId},
                                                   {"Username", email},
                                                   {"MessageAction", "SUPPRESS"},
                                                   {"UserAttributes", list}});
        call("AdminSetUserPassword",
             {{"UserPoolId", pool.userPoolId}, {"Username", email}, {"Password", password}, {"Permanent", true}});
        for (const auto& attribute : user.at("User").at("Attributes")) {
            if (attribute.at("Name") == "sub") return attribute.at("Value").get<std::string>();
        }
        return {};
    }

    // The code it last "mailed" to the user with that e-mail address (sign-up confirmation,
    // password reset), read from its store: its log, which shows the mail too, is written late.
    std::optional<std::string> mailedCode(const Pool& pool, const std::string& email) const {
        std::ifstream file(dataFolder_ / ".cognito" / "db" / (pool.userPoolId + ".json"));
        const auto store = nlohmann::json::parse(file, nullptr, false);
        if (!store.is_object() || !store.contains("Users")) return std::nullopt;
        for (const auto& [name, user] : store.at("Users").items()) {
            bool matches = false;
            for (const auto& attribute : user.value("Attributes", nlohmann::json::array())) {
                matches = matches || (attribute.value("Name", "") == "email" && attribute.value("Value", "") == email);
            }
            if (matches && user.contains("ConfirmationCode")) return user.at("ConfirmationCode").get<std::string>();
        }
        return std::nullopt;
    }

    // What it printed so far (written some time after the calls it tells of).
    std::string log() const {
        std::ifstream file(dataFolder_ / "cognito-local.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            bool ended = false;
            for (int i = 0; i < 50 && !ended; ++i) {
                ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!ended) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        if (!dataFolder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dataFolder_, ignored);
            dataFolder_.clear();
        }
    }

    static std::filesystem::path toolsFolder() {
        if (const char* tools = std::getenv("VELMORA_TOOLS_DIR"); tools != nullptr && *tools != '\0') return tools;
        const char* home = std::getenv("HOME");
        return std::filesystem::path(home != nullptr ? home : "") / ".cache" / "velmora-tools";
    }

private:
    static bool isPackage(const std::filesystem::path& folder) {
        std::error_code error;
        return std::filesystem::is_regular_file(folder / "lib" / "bin" / "start.js", error);
    }

    std::optional<std::filesystem::path> locate() {
        const auto notInstalled = [this](const std::string& why) {
            problem_ = "cognito-local is not installed: " + why + " (scripts/setup installs it with npm)";
            return std::nullopt;
        };
        std::filesystem::path package;
        if (const char* named = std::getenv("VELMORA_COGNITO_LOCAL"); named != nullptr && *named != '\0') {
            const std::filesystem::path folder(named);
            if (isPackage(folder)) {
                package = folder;
            } else if (isPackage(folder / "node_modules" / "cognito-local")) {
                package = folder / "node_modules" / "cognito-local";
            } else {
                return notInstalled("VELMORA_COGNITO_LOCAL names " + folder.string() + ", which does not hold it");
            }
        } else {
            package = toolsFolder() / "node_modules" / "cognito-local";
            if (!isPackage(package)) return notInstalled("not found in " + toolsFolder().string());
        }
        if (std::system("command -v node >/dev/null 2>&1") != 0) return notInstalled("node is not on the PATH");
        return package;
    }

    static std::optional<std::uint16_t> freeLoopbackPort() {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return std::nullopt;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        std::optional<std::uint16_t> port;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(socket);
        return port;
    }

    bool makeDataFolder() {
        std::filesystem::path base;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
            base = runtime;
        } else {
            base = toolsFolder() / "runs";
        }
        std::error_code error;
        std::filesystem::create_directories(base, error);
        std::string templ = (base / "cognito-local-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) return false;
        dataFolder_ = templ;
        struct stat info {};
        return ::lstat(templ.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
               (info.st_mode & 077) == 0;
    }

    bool answersHealth() const {
        HTTPRequest request;
        request.url = "https://cognito-local.velmora.test/health";
        request.timeout = std::chrono::seconds(2);
        try {
            return syncWait(egress_->perform(NetworkEgress::Surface::accountIdentity, std::move(request)))
                       .response.statusCode == 200;
        } catch (const NetworkEgressError&) {
            return false;
        }
    }

    void start(const std::filesystem::path& package) {
        const auto failed = [this](const std::string& why) {
            problem_ = "cognito-local could not be started: " + why;
            stop();
        };
        const auto port = freeLoopbackPort();
        if (!port) return failed("no free loopback port");
        port_ = *port;
        // Its own calls go through the egress's plain test route to that port.
        egress_ = std::make_unique<NetworkEgress>(1, NetworkEgress::TestLoopbackRoute{port_});
        if (!makeDataFolder()) return failed("no private data folder");

        // Everything the child needs is made before the fork.
        const std::string script = (package / "lib" / "bin" / "start.js").string();
        const std::string logPath = (dataFolder_ / "cognito-local.log").string();
        const std::string folder = dataFolder_.string();
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (text.starts_with("PORT=") || text.starts_with("HOST=") || text.starts_with("DEBUG=")) continue;
            environment.emplace_back(text);
        }
        environment.push_back("PORT=" + std::to_string(port_));
        environment.push_back("HOST=127.0.0.1");
        environment.push_back("AWS_SDK_JS_SUPPRESS_MAINTENANCE_MODE_MESSAGE=1");
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string node = "node";
        std::string scriptArgument = script;
        char* argv[] = {node.data(), scriptArgument.data(), nullptr};

        const pid_t child = ::fork();
        if (child < 0) return failed("fork failed");
        if (child == 0) {
            // Its own process group (a terminal's Ctrl-C goes to the test, which stops it), and
            // it ends with the thread that started it should the test die first.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (log < 0 || nothing < 0) ::_exit(126);
            ::dup2(nothing, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execvpe("node", argv, envp.data());
            ::_exit(127);
        }
        pid_ = child;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                const std::string printed = log();
                return failed("it exited at start (" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                              "): " + printed.substr(0, 400));
            }
            if (answersHealth()) {
                problem_.clear();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        failed("it did not answer on port " + std::to_string(port_) + " within 20 s");
    }

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::unique_ptr<NetworkEgress> egress_;
    std::filesystem::path dataFolder_;
    std::string problem_;
};

} // namespace velmora::testing

// Skips the running test, with the reason, when cognito-local is not there.
#define VELMORA_SKIP_WITHOUT_COGNITO_LOCAL(local)                                                                    \
    do {                                                                                                             \
        if (!(local).started()) GTEST_SKIP() << (local).problem();                                                   \
    } while (false)
