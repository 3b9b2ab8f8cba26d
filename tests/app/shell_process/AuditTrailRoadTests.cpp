// The audit trail on the real executable, on a display of the test's own: copies that look like a
// shell command or an SQL statement are kept and leave a warning dated when they were copied, a
// masked token revealed from the popup leaves a data-access entry, and with the password asked
// before the popup a wrong password is recorded as a failed password check. The password is
// checked through PAM with a "velmora" service of the test's own that takes one password only.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include "platform/foundation/Dates.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <X11/keysym.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

constexpr const char* ownerPassword = "harbour key";

bool pamModuleExists(const std::string& name) {
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/security/", "/lib/x86_64-linux-gnu/security/",
                               "/usr/lib/security/", "/lib/security/"}) {
        if (std::filesystem::exists(std::string(folder) + name)) return true;
    }
    return false;
}

class AuditTrailRoadTest : public DesktopProcessTest {
protected:
    void SetUp() override {
        DesktopProcessTest::SetUp();
        if (IsSkipped()) return;
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        startedAt = std::floor(Date::now().timeIntervalSinceReferenceDate());
    }

    // A PAM service that lets the owner in with `ownerPassword` only: the typed password reaches
    // a script on its standard input, and anything else falls through to pam_deny.
    void usePasswordService() {
        const auto folder = data.path() / "pam";
        std::filesystem::create_directories(folder);
        const auto script = folder / "check-password";
        std::ofstream(script) << "#!/bin/bash\nIFS= read -r -d '' typed || true\n[ \"$typed\" = '" << ownerPassword
                              << "' ]\n";
        ::chmod(script.c_str(), 0700);
        std::ofstream(folder / "velmora") << "auth [success=done default=ignore] pam_exec.so expose_authtok quiet "
                                          << script.string() << "\nauth required pam_deny.so\n"
                                          << "account required pam_permit.so\n";
        extraEnvironment["VELMORA_PAM_CONFIG_DIR"] = folder.string();
    }

    void setDefault(const std::string& key, DefaultsValue value) {
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set(key, std::move(value));
    }

    void copy(const std::string& text) {
        const auto before = app->count("Copy outcome:");
        std::ofstream(data.path() / "copy.txt") << text;
        copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome: saved", 20s, before + 1)) << app->output();
    }

    // Every entry of the audit log so far, oldest first: the JSON before each line's signature.
    std::vector<nlohmann::json> auditEntries() const {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Velmora" / "AuditLogs", error)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("audit_") && name.ends_with(".log")) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<nlohmann::json> entries;
        for (const auto& file : files) {
            std::ifstream in(file);
            for (std::string line; std::getline(in, line);) {
                const auto end = line.find("|HASH:");
                const auto parsed = nlohmann::json::parse(line.substr(0, end), nullptr, false);
                if (!parsed.is_discarded()) entries.push_back(parsed);
            }
        }
        return entries;
    }
    std::vector<nlohmann::json> entriesWhere(const std::function<bool(const nlohmann::json&)>& wanted) const {
        std::vector<nlohmann::json> found;
        for (const auto& entry : auditEntries()) {
            if (wanted(entry)) found.push_back(entry);
        }
        return found;
    }
    static std::string detail(const nlohmann::json& entry, const std::string& key) {
        return entry.at("details").value(key, std::string());
    }
    // Written during this test, to the second.
    ::testing::AssertionResult writtenDuringTheTest(const nlohmann::json& entry) const {
        const auto stamp = Date::parseISO8601(entry.value("timestamp", std::string()));
        if (!stamp) return ::testing::AssertionFailure() << "no timestamp in " << entry.dump();
        const double seconds = stamp->timeIntervalSinceReferenceDate();
        if (seconds < startedAt || seconds > Date::now().timeIntervalSinceReferenceDate() + 1) {
            return ::testing::AssertionFailure()
                   << "dated " << entry.value("timestamp", std::string()) << ": " << entry.dump();
        }
        return ::testing::AssertionSuccess();
    }

    // The show-history shortcut; the popup has the keyboard once it says who holds it.
    void pressShowHistory() {
        static const std::string pressed = "Hotkey pressed - showing clipboard history popup";
        keyboardHolders = app->count(keyboardHolderLine);
        const auto presses = app->count(pressed);
        pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
        ASSERT_TRUE(app->waitForLine(pressed, 15s, presses + 1)) << app->output();
    }
    bool popupHasTheKeyboard() { return app->waitForLine(keyboardHolderLine, 15s, keyboardHolders + 1); }
    // Ctrl+K, "reveal" to narrow the action panel to Reveal Value, and Enter.
    void revealTheSelectedClip() {
        const auto shown = app->count("Action panel shows");
        pressChord(desktop->display(), {XK_Control_L, XK_k});
        ASSERT_TRUE(app->waitForLine("Action panel shows", 10s, shown + 1)) << app->output();
        typeText(desktop->display(), "reveal");
        ASSERT_TRUE(app->waitForLine("for 6 typed character(s)", 10s)) << app->output();
        pressChord(desktop->display(), {XK_Return});
    }
    bool revealRecorded() const {
        return !entriesWhere([](const nlohmann::json& entry) {
                    return entry.value("type", "") == "dataAccess" && detail(entry, "action") == "secret_reveal";
                }).empty();
    }

    static constexpr const char* keyboardHolderLine = "Popup keyboard holder:";
    double startedAt = 0;
    std::size_t keyboardHolders = 0;
};

TEST_F(AuditTrailRoadTest, FlaggedCopiesAndARevealedTokenAreRecordedWhenTheyHappen) {
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(copy("sudo apt-get install foo"));
    ASSERT_NO_FATAL_FAILURE(copy("SELECT name, email FROM customers WHERE id = 42;"));
    ASSERT_NO_FATAL_FAILURE(copy("token: ghp_ABcdEFghIJklMNopQRstUVwxYZ0123456789"));

    // Both look like commands and are flagged; the token is not; all three are kept.
    ASSERT_TRUE(waitUntil([&] {
        return entriesWhere([](const nlohmann::json& entry) {
                   return detail(entry, "threatType") == "clipboard_content_validation_flag";
               }).size() == 2;
    })) << app->output();
    for (const auto& flagged : entriesWhere([](const nlohmann::json& entry) {
             return detail(entry, "threatType") == "clipboard_content_validation_flag";
         })) {
        EXPECT_EQ(flagged.value("type", ""), "securityThreat");
        EXPECT_EQ(flagged.value("severity", ""), "warning");
        EXPECT_TRUE(writtenDuringTheTest(flagged));
    }

    // The token, newest and selected, is masked; Reveal Value shows it without asking (no
    // password is asked unless the owner turned that on) and is recorded.
    ASSERT_NO_FATAL_FAILURE(pressShowHistory());
    ASSERT_TRUE(popupHasTheKeyboard()) << app->output();
    ASSERT_TRUE(app->waitForLine("Popup list shows 3 of 3 clips", 10s)) << app->output();
    ASSERT_NO_FATAL_FAILURE(revealTheSelectedClip());
    ASSERT_TRUE(waitUntil([&] { return revealRecorded(); })) << app->output();
    const auto reveals =
        entriesWhere([](const nlohmann::json& entry) { return detail(entry, "action") == "secret_reveal"; });
    ASSERT_EQ(reveals.size(), 1U);
    EXPECT_EQ(detail(reveals[0], "success"), "true");
    EXPECT_EQ(detail(reveals[0], "classification"), "secret");
    EXPECT_TRUE(writtenDuringTheTest(reveals[0]));
    EXPECT_TRUE(
        entriesWhere([](const nlohmann::json& entry) { return entry.value("type", "") == "authentication"; }).empty())
        << "nothing asked, so no password check is recorded";
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(AuditTrailRoadTest, AWrongPasswordIsRecordedAsAFailedPasswordCheck) {
    if (!pamModuleExists("pam_exec.so") || !pamModuleExists("pam_deny.so")) {
        GTEST_SKIP() << "needs PAM's pam_exec and pam_deny modules";
    }
    const VanishedWindowErrorsIgnored vanishedWindows;
    usePasswordService();
    setDefault("requireBiometricUnlock", DefaultsValue(true));
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(copy("token: ghp_ABcdEFghIJklMNopQRstUVwxYZ0123456789"));

    // The popup asks for the password first: a wrong one keeps the history hidden.
    ASSERT_NO_FATAL_FAILURE(pressShowHistory());
    ASSERT_TRUE(activeWindowIs("Velmora")) << app->output();
    typeText(desktop->display(), "not the password");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("keeping clipboard history hidden", 15s)) << app->output();
    const auto failedChecks = [&] {
        return entriesWhere([](const nlohmann::json& entry) {
            return entry.value("type", "") == "authentication" && detail(entry, "outcome") == "failed";
        });
    };
    ASSERT_TRUE(waitUntil([&] { return !failedChecks().empty(); })) << app->output();
    const auto failed = failedChecks();
    ASSERT_EQ(failed.size(), 1U) << app->output();
    EXPECT_EQ(detail(failed[0], "method"), "password");
    EXPECT_EQ(detail(failed[0], "success"), "false");
    EXPECT_EQ(detail(failed[0], "boundary"), "openHistory");
    EXPECT_TRUE(writtenDuringTheTest(failed[0]));

    // The right one opens it; the reveal just after reuses that check, and both are recorded.
    ASSERT_NO_FATAL_FAILURE(pressShowHistory());
    ASSERT_TRUE(activeWindowIs("Velmora")) << app->output();
    typeText(desktop->display(), ownerPassword);
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(popupHasTheKeyboard()) << app->output();
    ASSERT_NO_FATAL_FAILURE(revealTheSelectedClip());
    ASSERT_TRUE(waitUntil([&] { return revealRecorded(); })) << app->output();
    std::vector<std::string> checks;
    for (const auto& entry :
         entriesWhere([](const nlohmann::json& e) { return e.value("type", "") == "authentication"; })) {
        checks.push_back(detail(entry, "boundary") + " " + detail(entry, "outcome") + " by " + detail(entry, "method"));
    }
    EXPECT_EQ(checks, (std::vector<std::string>{"openHistory failed by password", "openHistory success by password",
                                                "revealSecret reused by password"}));
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
