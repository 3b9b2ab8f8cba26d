#pragma once

#include "platform/net/LoopbackEndpoint.hpp"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

class UserDefaults;

// The local model server that stands in for an on-device language model: an
// OpenAI-compatible chat-completions endpoint (llama.cpp's server, Ollama …)
// that the user names in the settings. Only a server on this computer's
// loopback interface is ever used.
namespace LocalModelServer {

inline constexpr std::string_view endpointKey = "ai.localModelEndpoint";
inline constexpr std::string_view modelNameKey = "ai.localModelName";
inline constexpr std::string_view defaultModelName = "local";

// The endpoint named by "ai.localModelEndpoint" when it is an http URL on the
// loopback interface (see LoopbackEndpoint); none when the setting is absent or
// names anything else. A refused setting is logged (without its value) once
// for each value.
std::optional<LoopbackEndpoint> configuredEndpoint(const UserDefaults& defaults);

// "ai.localModelName", or "local".
std::string modelName(const UserDefaults& defaults);

// The JSON body of a chat request: the model, a system message when
// `instructions` is given, the user message, "stream", and "temperature" when given.
std::string chatRequestBody(const std::string& model, const std::optional<std::string>& instructions,
                            const std::string& userMessage, bool stream, std::optional<double> temperature);

// A server answer that does not have the expected shape. The message names the
// problem only, never the answer's text.
class ResponseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// choices[0].message.content of a complete (not streamed) answer. Throws
// ResponseError when the body is not such an answer.
std::string completionContent(std::string_view body);

// Reads a streamed answer (server-sent events) piece by piece: every
// "data: {…}" line's choices[0].delta.content goes to `onContent` in order;
// "data: [DONE]" ends the stream and anything after it is ignored. Other
// lines (comments, event names, blank separators) are skipped. A data line
// that is not JSON, or an answer that reports an error, throws ResponseError.
class EventStreamReader {
public:
    explicit EventStreamReader(std::function<void(std::string_view)> onContent);

    void feed(std::string_view bytes);
    // Handles a last line that had no line break.
    void finish();
    bool isDone() const { return done_; }

private:
    void handleLine(std::string_view line);

    std::function<void(std::string_view)> onContent_;
    std::string pending_;
    bool done_ = false;
};

} // namespace LocalModelServer

} // namespace velmora
