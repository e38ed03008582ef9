#pragma once

#include "options/server_settings.h"
#include "platform/program_settings.h"

namespace quillpost::test {

// Built-in servers of a small settings file, so tests do not depend on the shipped one.
inline BuiltInServers FixtureServers() {
    return BuiltInServers::FromSettings(
        ProgramSettings::Parse("yahoo_smtp_servers = y1.example, y2.example\n"
                               "gmail_smtp_server = g.example\n"
                               "gmail_address_suffix = @g.example\n"
                               "relay_smtp_server = relay.example\n"
                               "relay_accounts = a0, a1, a2, a3, a4, a5, a6, a7, a8, a9\n"
                               "relay_password = pass1234\n"));
}

}  // namespace quillpost::test
