#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Logger;

// Makes a collaborator that an owner was built without visible: the owner
// names each missing one with what it does instead, and report() says so in
// one log line, once, when the owner is set up. Nothing is written when every
// collaborator is there.
class MissingCollaborators {
public:
    // Records `name` with the owner's behaviour without it when `present` is false.
    MissingCollaborators& note(bool present, std::string_view name, std::string_view without);

    bool empty() const { return missing_.empty(); }
    // "<name> (<without>)" for each missing collaborator, in the order noted.
    const std::vector<std::string>& missing() const { return missing_; }

    // Logs "<owner> runs without: <name> (<without>); …" at notice level.
    void report(const Logger& logger, std::string_view owner) const;

private:
    std::vector<std::string> missing_;
};

} // namespace velmora
