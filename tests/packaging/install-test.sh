#!/usr/bin/env bash
# Installs the packages in dist/ on this machine (as root, with apt-get, from a folder away from
# the checkout so that nothing of the build tree is found), tries the installed programs, checks
# the packages with lintian and removes them again.
#   tests/packaging/install-test.sh [DIST_FOLDER]
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
dist="$(cd "${1:-$repo/dist}" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-test: needs root (it installs the packages); skipped"
  exit 0
fi
shopt -s nullglob
debs=("$dist"/pagora_*.deb "$dist"/pagora-relay_*.deb)
[ ${#debs[@]} -eq 2 ] || { echo "install-test: expected the two packages in $dist, found ${#debs[@]}" >&2; exit 1; }

work="$(mktemp -d /tmp/pagora-install-test.XXXXXX)"
relay_pid=""
cleanup() {
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq pagora pagora-relay >/dev/null 2>&1 || true
  rm -rf /var/lib/pagora-relay
  if getent passwd pagora-relay >/dev/null; then userdel pagora-relay 2>/dev/null || true; fi
  if getent group pagora-relay >/dev/null; then groupdel pagora-relay 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-test: FAILED: $*" >&2; exit 1; }

cp "${debs[@]}" "$work/"
cd "$work"
# Only the installed programs: no build tree on the path, no data folder override.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
unset PAGORA_DATA_DIR PAGORA_HOME PAGORA_RELAY_HOME QT_QPA_PLATFORM
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./pagora_*.deb ./pagora-relay_*.deb \
  >apt.log 2>&1 || { cat apt.log >&2; fail "apt-get install"; }

# The workstation.
version="$(/usr/bin/pagora --version)"
package_version="$(dpkg-query -W -f='${Version}' pagora)"
[ "$version" = "pagora $package_version" ] || fail "pagora --version says '$version', the package is $package_version"
for f in UserGuide.PDF UserGuideSa.PDF Samples/def_sep.tif Samples/sample-batch.tif; do
  [ -s "/usr/share/pagora/$f" ] || fail "/usr/share/pagora/$f is missing"
done
[ -x /usr/libexec/pagora/pagora-barcode-reader ] || fail "the barcode reader is not installed"
man -w pagora-batch >/dev/null || fail "man -w pagora-batch"
man -w pagora-relay >/dev/null || fail "man -w pagora-relay"

# pagora-batch on the sample batch, in a fresh home of a user of its own (as root, but in a fresh home).
export HOME="$work/user" XDG_DATA_HOME="$work/user/data" XDG_CONFIG_HOME="$work/user/config"
mkdir -p "$HOME"
cp /usr/share/pagora/Samples/sample-batch.tif batch.tif
mkdir -p "$work/out"
pagora-batch profile batch.tif --separators --output "$work/out" >profile.log 2>&1 || { cat profile.log >&2; fail "pagora-batch profile"; }
stored=$(find "$work/out" -name '*.tif' | wc -l)
[ "$stored" -eq 2 ] || { cat profile.log >&2; fail "pagora-batch profile stored $stored documents, not 2"; }

# The relay: the site made as its own user, then the service's own command line.
getent passwd pagora-relay >/dev/null || fail "the package made no pagora-relay user"
[ "$(stat -c %U /var/lib/pagora-relay)" = pagora-relay ] || fail "/var/lib/pagora-relay is not the relay user's"
[ -f /var/lib/pagora-relay/relay.ini ] || fail "no relay.ini in the relay's home"
dpkg-query --control-show pagora-relay conffiles | grep -q '^/etc/pagora-relay/relay.ini' ||
  fail "relay.ini is not a conffile"
unit="$(dpkg -L pagora-relay | grep "/pagora-relay.service$")"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
service_user="$(sed -n 's/^User=//p' "$unit")"
runuser -u "$service_user" -- /usr/bin/pagora-relay --home /var/lib/pagora-relay init --library MAIN >init.log 2>&1 ||
  { cat init.log >&2; fail "pagora-relay init"; }
# A port of its own so that a relay already running here is no obstacle.
runuser -u "$service_user" -- $exec_start --port 0 >serve.log 2>&1 &
relay_pid=$!
port=""
for _ in $(seq 100); do
  port="$(grep -ohE 'on 127\.0\.0\.1:[0-9]+' serve.log /var/lib/pagora-relay/relay.log 2>/dev/null | head -1 | cut -d: -f2 || true)"
  [ -n "$port" ] && break
  kill -0 "$relay_pid" 2>/dev/null || { cat serve.log >&2; fail "the relay service ended at once"; }
  sleep 0.1
done
[ -n "$port" ] || { cat serve.log >&2; fail "the relay did not say where it listens"; }
# Through the network, as a workstation would, and through the administrator's socket.
/usr/bin/pagora-relay query --server "127.0.0.1:$port" --library MAIN "SELECT USER_ID FROM DOCSADM.PEOPLE" \
  >query.log 2>&1 || { cat query.log serve.log >&2; fail "query through the relay's port"; }
runuser -u "$service_user" -- /usr/bin/pagora-relay --home /var/lib/pagora-relay query --library MAIN \
  "SELECT COUNT(*) FROM DOCSADM.GROUPS" >query.log 2>&1 || { cat query.log serve.log >&2; fail "query through the relay's socket"; }
kill "$relay_pid"
wait "$relay_pid" 2>/dev/null || true
relay_pid=""

# lintian: no errors (warnings are listed).
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit ./pagora_*.deb ./pagora-relay_*.deb >lintian.log 2>&1 || true
  grep -E '^W: ' lintian.log || true
  if grep -E '^E: ' lintian.log; then fail "lintian reports errors"; fi
else
  echo "install-test: lintian is not installed; not checked"
fi
echo "install-test: OK ($version)"
