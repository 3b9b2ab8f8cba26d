/*
 * Checks which endpoint texts parse as a plain HTTP address on this machine, and how an accepted
 * one is written back. The tests call the parser directly and need no server.
 */
#include "platform/net/LoopbackEndpoint.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LoopbackEndpoint, AcceptsOnlyHttpOnTheLoopbackNames) {
    struct Case {
        const char* url;
        std::optional<LoopbackEndpoint> expected;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080/v1/chat/completions", LoopbackEndpoint{"127.0.0.1", 8080, "/v1/chat/completions"}},
        {"http://[::1]:11434/v1/chat/completions", LoopbackEndpoint{"::1", 11434, "/v1/chat/completions"}},
        {"HTTP://LocalHost:8080/v1/chat/completions?x=1", LoopbackEndpoint{"localhost", 8080, "/v1/chat/completions?x=1"}},
        {"http://127.0.0.1", LoopbackEndpoint{"127.0.0.1", 80, "/"}},
        {"https://127.0.0.1:8080/v1/chat/completions", std::nullopt},
        {"ftp://127.0.0.1/x", std::nullopt},
        {"127.0.0.1:8080/v1/chat/completions", std::nullopt},
        {"http://127.1:8080/", std::nullopt},
        {"http://0x7f000001:8080/", std::nullopt},
        {"http://2130706433/", std::nullopt},
        {"http://127.0.0.2:8080/", std::nullopt},
        {"http://[::ffff:127.0.0.1]:8080/", std::nullopt},
        {"http://localhost.:8080/", std::nullopt},
        {"http://localhost.example.com/", std::nullopt},
        {"http://%6cocalhost:8080/", std::nullopt},
        {"http://user:pw@127.0.0.1:8080/", std::nullopt},
        {"http://127.0.0.1@evil.example:8080/", std::nullopt},
        {"http://127.0.0.1:8080/x#frag", std::nullopt},
        {"http://127.0.0.1:0/", std::nullopt},
        {"http://127.0.0.1:99999/", std::nullopt},
        {"http://127.0.0.1:8080/a b", std::nullopt},
        {"http://192.168.1.20:8080/v1/chat/completions", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoopbackEndpoint::parse(c.url), c.expected) << c.url;
    }
}

TEST(LoopbackEndpoint, WritesTheUrlBackWithBracketsAndPort) {
    // The default port is written out, and the brackets dropped by parsing return.
    EXPECT_EQ(LoopbackEndpoint::parse("http://[::1]/v1")->url(), "http://[::1]:80/v1");
    EXPECT_EQ(LoopbackEndpoint::parse("http://LOCALHOST:81")->url(), "http://localhost:81/");
}

} // namespace
} // namespace velmora
