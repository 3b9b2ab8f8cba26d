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
//
// A page with a form is filled in and sent as a person would: every hidden
// field keeps its value, every other named field takes the value given for its
// name in VELMORA_SCRIPTED_BROWSER_FILL (lines "name=value"; a value "#id" is
// the text of the page's element with that id, as a person copies what a page
// shows). A page that sends the browser on by its refresh header goes on; a
// page that asks for nothing more ends the walk (exit 0, its heading logged).
// With VELMORA_SCRIPTED_BROWSER_LOOPBACK_PORT every address is reached on that
// port of 127.0.0.1, its certificate still checked for the address's host.

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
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
    std::string body;
};

// A request: a GET, or a POST of a form.
struct Sending {
    std::string method = "GET";
    std::string form; // url-encoded, for a POST
};

// One GET over TLS, the server's certificate checked against `ca` and the host (a name or an
// IP address). A browser takes the Location header as written, so this reads the answer itself.
std::optional<Page> load(const Address& address, const char* ca, const Sending& sending, std::string& why) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const char* loopback = std::getenv("VELMORA_SCRIPTED_BROWSER_LOOPBACK_PORT");
    const bool onLoopback = loopback && *loopback;
    const std::string connectHost = onLoopback ? std::string("127.0.0.1") : address.host;
    const std::string connectPort = onLoopback ? std::string(loopback) : std::to_string(address.port);
    if (::getaddrinfo(connectHost.c_str(), connectPort.c_str(), &hints, &found) != 0 || !found) {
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
            std::string request = sending.method + " " + address.target + " HTTP/1.1\r\nHost: " + address.host +
                                  ":" + std::to_string(address.port) + "\r\nConnection: close\r\n";
            if (sending.method == "POST") {
                request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(sending.form.size()) + "\r\n";
            }
            request += "\r\n" + sending.form;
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
                page->body = answer.substr(headEnd + 4);
            }
        }
    }
    if (tls) SSL_free(tls);
    SSL_CTX_free(context);
    ::close(connection);
    return page;
}

std::string htmlUnescaped(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            const std::string_view name(entity);
            if (text.compare(i, name.size(), name) == 0) {
                out.push_back(character);
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

// The value of the attribute in one tag ("<input ... name=\"x\">"), unescaped; none when absent.
std::optional<std::string> attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const auto at = tag.find(key);
    if (at == std::string::npos) return std::nullopt;
    const auto end = tag.find('"', at + key.size());
    if (end == std::string::npos) return std::nullopt;
    return htmlUnescaped(tag.substr(at + key.size(), end - at - key.size()));
}

// The text inside the element with the id, tags left out.
std::optional<std::string> elementText(const std::string& body, const std::string& id) {
    const auto at = body.find(" id=\"" + id + "\"");
    if (at == std::string::npos) return std::nullopt;
    const auto open = body.find('>', at);
    const auto close = open == std::string::npos ? std::string::npos : body.find("</", open);
    if (close == std::string::npos) return std::nullopt;
    return htmlUnescaped(body.substr(open + 1, close - open - 1));
}

std::string urlEncoded(const std::string& value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

// The values given for the fields: "name=value" lines.
std::vector<std::pair<std::string, std::string>> fillValues() {
    std::vector<std::pair<std::string, std::string>> values;
    const char* text = std::getenv("VELMORA_SCRIPTED_BROWSER_FILL");
    std::string all = text ? text : "";
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        const auto equals = line.find('=');
        if (equals != std::string::npos) values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

struct FilledForm {
    std::string action;
    std::string encoded;
    std::vector<std::string> names; // the fields filled from the script, for the log
};

// The page's first form that posts, filled in; none when the page has no such form. A field with
// no value given is a failure (why says which).
std::optional<FilledForm> fillForm(const std::string& body, std::string& why) {
    const auto formAt = body.find("<form ");
    if (formAt == std::string::npos) return std::nullopt;
    const auto formTagEnd = body.find('>', formAt);
    const auto formEnd = body.find("</form>", formAt);
    if (formTagEnd == std::string::npos || formEnd == std::string::npos) return std::nullopt;
    const std::string formTag = body.substr(formAt, formTagEnd - formAt);
    if (attribute(formTag, "method").value_or("get") != "post") return std::nullopt;
    FilledForm filled;
    filled.action = attribute(formTag, "action").value_or("");
    const auto given = fillValues();
    std::size_t at = formTagEnd;
    while ((at = body.find("<input ", at)) != std::string::npos && at < formEnd) {
        const auto tagEnd = body.find('>', at);
        const std::string tag = body.substr(at, tagEnd - at);
        at = tagEnd;
        const std::optional<std::string> name = attribute(tag, "name");
        if (!name) continue;
        std::optional<std::string> value;
        if (attribute(tag, "type").value_or("text") == "hidden") {
            value = attribute(tag, "value").value_or("");
        } else {
            for (const auto& [field, text] : given) {
                if (field != *name) continue;
                value = text.rfind('#', 0) == 0 ? elementText(body, text.substr(1)) : std::optional<std::string>(text);
            }
            if (!value) {
                why = "no value for the field " + *name;
                return std::nullopt;
            }
            filled.names.push_back(*name);
        }
        if (!filled.encoded.empty()) filled.encoded += "&";
        filled.encoded += urlEncoded(*name) + "=" + urlEncoded(*value);
    }
    return filled;
}

// Where the page's refresh header sends the browser, if anywhere.
std::optional<std::string> refreshTarget(const std::string& body) {
    const auto at = body.find("http-equiv=\"refresh\"");
    if (at == std::string::npos) return std::nullopt;
    const auto tagEnd = body.find('>', at);
    const std::optional<std::string> content = attribute(body.substr(at - 1, tagEnd - at + 1), "content");
    if (!content) return std::nullopt;
    const auto url = content->find("url=");
    if (url == std::string::npos) return std::nullopt;
    return content->substr(url + 4);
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
    Sending sending;
    for (int hop = 0; hop < 10; ++hop) {
        if (url.rfind("velmora:", 0) == 0) {
            scriptLog() << "following the redirect to the callback link" << std::endl;
            return runHandler(handler, url);
        }
        Address address;
        if (!splitHttps(url, address)) return fail("not an https address: " + url);
        std::string why;
        const auto page = load(address, ca, sending, why);
        if (!page) return fail("the page could not be loaded: " + why);
        scriptLog() << "loaded a page: " << page->status << " " << address.target << std::endl;
        sending = Sending{};
        if (page->status >= 300 && page->status < 400 && !page->location.empty()) {
            url = page->location;
            continue;
        }
        if (page->status != 200) {
            const auto error = elementText(page->body, "error");
            return fail("the page did not redirect (status " + std::to_string(page->status) + ")" +
                        (error ? ": " + *error : std::string()));
        }
        if (const auto next = refreshTarget(page->body)) {
            url = *next;
            continue;
        }
        std::string unfilled;
        const auto form = fillForm(page->body, unfilled);
        if (!form && !unfilled.empty()) return fail(unfilled);
        if (!form) {
            // A page that asks for nothing more is where a person stops reading.
            const auto heading = page->body.find("<h1>");
            const auto headingEnd = page->body.find("</h1>", heading);
            const std::string title = heading == std::string::npos || headingEnd == std::string::npos
                                          ? std::string()
                                          : htmlUnescaped(page->body.substr(heading + 4, headingEnd - heading - 4));
            scriptLog() << "stopped on the page: " << title << std::endl;
            return 0;
        }
        std::string fields;
        for (const auto& name : form->names) fields += " " + name;
        scriptLog() << "filled in and sent the form:" << fields << std::endl;
        const std::string origin = "https://" + address.host + ":" + std::to_string(address.port);
        url = form->action.rfind("https://", 0) == 0 ? form->action : origin + form->action;
        sending = Sending{"POST", form->encoded};
    }
    return fail("too many pages");
}
