#include "app/automation/AutomationServer.hpp"

#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <system_error>

namespace velmora {

namespace {

constexpr const char* pdfHelperName = "velmora-pdf-screen";

Task<void> answerIntent(VelmoraIntentRunner& runner, std::vector<std::string> arguments,
                        AutomationSocket::Respond respond) {
    auto performing = runner.perform(std::move(arguments));
    auto reply = co_await std::move(performing);
    respond(AutomationSocket::Reply{reply.succeeded, std::move(reply.text)});
}

} // namespace

std::filesystem::path AutomationServer::helperBesideExecutable() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path() / pdfHelperName;
}

AutomationServer::AutomationServer(Environment environment)
    : main_(environment.main),
      guard_(AgentAccessGuard::Environment{environment.defaults, std::move(environment.adminPolicy),
                                           std::move(environment.audit), environment.imageCodec}),
      pdfReader_(environment.main, PDFReader::sharedDeadline,
                 [helper = environment.pdfHelper](const Bytes& pdf, const std::function<bool()>& abandoned) {
                     return PayloadImageReader::readPDF(helper, pdf, abandoned);
                 }),
      tools_(AgentToolService::Services{environment.history, guard_, pdfReader_, std::move(environment.recognizeText),
                                        std::move(environment.summarize), std::move(environment.unavailableReason),
                                        environment.workers, environment.activeProcessors}),
      runner_(VelmoraIntentRunner::Services{tools_, guard_, std::move(environment.showClipboardHistory),
                                            std::move(environment.recordTelemetry)}) {}

AutomationServer::~AutomationServer() {
    socket_.reset();
    *alive_ = false;
}

bool AutomationServer::listen(const std::filesystem::path& socketPath) {
    try {
        socket_ = std::make_unique<AutomationSocket>(
            socketPath, [this, alive = std::weak_ptr<bool>(alive_)](std::vector<std::string> arguments,
                                                                    AutomationSocket::Respond respond) {
                main_.post([this, alive, arguments = std::move(arguments), respond = std::move(respond)]() mutable {
                    const auto held = alive.lock();
                    if (!held || !*held) {
                        respond({false, "Velmora is quitting."});
                        return;
                    }
                    auto answering = answerIntent(runner_, std::move(arguments), respond);
                    (void)spawn(main_, std::move(answering));
                });
            });
    } catch (const std::exception& error) {
        logger_.error("Automation requests cannot be taken: {}", {pub(error.what())});
        return false;
    }
    logger_.notice("Automation socket ready");
    return true;
}

} // namespace velmora
