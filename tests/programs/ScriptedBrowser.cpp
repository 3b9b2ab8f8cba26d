// A browser stand-in for the end-to-end test of browser sign-in, registered as
// the desktop's URL opener: `velmora_scripted_browser <https address>`.
//
// It loads the address from a loopback https server (trusting only the CA file
// named by VELMORA_SCRIPTED_BROWSER_CA), follows https redirects, and when a
// page redirects to a "velmora:" link it does what the desktop does with a
// link of a registered scheme: it starts the handler program named by
// VELMORA_SCRIPTED_BROWSER_HANDLER with the link as its one argument, and waits
// for it. What it did goes to the file named by VELMORA_SCRIPTED_BROWSER_LOG.
// It exits with 0 once the handler exited with 0.

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

std::ofstream openLog() {
    const char* path = std::getenv("VELMORA_SCRIPTED_BROWSER_LOG");
    std::ofstream log;
    if (path && *path) log.open(path, std::ios::app);
    return log;
}

std::ofstream& scriptLog() {
    static std::ofstream log = openLog();
    return log;
}

int fail(const std::string& why) {
    scriptLog() << "failed: " << why << std::endl;
    std::fprintf(stderr, "velmora_scripted_browser: %s\n", why.c_str());
    return 1;
}

struct Address {
    std::string host;
    int port = 443;
    std::string target; // path and query
};

// "https://host:port/path?query" only.
bool splitHttps(const std::string& url, Address& address) {
    constexpr std::string_view scheme = "https://";
    if (url.rfind(scheme, 0) != 0) return false;
    const auto authorityEnd = url.find('/', scheme.size());
    const std::string authority = url.substr(scheme.size(), authorityEnd - scheme.size());
    address.target = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
    const auto colon = authority.rfind(':');
    if (colon == std::string::npos) {
        address.host = authority;
        return !address.host.empty();
    }
    address.host = authority.substr(0, colon);
    try {
        address.port = std::stoi(authority.substr(colon + 1));
    } catch (const std::exception&) {
        return false;
    }
    return !address.host.empty();
}

int runHandler(const std::string& handler, const std::string& link) {
    std::vector<std::string> command{handler, link};
    std::vector<char*> argv;
    for (auto& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, handler.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return fail("the handler could not be started");
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail("the handler could not be waited for");
    }
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    scriptLog() << "handler exited with " << exitCode << std::endl;
    return exitCode == 0 ? 0 : fail("the handler did not take the link");
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) return fail("usage: velmora_scripted_browser <https address>");
    const char* ca = std::getenv("VELMORA_SCRIPTED_BROWSER_CA");
    const char* handler = std::getenv("VELMORA_SCRIPTED_BROWSER_HANDLER");
    if (!ca || !*ca || !handler || !*handler) return fail("VELMORA_SCRIPTED_BROWSER_CA and _HANDLER must be set");

    std::string url = argv[1];
    for (int hop = 0; hop < 5; ++hop) {
        if (url.rfind("velmora:", 0) == 0) {
            scriptLog() << "following the redirect to the callback link" << std::endl;
            return runHandler(handler, url);
        }
        Address address;
        if (!splitHttps(url, address)) return fail("not an https address: " + url);
        httplib::SSLClient client(address.host, address.port);
        client.set_ca_cert_path(ca);
        client.enable_server_certificate_verification(true);
        client.set_follow_location(false);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(5, 0);
        const auto response = client.Get(address.target.c_str());
        if (!response) return fail("the page could not be loaded (" + httplib::to_string(response.error()) + ")");
        scriptLog() << "loaded a page: " << response->status << std::endl;
        if (response->status < 300 || response->status >= 400 || !response->has_header("Location")) {
            return fail("the page did not redirect (status " + std::to_string(response->status) + ")");
        }
        url = response->get_header_value("Location");
    }
    return fail("too many redirects");
}
