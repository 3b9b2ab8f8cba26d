/*
 * Builds chat requests for a model server on the loopback interface and takes the text out of its
 * answers. Endpoint and model name come from the user's settings. Whole answers go through
 * completionContent, streamed ones through EventStreamReader, which cuts incoming bytes into
 * lines; both share the helpers that find the first choice and its content. Malformed answers
 * throw ResponseError, while a missing message or null content counts as no text.
 */
#include "app/intelligence/writing/LocalModelServer.hpp"

#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Mutex.hpp"

#include <mutex>
#include <set>

namespace velmora::LocalModelServer {

namespace {

const Logger& localModelLogger() {
    static const Logger logger("LocalModelServer");
    return logger;
}

// The first choice's member `field` ("message" or "delta"), or null when the
// answer has no choices. An answer carrying "error" throws.
const nlohmann::json* localModelChoiceField(const nlohmann::json& answer, const char* field) {
    if (!answer.is_object()) throw ResponseError("The answer is not a JSON object");
    // Tested before the choices, so an error answer that has none is still reported as a server
    // error.
    if (answer.contains("error")) throw ResponseError("The server reported an error");
    const auto choices = answer.find("choices");
    if (choices == answer.end() || !choices->is_array()) throw ResponseError("The answer has no choices");
    // An empty array is accepted and means no text, unlike a missing one, which throws above.
    if (choices->empty()) return nullptr;
    const auto& first = choices->front();
    if (!first.is_object()) throw ResponseError("A choice is not an object");
    const auto member = first.find(field);
    if (member == first.end() || member->is_null()) return nullptr;
    if (!member->is_object()) throw ResponseError("A choice has the wrong shape");
    // Points into `answer`, so the caller must keep the parsed JSON alive while using it.
    return &*member;
}

std::optional<std::string> localModelContent(const nlohmann::json& message) {
    const auto content = message.find("content");
    if (content == message.end() || content->is_null()) return std::nullopt;
    if (!content->is_string()) throw ResponseError("The content is not text");
    return content->get<std::string>();
}

} // namespace

std::optional<LoopbackEndpoint> configuredEndpoint(const UserDefaults& defaults) {
    const auto value = defaults.stringForKey(std::string(endpointKey));
    if (!value || value->empty()) return std::nullopt;
    if (auto endpoint = LoopbackEndpoint::parse(*value)) return endpoint;

    // Each refused value is logged once, without the value itself.
    static Mutex lock;
    static std::set<std::string> reported GUARDED_BY(lock);
    bool first = false;
    {
        // The lock covers only the set; `second` is true just for the first insertion of a value,
        // and logging happens after the release.
        MutexLock guard(lock);
        first = reported.insert(*value).second;
    }
    if (first) {
        localModelLogger().notice(
            "The setting {} is ignored: only an http address on this computer's loopback interface is used",
            {pub(endpointKey)});
    }
    return std::nullopt;
}

std::string modelName(const UserDefaults& defaults) {
    const auto value = defaults.stringForKey(std::string(modelNameKey));
    if (!value || value->empty()) return std::string(defaultModelName);
    return *value;
}

std::string chatRequestBody(const std::string& model, const std::optional<std::string>& instructions,
                            const std::string& userMessage, bool stream, std::optional<double> temperature) {
    // An ordered object writes its keys in the order they are set here: model, messages, stream,
    // temperature.
    nlohmann::ordered_json body;
    body["model"] = model;
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    if (instructions) messages.push_back({{"role", "system"}, {"content", *instructions}});
    messages.push_back({{"role", "user"}, {"content", userMessage}});
    body["messages"] = std::move(messages);
    body["stream"] = stream;
    if (temperature) body["temperature"] = *temperature;
    // Text that is not UTF-8 is written with replacement characters rather than refused.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string completionContent(std::string_view body) {
    const auto answer = JSONReading::parseIfValid(body);
    if (!answer) throw ResponseError("The answer is not JSON");
    const nlohmann::json* message = localModelChoiceField(*answer, "message");
    // No choice, a null message and null content all give an empty string, not an error.
    if (message == nullptr) return {};
    return localModelContent(*message).value_or(std::string());
}

EventStreamReader::EventStreamReader(std::function<void(std::string_view)> onContent)
    : onContent_(std::move(onContent)) {}

void EventStreamReader::feed(std::string_view bytes) {
    if (done_) return;
    // Appended before any line is cut, because the views below point into `pending_` and an append
    // could move its storage.
    pending_.append(bytes);
    std::size_t start = 0;
    while (!done_) {
        const std::size_t end = pending_.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view line(pending_.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        handleLine(line);
        start = end + 1;
    }
    // Keeps the unfinished tail for the next call: after "event: x\r\nda" only "da" stays. Once
    // the stream is done, nothing is kept.
    pending_.erase(0, done_ ? pending_.size() : start);
}

void EventStreamReader::finish() {
    if (done_ || pending_.empty()) return;
    std::string line = std::move(pending_);
    // A moved-from string has an unspecified value, so it is emptied explicitly; a second finish()
    // then does nothing.
    pending_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    handleLine(line);
}

void EventStreamReader::handleLine(std::string_view line) {
    constexpr std::string_view field = "data:";
    if (line.substr(0, field.size()) != field) return;
    std::string_view data = line.substr(field.size());
    // The space after the colon is optional in server-sent events, and only one is removed.
    if (!data.empty() && data.front() == ' ') data.remove_prefix(1);
    if (data == "[DONE]") {
        done_ = true;
        return;
    }
    if (data.empty()) return;
    const auto event = JSONReading::parseIfValid(data);
    if (!event) throw ResponseError("An event is not JSON");
    const nlohmann::json* delta = localModelChoiceField(*event, "delta");
    if (delta == nullptr) return;
    // The text passed on lives only during the call; the callback must copy what it wants to keep.
    if (const auto content = localModelContent(*delta); content && !content->empty()) onContent_(*content);
}

} // namespace velmora::LocalModelServer
