#!/bin/bash
# Runs a command beside a throw-away PostgreSQL cluster of its own: a
# temporary folder, a port the system has free, the PG* environment set for
# it (room for 250 connections: a worker each for a hundred readers), and
# TARVIKD_PG_CTL / TARVIKD_PG_DATA to stop and start it. As root the
# cluster runs as the postgres user (initdb refuses root).
#   with_postgresql.sh COMMAND...
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "with_postgresql.sh: no PostgreSQL server (Debian: postgresql)" >&2; exit 1; }
dir=$(mktemp -d /tmp/tarvikd-pg.XXXXXX)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as=()
if [ "$(id -u)" = 0 ]; then
  chown postgres: "$dir"
  as=(runuser -u postgres --)
fi
stop() {
  "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
"${as[@]}" "$bindir/initdb" -D "$dir/data" -A trust -U postgres >/dev/null
printf "port = %d\nmax_connections = 250\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '%s'\n" \
  "$port" "$dir" >> "$dir/data/postgresql.conf"
"${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/log" -w start >/dev/null

export PGHOST=127.0.0.1 PGPORT=$port PGUSER=postgres PGDATABASE=postgres
export TARVIKD_PG_CTL="$bindir/pg_ctl" TARVIKD_PG_DATA="$dir/data" TARVIKD_PG_LOG="$dir/log"
"$@"
