# The start every send test through the servers of mail_servers.sh shares. Source
# it with the test's name:
#   . mail_test_run.sh NAME
# It sources mail_servers.sh, makes the test's folder $work
# (/tmp/quillpost-NAME-XXXXXX, searchable by the postfix user) that is removed on
# exit with the servers started in it, defines fail MESSAGE, and writes the test
# page with its pictures and its attachment into $work/source.

. "$(dirname "${BASH_SOURCE[0]}")/mail_servers.sh"

work=$(mktemp -d "/tmp/quillpost-$1-XXXXXX")
chmod 755 "$work"  # Postfix's daemons run as postfix
end_mail_test_run() {
    stop_postfix "$work/postfix"
    stop_aiosmtpd "$work/aiosmtpd"
    rm -rf "$work"
}
trap end_mail_test_run EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

/usr/bin/python3 "$MAIL_SERVERS_HOME/make_fixture.py" "$work/source" || fail "cannot write the fixture"
