// The test session of scripts/with-session is the same on a bare machine and on one with a desktop
// installed: a test that measures text or talks to the session bus must not meet the host's fonts
// or have the host's services started into its bus.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

bool insideTestSession() {
    const char* inner = std::getenv("VELMORA_INNER_SESSION");
    return inner != nullptr && std::string(inner) == "1";
}

// What a command prints on its standard output.
std::string outputOf(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) return output;
    std::array<char, 4096> buffer{};
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) output.append(buffer.data(), read);
    return output;
}

TEST(TestSession, TheBusStartsNoServiceOfTheHostsOnDemand) {
    if (!insideTestSession()) GTEST_SKIP() << "runs under scripts/with-session";
    const std::string listed = outputOf(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.ListActivatableNames 2>/dev/null");
    ASSERT_NE(listed.find("org.freedesktop.DBus"), std::string::npos) << listed;
    std::vector<std::string> names;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find("string \"");
        if (open != std::string::npos) names.push_back(line.substr(open + 8, line.rfind('"') - open - 8));
    }
    // A desktop's notification service, portals or accessibility bus would each be listed here.
    EXPECT_EQ(names, std::vector<std::string>{"org.freedesktop.DBus"}) << listed;
}

TEST(TestSession, TheFontsAreTheOnesTheSetupInstalls) {
    if (!insideTestSession()) GTEST_SKIP() << "runs under scripts/with-session";
    const std::string families = outputOf("fc-list : family 2>/dev/null");
    ASSERT_FALSE(families.empty());
    for (const char* desktops : {"Noto", "Cantarell", "Oxygen", "Hack"}) {
        EXPECT_EQ(families.find(desktops), std::string::npos) << desktops << " is a desktop's font, not the session's";
    }
    EXPECT_NE(outputOf("fc-match -f '%{family}' sans-serif").find("DejaVu Sans"), std::string::npos);
    EXPECT_NE(outputOf("fc-match -f '%{family}' monospace").find("DejaVu Sans Mono"), std::string::npos);
}

} // namespace
} // namespace velmora
