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
    // Reached only by a value cast from outside the enumerators. There is no default case, so a
    // compiler can warn when a new preset is left out.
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
    switch (smtpServerOptions) {
        case SmtpPreset::Own:
        case SmtpPreset::Yahoo:
        case SmtpPreset::Gmail: return smtpServerOptions;
        case SmtpPreset::Quillpost: break;
    }
    return SmtpPreset::Quillpost;
}

BuiltInServers BuiltInServers::FromSettings(const ProgramSettings& settings) {
    BuiltInServers servers;
    servers.yahooServers = settings.List("yahoo_smtp_servers");
    servers.gmailServer = settings.Value("gmail_smtp_server");
    servers.gmailAddressSuffix = settings.Value("gmail_address_suffix");
    servers.relayServer = settings.Value("relay_smtp_server");
    servers.relayAccounts = settings.List("relay_accounts");
    servers.relayPassword = settings.Value("relay_password");
    return servers;
}

const BuiltInServers& BuiltInServers::Installed() {
    // Initialised on the first call, even with several threads, and kept until exit: later edits
    // to the settings file show only after a restart.
    static const BuiltInServers installed = FromSettings(ProgramSettings::Installed());
    return installed;
}

std::string PickRelayAccount(const BuiltInServers& servers, std::time_t now) {
    const auto& pool = servers.relayAccounts;
    if (pool.empty()) return {};
    const auto index = static_cast<size_t>((now % 9 + 9) % 9);
    // A shortened pool in the settings file still yields one of its accounts.
    return pool[index % pool.size()];
}

SessionTiming SessionTimingFor(const MailOptions& options) {
    SessionTiming timing;
    const std::chrono::seconds pause(kSendPauseSetting.Clamp(options.sendPause));
    const std::chrono::seconds timeout(kServerTimeoutSetting.Clamp(options.serverTimeout));
    timing.batchPause = pause;
    timing.replyTimeout = timeout;
    timing.connectTimeout = timeout;
    timing.finalReplyTimeout = 2 * timeout;
    // Only a mail merge sends a message at a time, so only it keeps to the rate.
    if (const std::optional<SendRate> rate = ParseSendRate(options.mergeRate))
        timing.messageInterval = rate->Interval();
    return timing;
}

MailOptions DefaultMailOptions(const BuiltInServers& servers, std::time_t now) {
    MailOptions options;

    SmtpAccount& yahoo = options.Account(SmtpPreset::Yahoo);
    if (!servers.yahooServers.empty()) yahoo.smtpServer = servers.yahooServers.front();
    yahoo.smtpPort = 465;
    yahoo.srvReqAuth = true;
    yahoo.srvReqSsl = true;

    SmtpAccount& gmail = options.Account(SmtpPreset::Gmail);
    gmail.smtpServer = servers.gmailServer;
    gmail.smtpPort = 465;
    gmail.srvReqAuth = true;
    gmail.srvReqSsl = true;
    gmail.authName = servers.gmailAddressSuffix;

    SmtpAccount& relay = options.Account(SmtpPreset::Quillpost);
    relay.smtpServer = servers.relayServer;
    relay.smtpPort = 25;
    relay.srvReqAuth = true;
    relay.srvReqSsl = false;
    relay.authName = PickRelayAccount(servers, now);
    relay.authPass = servers.relayPassword;
    return options;
}

MailOptions DefaultMailOptions() { return DefaultMailOptions(BuiltInServers::Installed(), std::time(nullptr)); }

std::vector<std::string> PresetServers(const BuiltInServers& servers, SmtpPreset preset) {
    switch (preset) {
        case SmtpPreset::Own: return {};
        case SmtpPreset::Yahoo: return servers.yahooServers;
        case SmtpPreset::Gmail: return {servers.gmailServer};
        case SmtpPreset::Quillpost: return {servers.relayServer};
    }
    return {};
}

std::vector<std::string> PresetAccountNames(const BuiltInServers& servers, SmtpPreset preset) {
    if (preset == SmtpPreset::Quillpost) return servers.relayAccounts;
    return {};
}

}  // namespace quillpost
