// Gives every benchmark process the memory set-up the application starts
// with, so that its figures are the application's.

#include "platform/runtime/HugePageHeap.hpp"

namespace {

const bool restartedLikeTheApp = [] {
    velmora::HugePageHeap::restartIfUseful();
    return true;
}();

} // namespace
