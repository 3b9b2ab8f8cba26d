/*
 * Puts a Qt socket notifier into a token whose end destroys it and so stops the watch.
 */
#include "platform/qt/ReadableDescriptorWatch.hpp"

#include <QSocketNotifier>

#include <memory>

namespace velmora {

ObservationToken watchReadableDescriptor(int descriptor, std::function<void()> onReadable) {
    auto notifier = std::make_shared<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    // The notifier is also the context object, so the connection ends with it.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [onReadable = std::move(onReadable)] { onReadable(); });
    return ObservationToken([notifier = std::move(notifier)]() mutable { notifier.reset(); });
}

} // namespace velmora
