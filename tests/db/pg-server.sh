#!/usr/bin/env bash
# A private PostgreSQL server for the tests and benchmarks.
#   pg-server.sh start STATE_DIR   initdb + start on a private socket folder (no TCP port);
#                                  writes STATE_DIR/env, or STATE_DIR/skip with the reason
#                                  when PostgreSQL cannot run here (exit 0 either way, so
#                                  the tests that need it skip instead of failing; in CI,
#                                  CI=true, that is exit 1 and the tests fail).
#   pg-server.sh stop STATE_DIR    stops it and removes its files.
# initdb refuses to run as root: as root the server runs as the postgres user.
set -u
cmd="${1:-}"
state="${2:-}"
[ -n "$cmd" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

stop_server() {
  [ -f "$state/env" ] || return 0
  # shellcheck disable=SC1091
  . "$state/env"
  if [ -n "${PAGORA_PG_DIR:-}" ] && [ -d "$PAGORA_PG_DIR/data" ]; then
    $PAGORA_PG_RUN "$PAGORA_PG_BIN/pg_ctl" -D "$PAGORA_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$PAGORA_PG_DIR"
  fi
  rm -f "$state/env"
}

skip() {
  echo "$1" >"$state/skip"
  if [ "${CI:-}" = "true" ]; then
    echo "PostgreSQL cannot run, and in CI its tests must: $1" >&2
    exit 1
  fi
  echo "PostgreSQL tests will be skipped: $1"
  exit 0
}

case "$cmd" in
  stop)
    stop_server
    rm -f "$state/skip"
    exit 0
    ;;
  start)
    mkdir -p "$state"
    stop_server
    rm -f "$state/skip"
    bin=""
    for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
      if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bin="$d"; break; fi
    done
    [ -n "$bin" ] || skip "PostgreSQL is not installed (Debian package postgresql)"
    run=""
    if [ "$(id -u)" -eq 0 ]; then
      id postgres >/dev/null 2>&1 || skip "running as root and there is no postgres user to run the server"
      run="runuser -u postgres --"
    fi
    dir="$(mktemp -d /tmp/pagora-pg.XXXXXX)" || skip "cannot make a folder in /tmp"
    chmod 755 "$dir"
    [ -z "$run" ] || chown postgres: "$dir"
    port=$(( 20000 + RANDOM % 30000 ))
    if ! $run "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1; then
      reason="initdb failed: $(tail -1 "$dir/initdb.log")"
      rm -rf "$dir"
      skip "$reason"
    fi
    if ! $run "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-p $port -k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null 2>&1; then
      reason="the server did not start: $(tail -1 "$dir/server.log" 2>/dev/null)"
      rm -rf "$dir"
      skip "$reason"
    fi
    {
      echo "PAGORA_PG_DIR='$dir'"
      echo "PAGORA_PG_BIN='$bin'"
      echo "PAGORA_PG_RUN='$run'"
      echo "PAGORA_PG_SOCKET='$dir'"
      echo "PAGORA_PG_PORT='$port'"
      echo "PAGORA_PG_USER='postgres'"
    } >"$state/env"
    echo "PostgreSQL ${bin#/usr/lib/postgresql/} running on socket $dir port $port"
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
