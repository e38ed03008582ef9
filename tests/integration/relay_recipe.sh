# The relay of docs/relay.md as a private instance on loopback, for the relay
# test and the relay benchmark. Source mail_servers.sh first, then this file.
#
#   start_relay_recipe WORK NEXT_HOP_PORT
#         runs the page's blocks (the signing key, OpenDKIM's file, master.cf's
#         submission line, main.cf's lines, the SASL file and the login
#         commands) with only the folders and ports swapped (printed first);
#         the Internet is replaced by relayhost = the next hop on loopback.
#         Sets relay_submission (the port), relay_password (a file holding the
#         login's password) and relay_dir (the instance, for postqueue -c
#         "$relay_dir/etc").
#   stop_relay_recipe WORK
#   make_relay_work                 prints a new folder for WORK below /run: OpenDKIM refuses
#                                   its files below a folder others may write, such as /tmp
#   relay_block SECTION INDEX    prints one block of the page with the swaps

RELAY_DOC=$MAIL_SERVERS_HOME/../../docs/relay.md
relay_swaps=()

relay_block() {
    /usr/bin/python3 "$MAIL_SERVERS_HOME/relay_recipe.py" "$RELAY_DOC" "$1" "$2" "${relay_swaps[@]}"
}

make_relay_work() {
    mktemp -d /run/quillpost-relay-XXXXXX
}

start_relay_recipe() {
    local work=$1 next_hop=$2
    relay_dir=$work/relay
    relay_submission=$(free_port)
    # The daemons run as postfix and opendkim and must reach their files.
    chmod 755 "$work"
    make_test_ca "$work/ca" || return 1
    relay_swaps=(
        "/etc/opendkim/keys=$work/opendkim/keys"
        "/etc/letsencrypt/live/relay.example.org/fullchain.pem=$work/ca/server.pem"
        "/etc/letsencrypt/live/relay.example.org/privkey.pem=$work/ca/server.key"
        "/etc/postfix=$relay_dir/etc"
        "/var/spool/postfix=$relay_dir/queue"
        "/run/opendkim/opendkim.pid=$work/opendkim.pid"
        "submission inet=127.0.0.1:$relay_submission inet"
    )
    echo "docs/relay.md with the private instance's folders and ports:"
    printf '  %s\n' "${relay_swaps[@]}"

    relay_block "The signing key" 1 | bash -e || return 1
    relay_block "OpenDKIM" 1 >"$work/opendkim.conf" || return 1
    relay_block "OpenDKIM" 2 | bash -e || return 1
    # In place of systemctl: the instance's own OpenDKIM in the foreground.
    opendkim -f -x "$work/opendkim.conf" >"$work/opendkim.log" 2>&1 &
    echo $! >"$work/opendkim.pid"
    local socket=$relay_dir/queue/opendkim/opendkim.sock i
    for i in $(seq 100); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    [ -S "$socket" ] || { cat "$work/opendkim.log" >&2; echo "OpenDKIM made no socket" >&2; return 1; }

    mkdir -p "$relay_dir/etc/sasl"
    { postfix_instance_main_cf "$relay_dir"
      echo "relayhost = [127.0.0.1]:$next_hop"
      relay_block "Postfix" 2; } >"$relay_dir/etc/main.cf" || return 1
    { relay_block "Postfix" 1; postfix_services; } >"$relay_dir/etc/master.cf" || return 1
    relay_block "The logins" 1 >"$relay_dir/etc/sasl/smtpd.conf" || return 1
    local login
    login=$(relay_block "The logins" 2) || return 1
    relay_password=$work/password
    printf 'Relay-Pass w0rd' >"$relay_password"
    # Away from a terminal (setsid), saslpasswd2 reads the password once, all
    # of its standard input, in place of asking twice.
    setsid -w bash -e -c "$login" <"$relay_password" || return 1
    run_postfix_instance "$relay_dir" "$relay_submission"
}

stop_relay_recipe() {
    local work=$1
    stop_postfix "$work/relay"
    stop_by_pid_file "$work" opendkim
}
