#!/usr/bin/env bash
# Starts or stops the native backend service for the Windows tests, which run under
# Wine and reach it on the loopback address.
#   service_fixture.sh start PROGRAM DIR   writes DIR/service: address, project, key
#   service_fixture.sh stop DIR
set -euo pipefail

project=tovela-wine-test
key=tvk_WineTestKey000000000000000000000000

case $1 in
  start)
    program=$2 dir=$3
    [ -x "$program" ] || { echo "service_fixture: no service program at $program" >&2; exit 1; }
    rm -rf "$dir" && mkdir -p "$dir/data"
    "$program" add-project --data "$dir/data" --id "$project" --api-key "$key" >/dev/null
    # Cheap password hashing keeps the tests fast; the child keeps no pipe of ctest's.
    # Heartbeats come far apart, so that a live query that waits for one is seen to.
    "$program" serve --data "$dir/data" --listen 127.0.0.1:0 --argon2-ops 1 --argon2-mem-kib 64 \
      --heartbeat-ms 600000 </dev/null >"$dir/out" 2>"$dir/log" &
    echo $! >"$dir/pid"
    # A bound that only a hang exceeds, even on a loaded machine.
    for _ in $(seq 1200); do
      grep -q "listening on " "$dir/out" 2>/dev/null && break
      sleep 0.1
    done
    address=$(sed -n 's/.*listening on //p' "$dir/out" | head -n 1)
    [ -n "$address" ] || { echo "service_fixture: the service did not start" >&2; cat "$dir/log" >&2; exit 1; }
    printf '%s\n%s\n%s\n' "$address" "$project" "$key" >"$dir/service"
    ;;
  stop)
    dir=$2
    if [ -f "$dir/pid" ]; then
      pid=$(cat "$dir/pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: service_fixture.sh start PROGRAM DIR | stop DIR" >&2
    exit 2
    ;;
esac
