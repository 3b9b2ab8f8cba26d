// A browser stand-in for the end-to-end test of browser sign-in, registered as
// the desktop's URL opener: `velmora_scripted_browser <https address>`.
//
// It loads the address from an https server (trusting only the CA file
// named by VELMORA_SCRIPTED_BROWSER_CA), follows https redirects, and when a
// page redirects to a "velmora:" link it does what the desktop does with a
// link of a registered scheme: it starts the handler program named by
// VELMORA_SCRIPTED_BROWSER_HANDLER with the link as its one argument, and waits
// for it. What it did goes to the file named by VELMORA_SCRIPTED_BROWSER_LOG.
// It exits with 0 once the handler exited with 0.

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <strings.h>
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

struct Page {
    int status = 0;
    std::string location; // as the server wrote it, not decoded
};

// One GET over TLS, the server's certificate checked against `ca` and the host (a name or an
// IP address). A browser takes the Location header as written, so this reads the answer itself.
std::optional<Page> load(const Address& address, const char* ca, std::string& why) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found) {
        why = "the host cannot be found";
        return std::nullopt;
    }
    const int connection = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    const bool connected = connection >= 0 && ::connect(connection, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!connected) {
        if (connection >= 0) ::close(connection);
        why = "the page's server does not answer";
        return std::nullopt;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* tls = nullptr;
    std::optional<Page> page;
    if (SSL_CTX_load_verify_locations(context, ca, nullptr) != 1) {
        why = "the CA file cannot be read";
    } else {
        tls = SSL_new(context);
        X509_VERIFY_PARAM* check = SSL_get0_param(tls);
        if (X509_VERIFY_PARAM_set1_ip_asc(check, address.host.c_str()) != 1) {
            X509_VERIFY_PARAM_set1_host(check, address.host.c_str(), 0);
            SSL_set_tlsext_host_name(tls, address.host.c_str());
        }
        SSL_set_fd(tls, connection);
        if (SSL_connect(tls) != 1) {
            why = "the TLS handshake failed (the certificate was not trusted?)";
        } else {
            const std::string request = "GET " + address.target + " HTTP/1.1\r\nHost: " + address.host + ":" +
                                        std::to_string(address.port) + "\r\nConnection: close\r\n\r\n";
            std::string answer;
            if (SSL_write(tls, request.data(), static_cast<int>(request.size())) > 0) {
                char buffer[4096];
                int got = 0;
                while ((got = SSL_read(tls, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
            }
            const auto headEnd = answer.find("\r\n\r\n");
            const auto firstSpace = answer.find(' ');
            if (headEnd == std::string::npos || firstSpace == std::string::npos || firstSpace > headEnd) {
                why = "the server's answer is not HTTP";
            } else {
                page.emplace();
                page->status = std::atoi(answer.c_str() + firstSpace + 1);
                std::size_t line = answer.find("\r\n") + 2;
                while (line < headEnd) {
                    const auto lineEnd = answer.find("\r\n", line);
                    const std::string header = answer.substr(line, lineEnd - line);
                    const auto colon = header.find(':');
                    if (colon != std::string::npos && strcasecmp(header.substr(0, colon).c_str(), "location") == 0) {
                        const auto value = header.find_first_not_of(' ', colon + 1);
                        page->location = value == std::string::npos ? std::string() : header.substr(value);
                    }
                    line = lineEnd + 2;
                }
            }
        }
    }
    if (tls) SSL_free(tls);
    SSL_CTX_free(context);
    ::close(connection);
    return page;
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
        std::string why;
        const auto page = load(address, ca, why);
        if (!page) return fail("the page could not be loaded: " + why);
        scriptLog() << "loaded a page: " << page->status << std::endl;
        if (page->status < 300 || page->status >= 400 || page->location.empty()) {
            return fail("the page did not redirect (status " + std::to_string(page->status) + ")");
        }
        url = page->location;
    }
    return fail("too many redirects");
}
