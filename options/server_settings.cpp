#include "options/server_settings.h"

#include "delivery/send_rate.h"
#include "options/option_settings.h"
#include "platform/program_settings.h"

namespace quillpost {

std::string_view PresetLabel(SmtpPreset preset) {
    switch (preset) {
        case SmtpPreset::Own: return "My own SMTP Server";
        case SmtpPreset::Yahoo: return "Yahoo! Mail";
        case SmtpPreset::Gmail: return "Gmail";
        case SmtpPreset::Quillpost: return "Corvane Mail Server";
    }
    return {};
}

std::string_view PresetKeyName(SmtpPreset preset) {
    switch (preset) {
        case SmtpPreset::Own: return "Own";
        case SmtpPreset::Yahoo: return "Yahoo";
        case SmtpPreset::Gmail: return "Gmail";
        case SmtpPreset::Quillpost: return "Quillpost";
    }
    return {};
}

SmtpPreset MailOptions::ActivePreset() const {
    switch (SmtpServerOptions) {
        case SmtpPreset::Own:
        case SmtpPreset::Yahoo:
        case SmtpPreset::Gmail: return SmtpServerOptions;
        case SmtpPreset::Quillpost: break;
    }
    return SmtpPreset::Quillpost;
}

BuiltInServers BuiltInServers::FromSettings(const ProgramSettings& settings) {
    BuiltInServers servers;
    servers.YahooServers = settings.List("yahoo_smtp_servers");
    servers.GmailServer = settings.Value("gmail_smtp_server");
    servers.GmailAddressSuffix = settings.Value("gmail_address_suffix");
    servers.RelayServer = settings.Value("relay_smtp_server");
    servers.RelayAccounts = settings.List("relay_accounts");
    servers.RelayPassword = settings.Value("relay_password");
    return servers;
}

const BuiltInServers& BuiltInServers::Installed() {
    static const BuiltInServers installed = FromSettings(ProgramSettings::Installed());
    return installed;
}

std::string PickRelayAccount(const BuiltInServers& servers, std::time_t now) {
    const auto& pool = servers.RelayAccounts;
    if (pool.empty()) return {};
    const auto index = static_cast<size_t>((now % 9 + 9) % 9);
    // A shortened pool in the settings file still yields one of its accounts.
    return pool[index % pool.size()];
}

SessionTiming SessionTimingFor(const MailOptions& options) {
    SessionTiming timing;
    const std::chrono::seconds pause(kSendPauseSetting.Clamp(options.SendPause));
    const std::chrono::seconds timeout(kServerTimeoutSetting.Clamp(options.ServerTimeout));
    timing.batchPause = pause;
    timing.replyTimeout = timeout;
    timing.connectTimeout = timeout;
    timing.finalReplyTimeout = 2 * timeout;
    // Only a mail merge sends a message at a time, so only it keeps to the rate.
    if (const std::optional<SendRate> rate = ParseSendRate(options.MergeRate)) timing.messageInterval = rate->Interval();
    return timing;
}

MailOptions DefaultMailOptions(const BuiltInServers& servers, std::time_t now) {
    MailOptions options;

    SmtpAccount& yahoo = options.Account(SmtpPreset::Yahoo);
    if (!servers.YahooServers.empty()) yahoo.SmtpServer = servers.YahooServers.front();
    yahoo.SmtpPort = 465;
    yahoo.SrvReqAuth = true;
    yahoo.SrvReqSSL = true;

    SmtpAccount& gmail = options.Account(SmtpPreset::Gmail);
    gmail.SmtpServer = servers.GmailServer;
    gmail.SmtpPort = 465;
    gmail.SrvReqAuth = true;
    gmail.SrvReqSSL = true;
    gmail.AuthName = servers.GmailAddressSuffix;

    SmtpAccount& relay = options.Account(SmtpPreset::Quillpost);
    relay.SmtpServer = servers.RelayServer;
    relay.SmtpPort = 25;
    relay.SrvReqAuth = true;
    relay.SrvReqSSL = false;
    relay.AuthName = PickRelayAccount(servers, now);
    relay.AuthPass = servers.RelayPassword;
    return options;
}

MailOptions DefaultMailOptions() {
    return DefaultMailOptions(BuiltInServers::Installed(), std::time(nullptr));
}

std::vector<std::string> PresetServers(const BuiltInServers& servers, SmtpPreset preset) {
    switch (preset) {
        case SmtpPreset::Own: return {};
        case SmtpPreset::Yahoo: return servers.YahooServers;
        case SmtpPreset::Gmail: return {servers.GmailServer};
        case SmtpPreset::Quillpost: return {servers.RelayServer};
    }
    return {};
}

std::vector<std::string> PresetAccountNames(const BuiltInServers& servers, SmtpPreset preset) {
    if (preset == SmtpPreset::Quillpost) return servers.RelayAccounts;
    return {};
}

}  // namespace quillpost
