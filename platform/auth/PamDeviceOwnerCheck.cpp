/*
 * Verifies a typed password against the account the process runs as, through a PAM conversation
 * that answers the prompts itself. A check resolves the user name, picks an installed service
 * file, loads libpam, then runs authentication followed by the account check, and folds the final
 * PAM status into authenticated, denied or unavailable. Each preparation step that fails ends the
 * check as unavailable, so a refused password stays distinct from a check that could not run. The
 * conversation callback gets the password through a context struct on the stack of the running
 * check.
 */
#include "platform/auth/PamDeviceOwnerCheck.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProgramLibrary.hpp"

#include <security/pam_appl.h>


#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace velmora {

namespace {

const Logger& pamLogger() {
    static const Logger logger("PamDeviceOwnerCheck");
    return logger;
}

// Borrows the password and the name, so both must outlive the PAM handle. The flag lives here
// rather than in the callback because PAM may call the callback several times in one check, and
// the limit of one password answer spans those calls.
struct PamConversationData {
    const PasswordBuffer* password = nullptr;
    const std::string* user = nullptr;
    bool passwordGiven = false;
};

// Answers the first hidden prompt with the password and a visible prompt
// with the user's own name; a second hidden prompt (a new password, a code)
// is refused, so the password never goes anywhere but where it was asked first.
// libpam's functions the check calls. The library is opened by the check,
// not linked: most sessions never check a password, and loading it at launch
// kept its pages resident in all of them.
struct PamFunctions {
    decltype(&::pam_start_confdir) start = nullptr;
    decltype(&::pam_authenticate) authenticate = nullptr;
    decltype(&::pam_acct_mgmt) accountManagement = nullptr;
    decltype(&::pam_strerror) describe = nullptr;
    decltype(&::pam_end) end = nullptr;
};

// All of the functions, or none with `failure` saying why. The library stays
// open (a second open only finds it again): the modules it loads use it.
std::optional<PamFunctions> pamFunctions(const std::string& library, std::string& failure) {
    void* handle = ProgramLibrary::openSystemLibrary(library, failure);
    if (handle == nullptr) return std::nullopt;
    PamFunctions functions;
    // The resolved pointers are handed out as a complete set, so callers need no null check per
    // function. The message set here names the library, replacing any text an earlier step left in
    // `failure`.
    if (!ProgramLibrary::resolve(handle, "pam_start_confdir", functions.start) ||
        !ProgramLibrary::resolve(handle, "pam_authenticate", functions.authenticate) ||
        !ProgramLibrary::resolve(handle, "pam_acct_mgmt", functions.accountManagement) ||
        !ProgramLibrary::resolve(handle, "pam_strerror", functions.describe) || !ProgramLibrary::resolve(handle, "pam_end", functions.end)) {
        failure = library + " lacks a function the check calls";
        return std::nullopt;
    }
    return functions;
}

// On success the caller of the conversation takes over the array and its strings and releases them
// with free(), hence calloc and strdup rather than new. On failure `responses` is left unset and
// everything allocated here is released first.
int pamConversation(int count, const pam_message** messages, pam_response** responses, void* context) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !responses || !context) return PAM_CONV_ERR;
    auto* data = static_cast<PamConversationData*>(context);
    // Zeroed memory matters: a null `resp` marks an entry without an answer, which is how `fail`
    // knows what to release and how informational messages are answered.
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    auto fail = [&](int status) {
        for (int i = 0; i < count; ++i) {
            if (answers[i].resp) {
                // An earlier entry may hold a copy of the password, so its bytes are overwritten
                // before the memory is released.
                std::memset(answers[i].resp, 0, std::strlen(answers[i].resp));
                std::free(answers[i].resp);
            }
        }
        std::free(answers);
        return status;
    };
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            if (data->passwordGiven) return fail(PAM_CONV_ERR);
            data->passwordGiven = true;
            answers[i].resp = strdup(data->password->c_str());
            if (!answers[i].resp) return fail(PAM_BUF_ERR);
            break;
        case PAM_PROMPT_ECHO_ON:
            answers[i].resp = strdup(data->user->c_str());
            if (!answers[i].resp) return fail(PAM_BUF_ERR);
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            return fail(PAM_CONV_ERR);
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// Denied covers statuses that speak about the user or the account, including an expired account or
// a password that must be changed. Any other status, such as a module or system error, becomes
// unavailable.
PamDeviceOwnerCheck::Result resultOf(int status) {
    switch (status) {
    case PAM_SUCCESS:
        return PamDeviceOwnerCheck::Result::authenticated;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
    case PAM_NEW_AUTHTOK_REQD:
        return PamDeviceOwnerCheck::Result::denied;
    default:
        return PamDeviceOwnerCheck::Result::unavailable;
    }
}

} // namespace

PamDeviceOwnerCheck::PamDeviceOwnerCheck() : PamDeviceOwnerCheck(Options{}) {}

PamDeviceOwnerCheck::PamDeviceOwnerCheck(Options options) : options_(std::move(options)) {}

std::filesystem::path PamDeviceOwnerCheck::configurationFolder() const {
    return options_.configurationDirectory.empty() ? std::filesystem::path("/etc/pam.d")
                                                   : options_.configurationDirectory;
}

// Looks for the files on each call. The error_code overload makes a missing or unreadable path
// count as not found instead of throwing.
std::optional<std::string> PamDeviceOwnerCheck::serviceName() const {
    std::error_code error;
    const auto folder = configurationFolder();
    if (std::filesystem::is_regular_file(folder / options_.service, error)) return options_.service;
    if (!options_.fallbackService.empty() &&
        std::filesystem::is_regular_file(folder / options_.fallbackService, error)) {
        return options_.fallbackService;
    }
    return std::nullopt;
}

std::optional<std::string> PamDeviceOwnerCheck::currentUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with a null `found` means there is no entry for the user id; an entry too
    // large for the buffer returns ERANGE. Both give no name.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name ||
        found->pw_name[0] == '\0') {
        return std::nullopt;
    }
    // `pw_name` points into the local buffer, so the name must be copied out before returning.
    return std::string(found->pw_name);
}

PamDeviceOwnerCheck::Result PamDeviceOwnerCheck::check(const PasswordBuffer& password) const {
    const auto user = currentUserName();
    if (!user) {
        pamLogger().error("The current account cannot be looked up — the owner check cannot run");
        return Result::unavailable;
    }
    const auto service = serviceName();
    if (!service) {
        pamLogger().error("No PAM service for the owner check ({} or {}) — the check cannot run",
                          {pub(options_.service), pub(options_.fallbackService)});
        return Result::unavailable;
    }
    if (*service != options_.service) {
        pamLogger().notice("No PAM service \"{}\" is installed — checking the password with \"{}\"",
                           {pub(options_.service), pub(*service)});
    } else {
        pamLogger().info("Checking the owner's password with the PAM service \"{}\"", {pub(*service)});
    }
    std::string failure;
    const auto pam = pamFunctions(options_.library, failure);
    if (!pam) {
        pamLogger().error("PAM cannot run the owner check: {}", {pub(failure)});
        return Result::unavailable;
    }
    PamConversationData data{&password, &*user, false};
    const pam_conv conversation{pamConversation, &data};
    pam_handle_t* handle = nullptr;
    // Null makes libpam use its default configuration directories; a configured folder is the one
    // `serviceName` searched too.
    const std::string folder = options_.configurationDirectory.string();
    int status =
        pam->start(service->c_str(), user->c_str(), &conversation, folder.empty() ? nullptr : folder.c_str(), &handle);
    if (status != PAM_SUCCESS || !handle) {
        pamLogger().error("PAM could not start the owner check (status {})", {pub(status)});
        if (handle) pam->end(handle, status);
        return Result::unavailable;
    }
    status = pam->authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // Runs after a correct password and replaces the status: authentication may succeed, yet
    // PAM_ACCT_EXPIRED here still ends as denied.
    if (status == PAM_SUCCESS) status = pam->accountManagement(handle, PAM_DISALLOW_NULL_AUTHTOK);
    const Result result = resultOf(status);
    if (result == Result::unavailable) {
        pamLogger().error("PAM could not complete the owner check: {}", {pub(pam->describe(handle, status))});
    }
    // Must come after the description above, which needs the open handle, and receives the last
    // status so modules can clean up accordingly.
    pam->end(handle, status);
    return result;
}

} // namespace velmora
