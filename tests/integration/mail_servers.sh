# Real mail servers on loopback for the integration tests and the send
# benchmark. Source this file; every start_* has a matching stop_* that is
# safe to call twice and when the start failed half-way.
#
#   make_test_ca DIR                 CA and a server certificate for 127.0.0.1 and localhost
#   start_postfix DIR PORT CA_DIR [SUBMISSION_PORT]
#                                    private Postfix instance (DIR's parents must be
#                                    searchable by the postfix user): implicit TLS on PORT, AUTH LOGIN
#                                    (user "sender", password in DIR/password), virtual Maildirs
#                                    under DIR/mail for every address @example.test; with
#                                    SUBMISSION_PORT also submission there: STARTTLS required
#                                    before the login, AUTH only over TLS
#   postfix_instance_main_cf DIR     the main.cf lines that make DIR a private instance
#   postfix_services                 the internal services of master.cf (none chrooted)
#   run_postfix_instance DIR PORT... starts the instance configured in DIR/etc
#   stop_postfix DIR
#   start_aiosmtpd DIR PORT [USER:PASSWORD]
#                                    plain SMTP; each envelope is stored in DIR/messages;
#                                    with USER:PASSWORD it requires that AUTH login
#   stop_aiosmtpd DIR
#   start_smtp_sink DIR PORT         Postfix's smtp-sink, accepting and discarding everything
#   stop_smtp_sink DIR
#   free_port                        prints a loopback TCP port nobody listens on, kept
#                                    from the other tests while this shell lives

MAIL_SERVERS_HOME=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

free_port() {
    /usr/bin/python3 "$MAIL_SERVERS_HOME/loopback.py" $$
}

# Waits until something accepts connections on 127.0.0.1:PORT (at most ~10 s).
wait_for_port() {
    local port=$1 i
    for i in $(seq 100); do
        if /usr/bin/python3 -c "import socket,sys
s = socket.socket()
s.settimeout(0.2)
sys.exit(s.connect_ex(('127.0.0.1', $port)))" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    echo "nothing listens on 127.0.0.1:$port" >&2
    return 1
}

make_test_ca() {
    local dir=$1
    mkdir -p "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillpost Test CA" \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null || return 1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null || return 1
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
        -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null || return 1
}

# Sets to, cc and bcc to 250 distinct recipients with display names and mixed
# case, a few repeated in other letter case (sent only once), and writes each
# address in lower case, one a line, to FILE.
recipient_fields() { # FILE
    local i
    to="" cc="" bcc=""
    for i in $(seq -w 1 250); do
        if [ "$i" -le 100 ]; then
            to+="Reader $i <Rcpt$i@Example.TEST>, "
        elif [ "$i" -le 200 ]; then
            cc+="rcpt$i@example.test; "
        else
            bcc+="RCPT$i@example.test,"
        fi
        echo "rcpt$i@example.test" >>"$1"
    done
    cc+="RCPT001@EXAMPLE.test"
    bcc+="rcpt150@example.test, Again <rcpt250@example.TEST>"
}

start_postfix() {
    local dir=$1 port=$2 ca=$3 submission=${4:-}
    local conf=$dir/etc uid gid
    uid=$(id -u postfix) && gid=$(id -g postfix) || { echo "no postfix user" >&2; return 1; }
    mkdir -p "$conf/sasl" "$dir/queue" "$dir/data" "$dir/mail" "$dir/sasldb"
    # Postfix's daemons run as postfix and must reach everything below DIR.
    chmod 755 "$dir"
    cp "$ca/server.pem" "$ca/server.key" "$conf/"
    chmod 600 "$conf/server.key"
    printf 'example.test OK\n' >"$conf/domains"
    : >"$conf/mailboxes"
    for i in $(seq -w 1 300); do
        printf 'rcpt%s@example.test rcpt%s/\n' "$i" "$i" >>"$conf/mailboxes"
    done
    { postfix_instance_main_cf "$dir"; cat <<CONF
mydestination =
relay_domains =
alias_maps =
alias_database =
local_transport = error:no local delivery here
biff = no
# Keep the message as it came: no headers added or rewritten for loopback clients.
local_header_rewrite_clients =
always_add_missing_headers = no
virtual_mailbox_domains = texthash:$conf/domains
virtual_mailbox_maps = texthash:$conf/mailboxes
virtual_mailbox_base = $dir/mail
virtual_minimum_uid = 1
virtual_uid_maps = static:$uid
virtual_gid_maps = static:$gid
smtpd_tls_cert_file = $conf/server.pem
smtpd_tls_key_file = $conf/server.key
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
smtpd_sasl_local_domain = mx.quillpost.test
smtpd_relay_restrictions = permit_sasl_authenticated, reject_unauth_destination
smtpd_recipient_restrictions = permit_sasl_authenticated, reject
# Refuse any bare LF, also from loopback: the client must send CR LF everywhere.
smtpd_forbid_bare_newline = reject
smtpd_forbid_bare_newline_exclusions =
smtpd_recipient_limit = 1000
smtpd_client_connection_rate_limit = 0
CONF
    } >"$conf/main.cf"
    { cat <<CONF
127.0.0.1:$port inet n - n - - smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_tls_security_level=encrypt
  -o smtpd_sasl_auth_enable=yes
${submission:+127.0.0.1:$submission inet n - n - - smtpd
  -o smtpd_tls_security_level=encrypt
  -o smtpd_tls_auth_only=yes
  -o smtpd_sasl_auth_enable=yes}
CONF
    postfix_services; } >"$conf/master.cf"
    cat >"$conf/sasl/smtpd.conf" <<CONF
pwcheck_method: auxprop
auxprop_plugin: sasldb
mech_list: LOGIN PLAIN
sasldb_path: $dir/sasldb/sasldb2
CONF
    printf 'Test-Pass w0rd' >"$dir/password"
    saslpasswd2 -p -c -f "$dir/sasldb/sasldb2" -u mx.quillpost.test sender <"$dir/password" || return 1
    chown -R postfix:postfix "$dir/sasldb" "$dir/mail"
    chmod 600 "$dir/sasldb/sasldb2"
    run_postfix_instance "$dir" "$port" $submission
}

# The lines of main.cf that make DIR a private instance of its own: its folders,
# its log file, loopback only, the host name mx.quillpost.test.
postfix_instance_main_cf() { # DIR
    local dir=$1
    cat <<CONF
compatibility_level = 3.6
config_directory = $dir/etc
queue_directory = $dir/queue
data_directory = $dir/data
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
shlib_directory = /usr/lib/postfix
meta_directory = /etc/postfix
mail_owner = postfix
setgid_group = postdrop
maillog_file = $dir/maillog
maillog_file_prefixes = $dir
myhostname = mx.quillpost.test
mydomain = quillpost.test
myorigin = \$myhostname
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.1/32
CONF
}

# The internal services of master.cf, none of them chrooted.
postfix_services() {
    cat <<CONF
pickup    unix  n - n 60 1 pickup
cleanup   unix  n - n - 0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n - - trivial-rewrite
bounce    unix  - - n - 0 bounce
defer     unix  - - n - 0 bounce
trace     unix  - - n - 0 bounce
verify    unix  - - n - 1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n - - proxymap
showq     unix  n - n - - showq
error     unix  - - n - - error
retry     unix  - - n - - error
discard   unix  - - n - - discard
virtual   unix  - n n - - virtual
smtp      unix  - - n - - smtp
relay     unix  - - n - - smtp
anvil     unix  - - n - 1 anvil
scache    unix  - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
CONF
}

# Starts the instance whose main.cf and master.cf are in DIR/etc and waits
# until each PORT accepts connections.
run_postfix_instance() { # DIR PORT...
    local dir=$1 port
    shift
    mkdir -p "$dir/queue" "$dir/data"
    postfix -c "$dir/etc" set-permissions >"$dir/set-permissions.log" 2>&1 || { cat "$dir/set-permissions.log" >&2; return 1; }
    postfix -c "$dir/etc" start >"$dir/start.log" 2>&1 || { cat "$dir/start.log" "$dir/maillog" >&2; return 1; }
    for port in "$@"; do
        wait_for_port "$port" || { cat "$dir/maillog" >&2; return 1; }
    done
}

stop_postfix() {
    local dir=$1
    [ -f "$dir/etc/main.cf" ] || return 0
    postfix -c "$dir/etc" stop >/dev/null 2>&1
    # master may take a moment to let its children go; wait for its pid file to vanish.
    local i
    for i in $(seq 50); do
        [ -s "$dir/queue/pid/master.pid" ] || return 0
        kill -0 "$(tr -d ' ' <"$dir/queue/pid/master.pid")" 2>/dev/null || return 0
        sleep 0.1
    done
    postfix -c "$dir/etc" abort >/dev/null 2>&1
    return 0
}

start_aiosmtpd() {
    local dir=$1 port=$2
    mkdir -p "$dir/messages"
    /usr/bin/python3 "$MAIL_SERVERS_HOME/aiosmtpd_store.py" "$port" "$dir/messages" ${3:+"$3"} >"$dir/aiosmtpd.log" 2>&1 &
    echo $! >"$dir/aiosmtpd.pid"
    wait_for_port "$port" || { cat "$dir/aiosmtpd.log" >&2; return 1; }
}

# Ends the background server whose process id DIR/NAME.pid holds.
stop_by_pid_file() {
    local pidfile=$1/$2.pid pid
    [ -s "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -f "$pidfile"
    return 0
}

stop_aiosmtpd() { stop_by_pid_file "$1" aiosmtpd; }

start_smtp_sink() {
    local dir=$1 port=$2
    mkdir -p "$dir"
    # -u: the user to run as when started by root; 2000: connection backlog.
    smtp-sink -u nobody -c 127.0.0.1:"$port" 2000 >"$dir/smtp-sink.log" 2>&1 &
    echo $! >"$dir/smtp-sink.pid"
    wait_for_port "$port" || { cat "$dir/smtp-sink.log" >&2; return 1; }
}

stop_smtp_sink() { stop_by_pid_file "$1" smtp-sink; }
