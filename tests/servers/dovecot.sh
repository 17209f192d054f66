#!/usr/bin/env bash
# Runs a throwaway IMAP server on 127.0.0.1 for the integration suites and benchmarks.
#   dovecot.sh --dir DIR --cert CRT --key KEY --user NAME:SECRET [--user ...]
#              [--port N] [--lifetime SECONDS] [--no-uidplus] [--no-rawlog] [--no-sent]
# DIR may already hold Maildir folders under DIR/mail/<user>/Maildir (seeded by the caller).
# Prints "READY <port>" once the implicit-TLS listener accepts connections. After login every
# session writes its raw protocol to DIR/mail/<user>/dovecot.rawlog/*.in and *.out; the server
# log (with authentication attempts) is DIR/dovecot.log. The server stops by itself after the
# lifetime (default 600 s) or on SIGTERM. --no-uidplus hides the UIDPLUS capability after login,
# for clients that must refuse what they cannot do safely without it. --no-rawlog skips the
# per-session protocol log (benchmarks: it costs a process per login). --no-sent leaves out the
# Sent mailbox, for clients that must cope with an account that has none.
set -euo pipefail

dir="" cert="" key="" port="" lifetime=600 capability="" sent="  mailbox Sent {
    auto = create
  }"
rawlog="service imap {
  executable = imap postlogin
}
service postlogin {
  executable = script-login -d rawlog
  unix_listener postlogin {
  }
}"
users=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --user) users+=("$2"); shift 2 ;;
    --port) port=$2; shift 2 ;;
    --lifetime) lifetime=$2; shift 2 ;;
    --no-rawlog) rawlog=""; shift ;;
    --no-sent) sent=""; shift ;;
    --no-uidplus)
      capability="imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT LITERAL+ NAMESPACE CHILDREN MOVE"
      shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n $dir && -n $cert && -n $key && ${#users[@]} -gt 0 ]] || { echo "missing arguments" >&2; exit 2; }
if [[ -z $port ]]; then
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
fi

mkdir -p "$dir/run" "$dir/state" "$dir/mail"
# Dovecot's unprivileged processes read the users file and the mail below this folder.
chmod 755 "$dir"
cp "$cert" "$dir/server.crt"
cp "$key" "$dir/server.key"
: > "$dir/users"
for entry in "${users[@]}"; do
  name=${entry%%:*}
  secret=${entry#*:}
  printf '%s:{PLAIN}%s\n' "$name" "$secret" >> "$dir/users"
  mkdir -p "$dir/mail/$name/Maildir" "$dir/mail/$name/dovecot.rawlog"
done

cat > "$dir/dovecot.conf" <<CONF
base_dir  = $dir/run
state_dir = $dir/state
log_path  = $dir/dovecot.log
protocols = imap
listen    = 127.0.0.1
ssl       = required
ssl_cert  = <$dir/server.crt
ssl_key   = <$dir/server.key
ssl_dh    = </usr/share/dovecot/dh.pem
auth_mechanisms = plain login xoauth2 oauthbearer
auth_verbose = yes
$capability
passdb {
  driver = passwd-file
  args   = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = static
  args   = uid=nobody gid=nogroup home=$dir/mail/%u
}
mail_location = maildir:~/Maildir
namespace inbox {
  inbox = yes
  separator = /
  mailbox Archive {
    auto = create
  }
$sent
  mailbox Drafts {
    auto = create
  }
  mailbox Trash {
    auto = create
  }
  mailbox Junk {
    auto = create
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
}
$rawlog
CONF

chown -R nobody:nogroup "$dir/mail"

/usr/sbin/dovecot -F -c "$dir/dovecot.conf" &
server=$!
stop() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
trap 'stop; exit 0' TERM INT
trap stop EXIT

for _ in $(seq 1 200); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "READY $port"
    break
  fi
  kill -0 "$server" 2>/dev/null || { cat "$dir/dovecot.log" >&2 2>/dev/null; exit 1; }
  sleep 0.05
done

sleep "$lifetime" &
wait $! || true
