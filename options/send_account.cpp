#include "options/send_account.h"

#include "oauth/user_grants.h"
#include "platform/secret_memory.h"

namespace quillpost {

SendServer SendServerFor(const SmtpAccount& account) {
    SendServer server;
    server.host = account.SmtpServer;
    server.port = account.SmtpPort;
    server.security = account.Security();
    server.login = account.SrvReqAuth;
    server.authName = account.AuthName;
    CopySecret(account.AuthPass, server.authPass);
    if (account.UsesOAuth()) server.accessToken = UserGrantTokens(account.AuthName, {});
    return server;
}

SendPolicy SendPolicyFor(const MailOptions& options) {
    SendPolicy policy;
    policy.skipInvalid = options.SkipInvalidEmails;
    policy.skipAlreadySent = options.SkipLastSentEmails;
    policy.timing = SessionTimingFor(options);
    return policy;
}

}  // namespace quillpost
