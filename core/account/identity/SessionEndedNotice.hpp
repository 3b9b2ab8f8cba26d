#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string_view>

namespace velmora {

class UserDefaults;

// What the account screens show after the account service ended this computer's session.
struct SessionEndedNotice {
    enum class Kind {
        accountAPI,     // "account-api": the account API answered with its session-ended signal
        refreshRefused, // "refresh-refused": the identity service refused the refresh token
    };

    Kind kind = Kind::accountAPI;
    Date at{};

    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindOf(std::string_view rawValue);

    friend bool operator==(const SessionEndedNotice&, const SessionEndedNotice&) = default;
};

// Where that notice is kept; none of the operations fails.
class SessionEndedNoticeStoring {
public:
    virtual ~SessionEndedNoticeStoring() = default;
    virtual std::optional<SessionEndedNotice> load() = 0;
    virtual void save(const SessionEndedNotice& notice) = 0;
    virtual void clear() = 0;
};

// The notice in the settings, under "accountSessionEndedNotice": a dictionary with "kind" (the
// kind's raw value) and "at" (seconds since 1970-01-01 UTC, fractional). Anything else stored
// there reads as no notice.
class UserDefaultsSessionEndedNoticeStore final : public SessionEndedNoticeStoring {
public:
    static constexpr const char* defaultsKey = "accountSessionEndedNotice";

    explicit UserDefaultsSessionEndedNoticeStore(UserDefaults& defaults) : defaults_(defaults) {}

    std::optional<SessionEndedNotice> load() override;
    void save(const SessionEndedNotice& notice) override;
    void clear() override;

private:
    UserDefaults& defaults_;
};

} // namespace velmora
