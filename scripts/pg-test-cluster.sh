#!/usr/bin/env bash
# A private, throwaway PostgreSQL cluster for the tests of the record store:
#   pg-test-cluster.sh start DIR   creates a cluster in DIR, listening only on a Unix
#                                  socket in DIR, with a database "vextan"
#   pg-test-cluster.sh stop DIR    stops it and removes DIR
# PostgreSQL refuses to run as root; run as root, the cluster belongs to the
# unprivileged user "nobody".
set -euo pipefail
action=${1:?start or stop}
dir=${2:?the cluster folder}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ]; then
  echo "pg-test-cluster: PostgreSQL is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    HOME="$dir" setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  else
    "$@"
  fi
}

case "$action" in
  start)
    if [ -f "$dir/data/postmaster.pid" ]; then
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
    cd "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -A trust -U vextan -E UTF8 --no-sync >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=60" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bindir/createdb" -h "$dir" -U vextan vextan
    echo "PostgreSQL test cluster in $dir"
    ;;
  stop)
    if [ -d "$dir/data" ]; then
      cd /
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: pg-test-cluster.sh start|stop DIR" >&2
    exit 2
    ;;
esac
