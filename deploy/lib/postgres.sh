# shellcheck shell=bash
# Throw-away PostgreSQL clusters for tests and benchmarks: Debian's binaries,
# initdb into a folder, a free loopback port, a random password. Sourced by
# deploy/cluster and the service's PostgreSQL test run.
#   pg_up DIR    starts DIR/pg (made on first use); prints nothing, leaves the
#                address (with its password) in DIR/pg/database-url (0600)
#   pg_down DIR  stops it
# PostgreSQL refuses to run as root; as root the cluster runs as the system
# user cobaltnest-pg, made when missing.

PG_USER_NAME=cobaltnest-pg

pg_bindir() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  echo "no PostgreSQL server binaries under /usr/lib/postgresql (install the postgresql package)" >&2
  return 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs a command as the user that owns the cluster.
pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$PG_USER_NAME" -- "$@"
  else
    "$@"
  fi
}

pg_up() {
  local dir="$1" bin pgdir port password
  bin="$(pg_bindir)" || return 1
  pgdir="$dir/pg"
  mkdir -p "$pgdir"
  if [ "$(id -u)" -eq 0 ]; then
    if ! id "$PG_USER_NAME" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$PG_USER_NAME"
    fi
    # The database's user must reach its folder; nothing else is opened up.
    local p="$pgdir"
    while [ "$p" != "/" ]; do
      chmod o+x "$p" 2>/dev/null || true
      p="$(dirname "$p")"
    done
    chown "$PG_USER_NAME" "$pgdir"
  fi
  if [ ! -f "$pgdir/data/PG_VERSION" ]; then
    password="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    local pwfile="$pgdir/.pw"
    (umask 077 && printf '%s\n' "$password" >"$pwfile")
    [ "$(id -u)" -eq 0 ] && chown "$PG_USER_NAME" "$pwfile"
    pg_as_owner "$bin/initdb" -D "$pgdir/data" -U cobaltnest --pwfile="$pwfile" --auth=scram-sha-256 \
      --encoding=UTF8 --locale=C.UTF-8 >"$pgdir/initdb.log" 2>&1 || {
      cat "$pgdir/initdb.log" >&2
      rm -f "$pwfile"
      return 1
    }
    rm -f "$pwfile"
    (umask 077 && printf '%s\n' "$password" >"$pgdir/password")
  fi
  password="$(cat "$pgdir/password")"
  port="$(free_port)"
  pg_as_owner mkdir -p "$pgdir/run"
  local opts="-p $port -k $pgdir/run -c listen_addresses=127.0.0.1 -c max_connections=300"
  # Test clusters may trade durability across a machine crash for speed.
  if [ "${CBN_PG_FAST:-}" = 1 ]; then opts="$opts -c fsync=off -c synchronous_commit=off -c full_page_writes=off"; fi
  pg_as_owner "$bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -o "$opts" -w -t 120 start >/dev/null || {
    tail -20 "$pgdir/server.log" >&2
    return 1
  }
  (umask 077 && printf 'postgresql://cobaltnest:%s@127.0.0.1:%s/postgres\n' "$password" "$port" >"$pgdir/database-url")
}

pg_down() {
  local dir="$1" bin
  bin="$(pg_bindir)" || return 1
  [ -f "$dir/pg/data/postmaster.pid" ] || return 0
  pg_as_owner "$bin/pg_ctl" -D "$dir/pg/data" -m fast -w -t 60 stop >/dev/null || true
}
