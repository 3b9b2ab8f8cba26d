#include "support/TemporaryFolder.hpp"

#include "app/security/protection/ProcessHardening.hpp"
#include "app/security/protection/SingleInstanceGuard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace velmora {
namespace {

using Decision = SingleInstanceGuard::Decision;

TEST(SingleInstanceGuardTest, Decide) {
    EXPECT_EQ(SingleInstanceGuard::decide(true, {812, 455}, 900), Decision::proceed());
    EXPECT_EQ(SingleInstanceGuard::decide(false, {812, 455}, 900), Decision::yield(455));
    EXPECT_EQ(SingleInstanceGuard::decide(false, {900}, 900), Decision::yield(std::nullopt));
    EXPECT_EQ(SingleInstanceGuard::decide(false, {}, 900), Decision::yield(std::nullopt));
    EXPECT_EQ(SingleInstanceGuard::decide(false, {900, 901, 12}, 900), Decision::yield(12));
}

class PeerProcessesTest : public ::testing::Test {
protected:
    void process(const std::string& pid, const std::string& name, int uid) {
        const auto dir = proc_.path() / pid;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "comm") << name << "\n";
        std::ofstream(dir / "status") << "Name:\t" << name << "\nUid:\t" << uid << "\t" << uid << "\t" << uid << "\t"
                                      << uid << "\n";
    }
    testing::TemporaryFolder proc_;
};

TEST_F(PeerProcessesTest, FindsOtherCopiesOfTheSameUser) {
    process("self", "velmora", 1000);
    process("900", "velmora", 1000); // this process
    process("812", "velmora", 1000);
    process("455", "velmora", 1000);
    process("300", "velmora", 1001); // another user's copy
    process("200", "velmora-helper", 1000);
    process("bus", "velmora", 1000);
    EXPECT_THAT(SingleInstanceGuard::peerPIDs(900, proc_.path()), ::testing::ElementsAre(455, 812));
}

TEST_F(PeerProcessesTest, WithoutOwnNameThereAreNoPeers) {
    process("812", "velmora", 1000);
    EXPECT_THAT(SingleInstanceGuard::peerPIDs(900, proc_.path()), ::testing::IsEmpty());
}

TEST(SingleInstanceGuardTest, RealProcessTableHoldsNoCopyOfThisTestButItself) {
    EXPECT_THAT(SingleInstanceGuard::peerPIDs(::getpid()), ::testing::Not(::testing::Contains(::getpid())));
}

TEST(ProcessHardeningTest, DisablesCoreDumpsAndDumpability) {
    // In a child, so this test process stays as it was (leak checkers need to trace it).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool set = ProcessHardening::disableCoreDumps();
        rlimit limit{};
        ::getrlimit(RLIMIT_CORE, &limit);
        const bool ok = set && limit.rlim_cur == 0 && limit.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace velmora
