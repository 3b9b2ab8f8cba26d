#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "platform/runtime/Task.hpp"

#include <string>

namespace velmora {

// The payload store as view models hold it.
class SecureStorageManagerProtocol {
public:
    virtual ~SecureStorageManagerProtocol() = default;

    virtual Task<EncryptedData> retrieve(std::string identifier) = 0;
    virtual Task<void> performDirectWrite(EncryptedData record, std::string identifier) = 0;
};

} // namespace velmora
