#include "options/send_account.h"

#include "oauth/user_grants.h"
#include "platform/secret_memory.h"

namespace quillpost {

SendServer SendServerFor(const SmtpAccount& account) {
    SendServer server;
    server.host = account.smtpServer;
    server.port = account.smtpPort;
    server.security = account.Security();
    server.login = account.srvReqAuth;
    server.authName = account.authName;
    CopySecret(account.authPass, server.authPass);
    if (account.UsesOAuth()) server.accessToken = UserGrantTokens(account.authName, {});
    return server;
}

SendPolicy SendPolicyFor(const MailOptions& options) {
    SendPolicy policy;
    policy.skipInvalid = options.skipInvalidEmails;
    policy.skipAlreadySent = options.skipLastSentEmails;
    policy.timing = SessionTimingFor(options);
    return policy;
}

}  // namespace quillpost
