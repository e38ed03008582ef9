// The send log window showing a connection test of the Options window: a
// STARTTLS login against a scripted server on loopback with a test CA.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>

#include "delivery/ui/send_log_window.h"
#include "options/ui/connection_test_command.h"
#include "options/ui/options_dialog.h"
#include "tests/screenshots/screenshot.h"
#include "tests/support/test_certificates.h"
#include "tests/support/scripted_smtp_server.h"

namespace quillpost::shots {

QUILLPOST_SCREENSHOT(connection_test) {
    test::TestCertificates certificates;
    test::ScriptedSmtpServer::Script script;
    script.certFile = certificates.Cert("ip");
    script.keyFile = certificates.Key("ip");
    script.startTls = true;
    script.ehloKeywords = {"PIPELINING", "SIZE 10240000", "AUTH PLAIN LOGIN"};
    test::ScriptedSmtpServer server(script);
    setenv("SSL_CERT_FILE", certificates.Ca().c_str(), 1);

    MailOptions options;
    options.smtpServerOptions = SmtpPreset::Own;
    SmtpAccount& own = options.Account(SmtpPreset::Own);
    own.smtpServer = "127.0.0.1";
    own.smtpPort = server.Port();
    own.SetSecurity(ConnectionSecurity::StartTls);
    own.srvReqAuth = 1;
    own.authName = "ann@example.com";
    own.authPass = "password";
    OptionsDialog dialog(nullptr, options, "/home/ann/Documents/Quillpost/SentEmails.txt", nullptr);
    ShowForShot(&dialog);
    wxCommandEvent press(wxEVT_BUTTON, 1043);
    press.SetEventObject(dialog.FindWindow(1043));
    dialog.FindWindow(1043)->GetEventHandler()->ProcessEvent(press);
    SendLogWindow* log = dialog.ConnectionTest().LogWindow();
    if (!log) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log->StatusText() == "Testing the connection..." && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    wxTheApp->Yield(true);
    ShowForShot(log);
    camera.Take("connection-test", log);
    log->Destroy();
    unsetenv("SSL_CERT_FILE");
}

}  // namespace quillpost::shots
