#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/connection_security.h"
#include "delivery/send_job.h"

namespace quillpost {

class ProgramSettings;

// How the login signs in, in the order of the Options window's "Sign-in" choice:
// with the password, else with OAuth 2.0 through the provider. Stored as its
// number; a number this version does not know is kept and reads as the password.
enum class SignInMethod : int32_t { Password = 0, Microsoft = 1, Google = 2, Custom = 3 };

// The index of a server preset, also the stored value of the active preset.
enum class SmtpPreset : int32_t { Own = 0, Yahoo = 1, Gmail = 2, Quillpost = 3 };

inline constexpr std::array<SmtpPreset, 4> kSmtpPresets = {SmtpPreset::Own, SmtpPreset::Yahoo, SmtpPreset::Gmail,
                                                           SmtpPreset::Quillpost};

// One SMTP server setting. Every field is kept whatever the others say: the
// account name and password stay when SrvReqAuth is off. The member
// initialisers are the defaults of the user's own server.
struct SmtpAccount {
    std::string smtpServer;
    int32_t smtpPort = 25;
    bool srvReqAuth = false;
    bool srvReqSsl = false;
    std::string authName;
    std::string authPass;
    // With SrvReqSSL: TLS after STARTTLS instead of from the first byte.
    bool srvReqStartTls = false;
    // With OAuth 2.0 the grant is stored for AuthName.
    SignInMethod srvSignIn = SignInMethod::Password;

    ConnectionSecurity Security() const { return SecurityFromStored(srvReqSsl, srvReqStartTls); }
    void SetSecurity(ConnectionSecurity security) {
        srvReqSsl = StoredSrvReqSSL(security);
        srvReqStartTls = StoredSrvReqStartTLS(security);
    }

    bool UsesOAuth() const {
        return srvReqAuth && (srvSignIn == SignInMethod::Microsoft || srvSignIn == SignInMethod::Google ||
                              srvSignIn == SignInMethod::Custom);
    }
    bool operator==(const SmtpAccount&) const = default;
};

// "My own SMTP Server", "Yahoo! Mail", "Gmail", "Corvane Mail Server".
std::string_view PresetLabel(SmtpPreset preset);
// The settings subkey of the preset: "Own", "Yahoo", "Gmail", "Quillpost".
std::string_view PresetKeyName(SmtpPreset preset);

// The port choices offered for every preset.
inline constexpr std::array<std::string_view, 3> kSmtpPortChoices = {"25", "465", "587"};

// The option set: the active preset, the four server records and the switches.
// The member initialisers are the defaults; ranges and stored names are in
// options/option_settings.h.
struct MailOptions {
    // A stored value outside 0 to 3 is kept as it is (ActivePreset reads it as the relay).
    SmtpPreset smtpServerOptions = SmtpPreset::Quillpost;
    std::array<SmtpAccount, 4> accounts;  // indexed by SmtpPreset
    bool browseOutputFolder = true;
    bool openEml = true;
    bool skipLastSentEmails = true;
    bool skipInvalidEmails = true;
    // HTML messages carry a plain-text rendering of the page beside it.
    bool textAlternative = false;
    // The window's waits, in seconds: the pause between two connections of a
    // send, and the longest wait for the server's connect and each reply.
    int32_t sendPause = 3;
    int32_t serverTimeout = 60;
    // HTML messages leave out <script> elements with a local src, and their files.
    bool leaveOutScripts = false;
    // Mail merge: the list whose rows each get a message of their own; empty
    // for the batch send. Suppression list, rate ("100/hour") and the bulk-mail
    // headers (extra headers as "Name: value" lines) apply to both sends.
    std::string mergeList;
    std::string suppressionList;
    std::string mergeRate;
    std::string unsubscribeUrl;
    std::string unsubscribeMailto;
    std::string listId;
    std::string replyTo;
    bool precedenceBulk = false;
    bool autoSubmitted = false;
    std::string extraHeaders;

    SmtpAccount& Account(SmtpPreset preset) { return accounts[static_cast<size_t>(preset)]; }
    const SmtpAccount& Account(SmtpPreset preset) const { return accounts[static_cast<size_t>(preset)]; }
    // The record a send uses: preset SmtpServerOptions when it is 0, 1 or 2, else the relay's.
    SmtpPreset ActivePreset() const;
    const SmtpAccount& ActiveAccount() const { return Account(ActivePreset()); }

    bool operator==(const MailOptions&) const = default;
};

// The waits of the window's sends: the option set's pause and timeout, a
// stored value outside its range taken as the nearest end of it (the reply to
// the end of a message may take twice the timeout), and the merge's rate.
SessionTiming SessionTimingFor(const MailOptions& options);

// The built-in server values, read from the program's settings file.
struct BuiltInServers {
    std::vector<std::string> yahooServers;  // the first is the Yahoo preset's default
    std::string gmailServer;
    std::string gmailAddressSuffix;  // "@" and Gmail's mail domain
    std::string relayServer;
    std::vector<std::string> relayAccounts;  // the relay's account pool
    std::string relayPassword;               // shared by every pool account

    static BuiltInServers FromSettings(const ProgramSettings& settings);
    // The values of the installed program's settings file, read once.
    static const BuiltInServers& Installed();
};

// The relay account picked for a start at the given calendar time: the pool
// index is the time in seconds modulo 9, so only the first nine can be picked.
// Empty when the pool is empty.
std::string PickRelayAccount(const BuiltInServers& servers, std::time_t now);

// The option set before anything stored is read over it.
MailOptions DefaultMailOptions(const BuiltInServers& servers, std::time_t now);
// The same for this start of the installed program (its settings file, the clock now).
MailOptions DefaultMailOptions();

// The drop-down lists of the Options window for a preset: its built-in servers,
// and its account names (the relay pool for the relay, else none).
std::vector<std::string> PresetServers(const BuiltInServers& servers, SmtpPreset preset);
std::vector<std::string> PresetAccountNames(const BuiltInServers& servers, SmtpPreset preset);

}  // namespace quillpost
