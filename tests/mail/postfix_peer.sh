#!/usr/bin/env bash
# A Postfix with Cyrus SASL (sasldb) on 127.0.0.1 for the mail client's tests.
#   postfix_peer.sh start DIR CERTDIR LOGIN PLAIN CRAM DIGEST IMPLICIT
#   postfix_peer.sh stop DIR
# DIR must be empty, mode 755 with 755 parents (root only). Each port offers
# one AUTH mechanism (STARTTLS on all); IMPLICIT speaks TLS from the first
# byte and offers CRAM-MD5. Mail lands in DIR/mail/inbox/new/.
set -euo pipefail
USER=kivuser
PASSWORD=kiv-Secret-7

cmd=$1 D=$2
if [ "$cmd" = stop ]; then
  postfix -c "$D/conf" stop >/dev/null 2>&1 || true
  exit 0
fi
certs=$3 p_login=$4 p_plain=$5 p_cram=$6 p_digest=$7 p_implicit=$8

mkdir -p "$D/conf/sasl" "$D/queue" "$D/data" "$D/mail" "$D/tls"
chmod 755 "$D" "$D/conf" "$D/conf/sasl" "$D/tls"
chown postfix "$D/data"
chown nobody:nogroup "$D/mail"
cp "$certs/server.crt" "$certs/server.key" "$D/tls/"
chmod 600 "$D/tls/server.key"

cat > "$D/conf/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $D/queue
data_directory = $D/data
maillog_file = $D/maillog
maillog_file_prefixes = $D
myhostname = localhost
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
alias_maps =
virtual_mailbox_domains = static:all
virtual_mailbox_base = $D/mail
virtual_mailbox_maps = static:inbox/
virtual_uid_maps = static:65534
virtual_gid_maps = static:65534
smtpd_tls_cert_file = $D/tls/server.crt
smtpd_tls_key_file = $D/tls/server.key
smtpd_tls_security_level = may
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
cyrus_sasl_config_path = $D/conf/sasl
smtpd_sasl_local_domain = localhost
EOF

row() {  # port, SASL application (its .conf names the mechanism), extra options
  echo "127.0.0.1:$1 inet n - n - - smtpd -o smtpd_sasl_path=$2 ${3:-}"
}
{
  row "$p_login" login
  row "$p_plain" plain
  row "$p_cram" cram
  row "$p_digest" digest
  row "$p_implicit" cram "-o smtpd_tls_wrappermode=yes"
  cat <<'EOF'
pickup    unix  n - n 60 1 pickup
cleanup   unix  n - n -  0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n -  - trivial-rewrite
bounce    unix  - - n -  0 bounce
defer     unix  - - n -  0 bounce
trace     unix  - - n -  0 bounce
verify    unix  - - n -  1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n -  - proxymap
showq     unix  n - n -  - showq
error     unix  - - n -  - error
retry     unix  - - n -  - error
discard   unix  - - n -  - discard
smtp      unix  - - n -  - smtp
relay     unix  - - n -  - smtp
virtual   unix  - n n -  - virtual
anvil     unix  - - n -  1 anvil
scache    unix  - - n -  1 scache
postlog   unix-dgram n - n - 1 postlogd
EOF
} > "$D/conf/master.cf"

for app in login:LOGIN plain:PLAIN cram:CRAM-MD5 digest:DIGEST-MD5; do
  printf 'pwcheck_method: auxprop\nauxprop_plugin: sasldb\nmech_list: %s\nsasldb_path: %s\n' \
    "${app#*:}" "$D/sasldb2" > "$D/conf/sasl/${app%%:*}.conf"
done
echo -n "$PASSWORD" | saslpasswd2 -p -c -f "$D/sasldb2" -u localhost "$USER"
chown root:postfix "$D/sasldb2"
chmod 640 "$D/sasldb2"

if ! postfix -c "$D/conf" start >/dev/null 2>&1; then
  echo "postfix did not start; its log:" >&2
  cat "$D/maillog" >&2 2>/dev/null || true
  exit 1
fi
