#pragma once

// The real velmora executable on a data folder and a desktop of its own, for the benchmarks that
// copy pictures into it and read its memory: it is started, given pictures as another program
// copies them, shown, and quit.
// Qt first in the including file: the desktop's X11 headers define names Qt's own headers use.
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/OwnProcessGroups.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace velmora::bench {

class PicturesApplication {
public:
    PicturesApplication() {
        ::chmod(config_.path().c_str(), 0700);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config_.path() / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);
    }
    ~PicturesApplication() {
        if (app_) quit();
        copies_.endAll();
    }
    PicturesApplication(const PicturesApplication&) = delete;
    PicturesApplication& operator=(const PicturesApplication&) = delete;

    std::map<std::string, std::string> environment() const {
        return {{"VELMORA_DATA_DIR", (data_.path() / "Velmora").string()},
                {"XDG_CONFIG_HOME", config_.path().string()},
                {"XDG_DATA_HOME", (data_.path() / "share").string()},
                {"XDG_RUNTIME_DIR", ""},
                {"VELMORA_LOG_LEVEL", "debug"},
                {"DISPLAY", desktop_.name()}};
    }
    // VELMORA_BENCH_EXECUTABLE measures another build.
    static std::string executable() {
        const char* other = std::getenv("VELMORA_BENCH_EXECUTABLE");
        return other ? other : VELMORA_EXECUTABLE;
    }

    bool start() {
        using namespace std::chrono_literals;
        app_ = std::make_unique<testing::VelmoraProcess>(executable(), environment());
        return app_->waitForLine("History ready:", 120s);
    }
    bool quit() {
        using namespace std::chrono_literals;
        app_->signal(SIGTERM);
        const bool ended = app_->waitForExit(60s) == 0;
        app_.reset();
        return ended;
    }
    // Copies the PNG as another program does (xclip, which stays its owner until the next copy).
    bool copyPicture(const std::filesystem::path& picture) {
        const std::string command = "DISPLAY='" + desktop_.name() + "' xclip -selection clipboard -t image/png -i '" +
                                    picture.string() + "' >/dev/null 2>&1";
        return copies_.run(command) == 0;
    }
    // Copies the file's bytes as `type`, as another program does.
    bool copyFile(const std::string& type, const std::filesystem::path& file) {
        const std::string command = "DISPLAY='" + desktop_.name() + "' xclip -selection clipboard -t '" + type +
                                    "' -i '" + file.string() + "' >/dev/null 2>&1";
        return copies_.run(command) == 0;
    }
    // Copies the text as another program does (xclip, which stays its owner until the next copy).
    bool copyText(const std::string& text) {
        const std::string command = "printf '%s' '" + text + "' | DISPLAY='" + desktop_.name() +
                                    "' xclip -selection clipboard -i >/dev/null 2>&1";
        return copies_.run(command) == 0;
    }
    // Asks the running application to show its popup, as the shortcut does.
    void showPopup() {
        using namespace std::chrono_literals;
        testing::VelmoraProcess show(executable(), environment(), {"--show"});
        show.waitForExit(30s);
    }
    testing::VelmoraProcess& app() { return *app_; }
    testing::PrivateDesktop& desktop() { return desktop_; }

    // Says what went wrong, with the end of the application's log; false, for the caller to return.
    bool told(const std::string& what) const {
        const std::string output = app_->output();
        std::fprintf(stderr, "%s; the log ends:\n%s\n", what.c_str(),
                     output.substr(output.size() > 4000 ? output.size() - 4000 : 0).c_str());
        return false;
    }

private:
    testing::TemporaryFolder data_;
    testing::TemporaryFolder config_;
    testing::PrivateDesktop desktop_;
    testing::OwnProcessGroups copies_;
    std::unique_ptr<testing::VelmoraProcess> app_;
};

} // namespace velmora::bench
