#include "options/send_account.h"

#include <utility>

#include "oauth/user_grants.h"
#include "platform/secret_memory.h"

namespace quillpost {

SendJob NewSendJob(const SmtpAccount& account, Envelope envelope, std::shared_ptr<TemporaryMessageFile> message,
                   std::int32_t skipInvalidEmails, std::string sentFilePath,
                   std::shared_ptr<SessionReceiver> receiver) {
    SendJob job;
    job.SmtpServer = account.SmtpServer;
    job.SmtpPort = account.SmtpPort;
    job.SenderAddress = std::move(envelope.SenderAddress);
    job.RecipientList = std::move(envelope.RecipientList);
    job.SrvReqAuth = account.SrvReqAuth;
    job.AuthName = account.AuthName;
    CopySecret(account.AuthPass, job.AuthPass);
    if (account.UsesOAuth()) job.AccessToken = UserGrantTokens(account.AuthName, {});
    if (message) job.MessageFilePath = message->path();
    job.MessageFileOwner = std::move(message);
    job.SkipInvalidEmails = skipInvalidEmails;
    job.SentFilePath = std::move(sentFilePath);
    job.NotifyReceiver = std::move(receiver);
    return job;
}

SendJob NewConnectionTestJob(const SmtpAccount& account, std::shared_ptr<SessionReceiver> receiver) {
    SendJob job;
    job.SmtpServer = account.SmtpServer;
    job.SmtpPort = account.SmtpPort;
    job.SrvReqAuth = account.SrvReqAuth;
    job.AuthName = account.AuthName;
    CopySecret(account.AuthPass, job.AuthPass);
    if (account.UsesOAuth()) job.AccessToken = UserGrantTokens(account.AuthName, {});
    job.NotifyReceiver = std::move(receiver);
    return job;
}

}  // namespace quillpost
