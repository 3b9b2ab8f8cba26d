/*
 * Checks that an exception is described by its type alone, so that text it carries, such as a
 * path, stays out of the description.
 */
#include "platform/foundation/ErrorTypeName.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

struct StoreUnavailable : std::runtime_error {
    StoreUnavailable() : std::runtime_error("/home/someone/secret-path") {}
};

TEST(ErrorTypeNameTests, NamesTheTypeNeverTheText) {
    try {
        throw StoreUnavailable();
    } catch (...) {
        const auto name = currentExceptionTypeName();
        // Searched for rather than compared, since the type sits in an unnamed namespace and its
        // full name may be qualified.
        EXPECT_NE(name.find("StoreUnavailable"), std::string::npos) << name;
        EXPECT_EQ(name.find("secret-path"), std::string::npos);
        EXPECT_EQ(exceptionTypeName(std::current_exception()), name);
    }
    // A thrown value need not be a class.
    EXPECT_EQ(exceptionTypeName(std::make_exception_ptr(42)), "int");
}

TEST(ErrorTypeNameTests, OutsideAHandlerOrWithoutAnErrorItIsUnknown) {
    EXPECT_EQ(currentExceptionTypeName(), "unknown");
    EXPECT_EQ(exceptionTypeName(nullptr), "unknown");
}

} // namespace
} // namespace velmora
