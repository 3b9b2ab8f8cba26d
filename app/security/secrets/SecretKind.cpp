/*
 * Holds the list of secret kinds and the mapping between a kind and its text name. The switch in
 * rawValue is where the names are spelled out, and fromRawValue searches the list for the kind
 * that carries a given name. A new enumerator therefore needs an entry in the enum, in the list
 * and in the switch.
 */
#include "app/security/secrets/SecretKind.hpp"

namespace velmora {

// The size 24 also stands in the header's extern declaration, so both change with a new kind. One
// entry too many fails to compile, but one too few does not: the last element would silently
// become the zero value, a second githubFineGrainedPAT.
const std::array<SecretKind, 24> allSecretKinds{
    SecretKind::githubFineGrainedPAT, SecretKind::githubToken,        SecretKind::gitlabPAT,
    SecretKind::awsAccessKeyID,       SecretKind::stripeKey,          SecretKind::openAIKey,
    SecretKind::slackToken,           SecretKind::slackWebhook,       SecretKind::googleAPIKey,
    SecretKind::npmToken,             SecretKind::sendGridKey,        SecretKind::twilioAPIKey,
    SecretKind::shopifyToken,         SecretKind::velmoraSecretKey,   SecretKind::context7Key,
    SecretKind::commandLineToken,     SecretKind::authorizationHeader, SecretKind::jwt,
    SecretKind::privateKeyBlock,      SecretKind::paymentCard,        SecretKind::ssn,
    SecretKind::genericCredential,    SecretKind::genericHighEntropy, SecretKind::passwordShaped,
};

std::string_view rawValue(SecretKind kind) {
    // Without a default label, a compiler that checks enum switches can report a kind that has no
    // name yet.
    switch (kind) {
    case SecretKind::githubFineGrainedPAT: return "githubFineGrainedPAT";
    case SecretKind::githubToken: return "githubToken";
    case SecretKind::gitlabPAT: return "gitlabPAT";
    case SecretKind::awsAccessKeyID: return "awsAccessKeyID";
    case SecretKind::stripeKey: return "stripeKey";
    case SecretKind::openAIKey: return "openAIKey";
    case SecretKind::slackToken: return "slackToken";
    case SecretKind::slackWebhook: return "slackWebhook";
    case SecretKind::googleAPIKey: return "googleAPIKey";
    case SecretKind::npmToken: return "npmToken";
    case SecretKind::sendGridKey: return "sendGridKey";
    case SecretKind::twilioAPIKey: return "twilioAPIKey";
    case SecretKind::shopifyToken: return "shopifyToken";
    case SecretKind::velmoraSecretKey: return "velmoraSecretKey";
    case SecretKind::context7Key: return "context7Key";
    case SecretKind::commandLineToken: return "commandLineToken";
    case SecretKind::authorizationHeader: return "authorizationHeader";
    case SecretKind::jwt: return "jwt";
    case SecretKind::privateKeyBlock: return "privateKeyBlock";
    case SecretKind::paymentCard: return "paymentCard";
    case SecretKind::ssn: return "ssn";
    case SecretKind::genericCredential: return "genericCredential";
    case SecretKind::genericHighEntropy: return "genericHighEntropy";
    case SecretKind::passwordShaped: return "passwordShaped";
    }
    // Reached only by a value that is no enumerator, such as one made by a cast.
    return {};
}

template <>
std::optional<SecretKind> fromRawValue<SecretKind>(std::string_view raw) {
    return memberWithRawValue<SecretKind>(allSecretKinds, raw);
}

} // namespace velmora
