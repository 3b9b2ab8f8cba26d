#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// What a secret found by the scanner is. The raw value of each case is its name.
enum class SecretKind {
    githubFineGrainedPAT,
    githubToken,
    gitlabPAT,
    awsAccessKeyID,
    stripeKey,
    openAIKey,
    slackToken,
    slackWebhook,
    googleAPIKey,
    npmToken,
    sendGridKey,
    twilioAPIKey,
    shopifyToken,
    velmoraSecretKey,
    context7Key,
    commandLineToken,
    authorizationHeader,
    jwt,
    privateKeyBlock,
    paymentCard,
    ssn,
    genericCredential,
    genericHighEntropy,
    passwordShaped,
};

// Every kind, in declaration order.
extern const std::array<SecretKind, 24> allSecretKinds;

std::string_view rawValue(SecretKind kind);
template <>
std::optional<SecretKind> fromRawValue<SecretKind>(std::string_view raw);

} // namespace velmora
