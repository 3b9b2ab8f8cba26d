/*
 * Runs a private Apache for the lifetime of one object, so that tests can speak real WebDAV over
 * TLS. The constructor makes a temporary folder, and each start attempt picks a port, writes the
 * certificate, password file and configuration, forks the server and polls until it accepts
 * connections. Failures are not thrown but left as text in problem_, so callers must look at
 * problem() before using the port or the certificate. The destructor ends the process and then
 * deletes the folder.
 */
#pragma once

#include "platform/foundation/Bytes.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace velmora::testing {

// A real WebDAV server for the tests: Debian's Apache with mod_dav, started
// in the foreground on 127.0.0.1 with a configuration of its own in a
// temporary folder (nothing of the system's configuration is read or
// touched), over https with a fresh self-signed certificate for 127.0.0.1 and
// localhost. "/basic/" asks for Basic credentials (user "ann", password
// "s3cret"), "/bearer/" for the bearer token "tok-123"; both serve the same
// folder. Stopped and removed with the object.
class WebDAVApacheServer {
public:
    static constexpr const char* binary = "/usr/sbin/apache2";
    static constexpr const char* modules = "/usr/lib/apache2/modules";
    static constexpr const char* username = "ann";
    static constexpr const char* password = "s3cret";
    static constexpr const char* bearerToken = "tok-123";

    WebDAVApacheServer() {
        // The DAV file system module is looked for as well as the binary, because Apache can be
        // installed without it and would then fail only at start.
        if (access(binary, X_OK) != 0 || !std::filesystem::exists(std::string(modules) + "/mod_dav_fs.so")) {
            problem_ = std::string("Apache with mod_dav is not installed (") + binary +
                       "); scripts/setup installs apache2-bin";
            return;
        }
        // A writable array, since mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/velmora-webdav-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            problem_ = "no temporary folder";
            return;
        }
        root_ = pattern;
        // The port is free when probed but could be taken before Apache binds it, so a failed
        // start is tried again with a new port. pid_ turns positive only once the server has
        // accepted a connection, which ends the loop.
        for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) start();
    }

    ~WebDAVApacheServer() {
        // The server goes first, because it still has its logs and lock files open in the folder
        // that is removed next.
        stop();
        if (!root_.empty()) {
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::filesystem::remove_all(root_, ignored);
        }
    }

    // A copy would signal the same process and delete the same folder a second time.
    WebDAVApacheServer(const WebDAVApacheServer&) = delete;
    WebDAVApacheServer& operator=(const WebDAVApacheServer&) = delete;

    // Why the server is not running; empty when it is.
    const std::string& problem() const { return problem_; }
    std::uint16_t port() const { return port_; }
    std::string url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    // The certificate's DER bytes, as the server presents it.
    const Bytes& certificateDER() const { return certificateDER_; }
    // The files in the served folder under `collection` ("basic/" and
    // "bearer/" both map to the same folder).
    std::filesystem::path servedFolder() const { return root_ / "dav"; }

private:
    static std::uint16_t freePort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The address was bound with port 0, which lets the kernel choose; getsockname then writes
        // the chosen port back into it, in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    static bool accepts(std::uint16_t port) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // A plain TCP connection is enough to show that the port is listening; no TLS is spoken
        // here.
        const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return connected;
    }

    static int run(const std::string& command) { return std::system(command.c_str()); }

    // Needs port_ to be set, as the port goes into the configuration. A repeated attempt
    // overwrites the files and makes a new certificate. It can return false with problem_ still
    // empty, and start() then fills in a general message.
    bool writeFiles() {
        const auto dir = root_.string();
        std::filesystem::create_directories(root_ / "dav");
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::create_directories(root_ / "logs");
        // The certificate names both the IP address and localhost, so a client can use either as
        // the host. The key is left unencrypted (-nodes) because Apache would otherwise ask for a
        // passphrase at start.
        if (run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -addext basicConstraints=critical,CA:FALSE"
                " -keyout '" +
                dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1") != 0 ||
            run("openssl x509 -in '" + dir + "/cert.pem' -outform DER -out '" + dir + "/cert.der'") != 0 ||
            run("printf '%s:%s\\n' " + std::string(username) + " \"$(openssl passwd -apr1 " + password + ")\" > '" +
                dir + "/htpasswd'") != 0) {
            problem_ = "could not make the certificate or the password file with openssl";
            return false;
        }
        std::ifstream der(root_ / "cert.der", std::ios::binary);
        certificateDER_.assign(std::istreambuf_iterator<char>(der), std::istreambuf_iterator<char>());

        std::string account;
        if (geteuid() == 0) {
            // Apache started as root hands its workers to an unprivileged user.
            const passwd* worker = getpwnam("www-data");
            if (worker == nullptr) {
                problem_ = "running as root without the www-data user";
                return false;
            }
            account = "User www-data\nGroup www-data\n";
            // The workers write blobs into "dav" and the lock database into "run", so both folders
            // must belong to their account.
            for (const char* served : {"dav", "run"}) {
                if (chown((root_ / served).c_str(), worker->pw_uid, worker->pw_gid) != 0) return false;
            }
            // mkdtemp creates the folder with mode 0700, which would keep the www-data workers
            // from reaching anything below it.
            chmod(root_.c_str(), 0755);
        }
        const std::string m = modules;
        std::ofstream conf(root_ / "httpd.conf");
        conf << "ServerRoot " << dir << "\nPidFile " << dir << "/run/httpd.pid\nMutex file:" << dir << "/run\n"
             << "Listen 127.0.0.1:" << port_ << "\nServerName 127.0.0.1\n"
             << account << "ErrorLog " << dir << "/logs/error.log\nLogLevel error\n";
        for (const char* module : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user",
                                   "alias", "dav", "dav_fs", "ssl", "socache_shmcb"}) {
            // Each name expands by the same pattern: "dav" gives dav_module from mod_dav.so.
            conf << "LoadModule " << module << "_module " << m << "/mod_" << module << ".so\n";
        }
        // The file system is denied as a whole, and each Location then grants access by its own
        // rule. Both aliases lead to the same folder, so a file put through one area can be read
        // through the other. The bearer rule compares the complete Authorization header with
        // "Bearer " and the token.
        conf << "SSLSessionCache shmcb:" << dir << "/run/ssl_cache(512000)\nDavLockDB " << dir << "/run/davlock\n"
             << "SSLEngine on\nSSLCertificateFile " << dir << "/cert.pem\nSSLCertificateKeyFile " << dir << "/key.pem\n"
             << "DocumentRoot " << dir << "/dav\n<Directory />\n  Require all denied\n</Directory>\n"
             << "Alias /basic " << dir << "/dav\nAlias /bearer " << dir << "/dav\n"
             << "<Location /basic>\n  Dav On\n  AuthType Basic\n  AuthName velmora\n  AuthUserFile " << dir
             << "/htpasswd\n  Require valid-user\n</Location>\n"
             << "<Location /bearer>\n  Dav On\n  Require expr \"%{HTTP:Authorization} == 'Bearer " << bearerToken
             << "'\"\n</Location>\n";
        return static_cast<bool>(conf);
    }

    void start() {
        port_ = freePort();
        if (!writeFiles()) {
            if (problem_.empty()) problem_ = "could not write the server's files";
            return;
        }
        // Both strings are built before the fork, so the child has only system calls left to make.
        const std::string conf = (root_ / "httpd.conf").string();
        const std::string log = (root_ / "logs" / "stdout").string();
        const pid_t child = fork();
        if (child == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            // FOREGROUND keeps Apache from detaching. The forked pid therefore stays the server's
            // own, which waitpid and stop() depend on.
            execl(binary, binary, "-f", conf.c_str(), "-DFOREGROUND", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and the stdio buffers
            // that the child inherited from the test process.
            _exit(127);
        }
        if (child < 0) {
            problem_ = "fork failed";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // The child has ended, for example because its port was taken, and this call has
            // reaped it, so there is nothing left to kill.
            if (waitpid(child, &status, WNOHANG) == child) {
                problem_ = "apache2 exited at start; see " + log;
                return;
            }
            if (accepts(port_)) {
                pid_ = child;
                problem_.clear();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(child, SIGKILL);
        // Reaps the killed child so that no zombie stays behind. pid_ is still unset, so the
        // constructor may try again.
        waitpid(child, nullptr, 0);
        problem_ = "apache2 did not listen within 10 s";
    }

    void stop() {
        // Besides skipping a server that never started, this keeps kill() from being given -1,
        // which would signal every process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Allows 100 waits of 50 ms, about 5 s, for an orderly end before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::filesystem::path root_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    Bytes certificateDER_;
    std::string problem_;
};

} // namespace velmora::testing
