/*
 * Runs an archive writer's construction and its later calls on one executor: each coroutine first
 * moves itself to the queue, then makes a plain blocking call whose exceptions reach whoever
 * awaits the task.
 */
#include "app/history/transfer/ExportSink.hpp"

#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

ExportSink::ExportSink(Executor& queue, std::unique_ptr<ExportArchiveWriter> writer)
    : queue_(queue), writer_(std::move(writer)) {}

ExportSink::~ExportSink() = default;

Task<std::unique_ptr<ExportSink>> ExportSink::open(Executor& queue, std::filesystem::path destination,
                                                   std::optional<std::string> password, std::string generator,
                                                   Date exportedAt, const PasswordKDF& passwordKDF,
                                                   std::filesystem::path stagingDirectory) {
    co_await resumeOn(queue);
    std::optional<std::string_view> passwordView;
    // The view points into this coroutine's own copy of the password, which lives until the writer
    // is built. An empty password still arrives as present.
    if (password) passwordView = *password;
    auto writer = std::make_unique<ExportArchiveWriter>(std::move(destination), passwordView, std::move(generator),
                                                        exportedAt, passwordKDF, stagingDirectory);
    // The constructor is private, so std::make_unique could not reach it.
    co_return std::unique_ptr<ExportSink>(new ExportSink(queue, std::move(writer)));
}

Task<void> ExportSink::append(ExportItem item) {
    co_await resumeOn(queue_);
    writer_->append(item);
}

Task<void> ExportSink::finish() {
    co_await resumeOn(queue_);
    writer_->finish();
}

Task<void> ExportSink::cancel() {
    co_await resumeOn(queue_);
    writer_->cancel();
}

} // namespace velmora
