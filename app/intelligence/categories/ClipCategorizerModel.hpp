#pragma once

#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class UserDefaults;

// The language model as the categorizer reaches it. Each request is a new
// session: no conversation carries over from one request to the next.
struct ClipCategorizerModel {
    // Whether a model can answer right now. Callable from any thread.
    std::function<bool()> isAvailable{};
    // Answers `prompt` under `instructions` with greedy sampling. With `choices`
    // the answer is constrained to a single "category" value and the result is
    // that value as the model gave it; without, the result is the model's text.
    // Throws when the model fails or its answer does not have the asked shape.
    std::function<Task<std::string>(std::string instructions, std::string prompt,
                                    std::optional<std::vector<std::string>> choices)>
        respond{};

    // No model: isAvailable answers false.
    static ClipCategorizerModel unavailable();

    // The language model of this desktop: the local model server the user names
    // for the writing actions (see LocalModelServer). Unavailable while no
    // loopback server is set. A constrained answer is asked for as the JSON object
    // {"category": "<one of the choices>"}, and read from the answer's first JSON
    // object. `worker` runs the blocking transfers; both must outlive every request.
    static ClipCategorizerModel makeLive(UserDefaults& defaults, Executor& worker);
};

} // namespace velmora
