#pragma once

#include <exception>
#include <stdexcept>

namespace velmora {

// An import batch the history could not take because the disk is full: its payload files or
// its rows could not be written for want of space. Its text names the disk, as the user is told.
class ImportOutOfSpace : public std::runtime_error {
public:
    ImportOutOfSpace()
        : std::runtime_error("The disk is full: Velmora couldn't write the imported clips to your history. Free "
                             "some disk space, then import the file again.") {}

    // Whether `failure` is a write the disk refused for want of space (a file's or history.sqlite's).
    static bool isOutOfSpace(const std::exception_ptr& failure);
};

} // namespace velmora
