#include "app/intelligence/categories/ClipCategorizerModel.hpp"

#include "app/intelligence/writing/LocalModelServer.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/LoopbackHTTPClient.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// The output schema put into the prompt: the server has no schema-constrained
// decoding of its own, so the constraint is asked for and checked on reading.
std::string categorizerSchemaPrompt(const std::vector<std::string>& choices) {
    std::string listed;
    for (const std::string& choice : choices) {
        if (!listed.empty()) listed += ", ";
        listed += nlohmann::json(choice).dump();
    }
    return "\n\nRespond with only a JSON object of the form {\"category\": <value>}, where <value> is exactly one "
           "of: " +
           listed + ".";
}

// The "category" text of the first JSON object in the answer.
std::string categorizerChoiceFromAnswer(const std::string& answer) {
    const std::size_t open = answer.find('{');
    const std::size_t close = answer.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        throw LocalModelServer::ResponseError("no JSON object in the answer");
    }
    const std::optional<nlohmann::json> parsed =
        JSONReading::parseIfValid(std::string_view(answer).substr(open, close - open + 1));
    if (!parsed || !parsed->is_object()) throw LocalModelServer::ResponseError("the answer is not a JSON object");
    const nlohmann::json& object = *parsed;
    const auto category = object.find("category");
    if (category == object.end() || !category->is_string()) {
        throw LocalModelServer::ResponseError("the answer has no category");
    }
    return category->get<std::string>();
}

Task<std::string> categorizerLiveRespond(UserDefaults* defaults, Executor* worker, std::string instructions,
                                         std::string prompt, std::optional<std::vector<std::string>> choices) {
    co_await resumeOn(*worker);
    const std::optional<LoopbackEndpoint> endpoint = LocalModelServer::configuredEndpoint(*defaults);
    if (!endpoint) throw LocalModelServer::ResponseError("no local model server");
    if (choices) prompt += categorizerSchemaPrompt(*choices);

    LoopbackHTTPRequest request;
    // Temperature 0 is greedy sampling on an OpenAI-compatible server.
    request.body =
        LocalModelServer::chatRequestBody(LocalModelServer::modelName(*defaults), instructions, prompt, false, 0.0);
    request.accept = "application/json";
    std::string body;
    const long status = LoopbackHTTPClient::post(
        *endpoint, request, [&body](std::string_view bytes) { body.append(bytes); }, CancellationToken());
    if (status < 200 || status > 299) throw LocalModelServer::ResponseError("HTTP status " + std::to_string(status));
    std::string content = LocalModelServer::completionContent(body);
    if (choices) co_return categorizerChoiceFromAnswer(content);
    co_return content;
}

} // namespace

ClipCategorizerModel ClipCategorizerModel::unavailable() {
    ClipCategorizerModel model;
    model.isAvailable = [] { return false; };
    model.respond = [](std::string, std::string, std::optional<std::vector<std::string>>) -> Task<std::string> {
        throw LocalModelServer::ResponseError("no language model");
        co_return std::string();
    };
    return model;
}

ClipCategorizerModel ClipCategorizerModel::makeLive(UserDefaults& defaults, Executor& worker) {
    UserDefaults* store = &defaults;
    Executor* workerExecutor = &worker;
    ClipCategorizerModel model;
    model.isAvailable = [store] { return LocalModelServer::configuredEndpoint(*store).has_value(); };
    model.respond = [store, workerExecutor](std::string instructions, std::string prompt,
                                            std::optional<std::vector<std::string>> choices) {
        return categorizerLiveRespond(store, workerExecutor, std::move(instructions), std::move(prompt),
                                      std::move(choices));
    };
    return model;
}

} // namespace velmora
