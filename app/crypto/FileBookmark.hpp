#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Finds a file clip's files again. Linux keeps no bookmark data that follows
// a moved file, so the stored bookmarks are ignored and every entry resolves
// by its stored path: the result is the entries (file URLs or absolute
// paths, as stored) whose file or folder exists now, in their order.
class FileBookmark {
public:
    static std::vector<std::string> resolveAll(const std::vector<std::string>& urls,
                                               const std::optional<std::vector<Bytes>>& bookmarks);

    // The local path of a "file:" URL (percent-decoded, any host but
    // "localhost" refused) or of an absolute path; nullopt otherwise.
    static std::optional<std::string> localPath(const std::string& url);
};

} // namespace velmora
