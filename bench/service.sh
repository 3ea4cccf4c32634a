#!/usr/bin/env bash
# pellora-service under wrk on 127.0.0.1, beside a throw-away nginx serving
# the same update reply as a static file, with feedback stored in SQLite, in
# a throw-away PostgreSQL cluster; checks that a second service on the same
# SQLite file is refused. Prints one table.
# Usage: bench/service.sh [threads] [seconds] [runs]   (defaults: 2 threads, 10 s, 1 run)
# PELLORA_SERVICE=path runs another build of the service instead.
# Needs: build/pellora-service, wrk, python3, sqlite3, curl; nginx-light and
# PostgreSQL's server programs for their rows (skipped with a word without).
# The programs are pinned with taskset: the service on cores 0-1, wrk on
# 2-3, nginx on 0-1 (it runs alone), PostgreSQL on 4-5.
set -euo pipefail
cd "$(dirname "$0")/.."
threads="${1:-2}"
seconds="${2:-10}"
runs="${3:-1}"
conns=16
svc="${PELLORA_SERVICE:-build/pellora-service}"  # another build to compare with
[ -x "$svc" ] || { echo "build first: cmake --build build --target pellora-service" >&2; exit 1; }
for tool in wrk python3 sqlite3 curl taskset; do
  command -v "$tool" >/dev/null || { echo "service.sh: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
have_nginx=1; command -v nginx >/dev/null || { have_nginx=0; echo "service.sh: nginx is missing (apt-get install nginx-light): its rows are skipped" >&2; }
pg_bin=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/postgres" ] && pg_bin="$d"; done
[ -n "$pg_bin" ] || echo "service.sh: PostgreSQL's server programs are missing (apt-get install postgresql): its rows are skipped" >&2

svc_cpus=0-1; wrk_cpus=2-3; nginx_cpus=0-1; pg_cpus=4-5

# On disk, not in memory: the feedback commits are meant to reach the disk.
work="$(mktemp -d /var/tmp/pellora-bench-XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
rss_mb() { awk '/VmRSS/ {printf "%.1f", $2/1024}' "/proc/$1/status"; }

# Starts a service on a database; sets svc_pid and svc_port. $1: name, $2:
# database, more: further options.
start_service() {
  taskset -c "$svc_cpus" "$svc" --listen 127.0.0.1:0 --offers online/service/offers.example.txt --database "$2" \
    --threads "$threads" "${@:3}" >"$work/$1.log" 2>"$work/$1.err" &
  svc_pid=$!
  pids+=("$svc_pid")
  for _ in $(seq 200); do grep -q '^listening on ' "$work/$1.log" 2>/dev/null && break; sleep 0.05; done
  grep -q '^listening on ' "$work/$1.log" || { echo "service.sh: $1 did not start: $(cat "$work/$1.err")" >&2; exit 1; }
  svc_port="$(head -n1 "$work/$1.log" | sed 's/.*://')"
}

# Idle connections are held through several runs: longer than the default 30 s.
start_service service "$work/feedback.db" --keepalive-timeout 3600
main_pid=$svc_pid; main_port=$svc_port
sleep 0.5
rss_start="$(rss_mb "$main_pid")"

update_body='sProNum=9&sUTime=Monday%2C+14+December+2026+12%3A00%3A00&sUMs1=mac+X&sUMs2=3.0.0+&sUMs3=empty'
feedback_body='User_name=Ann+Example&User_email=ann%40example.org&User_country=Norway&Support_Type=Comment&User_OS=MacOSX&User_QuickTime=Installed&Aut=pl7Q-x2vK9mR4tWz8&App_main=Pellora&App_version=3.0.0+&User_buy_comment=nothing&User_comment=Works+well.'
for name in update feedback; do
  body_var="${name}_body"
  cat >"$work/$name.lua" <<LUA
wrk.method = "POST"
wrk.body = "${!body_var}"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
done

# wrk prints "Requests/sec: N" and a latency distribution; p99 in ms.
rps() { awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$1"; }
p99() {
  awk '$1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
    if (u == "us") v /= 1000; else if (u == "s") v *= 1000; printf "%.2f", v }' "$1"
}
non2xx() { awk '/Non-2xx or 3xx responses:/ {print $NF; f=1} END {if (!f) print 0}' "$1"; }
requests() { awk '/requests in/ {print $1}' "$1"; }
# Runs wrk `runs` times and keeps the run with the median requests per second
# as $3. $1: url, $2: script ("" for GET), $3: output, $4: connections.
run_wrk() {
  local url="$1" script="$2" out="$3" c="${4:-$conns}" i
  local args=(-t "$threads" -c "$c" -d "${seconds}s" --latency)
  [ -n "$script" ] && args+=(-s "$script")
  for ((i = 0; i < runs; i++)); do taskset -c "$wrk_cpus" wrk "${args[@]}" "$url" >"$out.$i"; done
  local median
  median="$(for ((i = 0; i < runs; i++)); do echo "$(rps "$out.$i") $out.$i"; done | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) {print $2}')"
  cp "$median" "$out"
}
# Feedback rows stored and 200 replies logged during a run; $1: log, $2: rows before.
answered() { grep -c 'POST /ver/feedback.php 200 ' "$1" || true; }
per_s() { awk -v r="$1" -v s="$((seconds * runs))" 'BEGIN {printf "%.0f", r/s}'; }
sqlite_rows() { sqlite3 "$1" 'SELECT count(*) FROM feedback'; }

run_wrk "http://127.0.0.1:$main_port/ver/update.php" "$work/update.lua" "$work/wrk-svc.txt"
svc_rps="$(rps "$work/wrk-svc.txt")"

# nginx: the same reply body as a static file, the same number of workers,
# a buffered access log like the service's. POST to a static file is a 405
# in nginx, turned into serving the file; GET serves it with sendfile.
nginx_row="skipped: nginx-light is not installed"; nginx_get_row="$nginx_row"; ratio="-"
if ((have_nginx)); then
  mkdir -p "$work/www/ver" "$work/nginx"
  curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data "$update_body" \
    "http://127.0.0.1:$main_port/ver/update.php" >"$work/www/ver/update.php"
  chmod -R a+rX "$work/www"
  nginx_port="$(free_port)"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes $threads;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $work/nginx/access.log combined buffer=16k flush=200ms;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 100000000;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location = /ver/update.php {
      types { }
      default_type "text/plain; charset=utf-8";
      error_page 405 =200 \$uri;
    }
  }
}
CONF
  taskset -c "$nginx_cpus" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/ver/update.php" && break; sleep 0.05; done
  cmp -s "$work/www/ver/update.php" <(curl -s -X POST --data "$update_body" "http://127.0.0.1:$nginx_port/ver/update.php") \
    || { echo "service.sh: nginx does not serve the reply" >&2; exit 1; }
  run_wrk "http://127.0.0.1:$nginx_port/ver/update.php" "$work/update.lua" "$work/wrk-nginx.txt"
  run_wrk "http://127.0.0.1:$nginx_port/ver/update.php" "" "$work/wrk-nginx-get.txt"
  kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
  nginx_rps="$(rps "$work/wrk-nginx.txt")"
  ratio="$(awk -v a="$svc_rps" -v b="$nginx_rps" 'BEGIN {printf "%.2fx", a/b}')"
  nginx_row="$nginx_rps req/s, p99 $(p99 "$work/wrk-nginx.txt") ms"
  nginx_get_row="$(rps "$work/wrk-nginx-get.txt") req/s, p99 $(p99 "$work/wrk-nginx-get.txt") ms"
fi

# Feedback into SQLite at 16 and at 256 connections.
feedback_sqlite() {  # connections output
  local before after log_before
  before="$(sqlite_rows "$work/feedback.db")"; log_before="$(answered "$work/service.log")"
  run_wrk "http://127.0.0.1:$main_port/ver/feedback.php" "$work/feedback.lua" "$work/$2" "$1"
  sleep 1  # the access log is flushed every 200 ms
  after="$(sqlite_rows "$work/feedback.db")"
  echo "$((after - before)) $(($(answered "$work/service.log") - log_before))"
}
read -r rows16 ok16 < <(feedback_sqlite 16 wrk-feedback.txt)
read -r rows256 ok256 < <(feedback_sqlite 256 wrk-feedback-256.txt)
sleep 1
rss_idle="$(rss_mb "$main_pid")"

# 256 kept-alive connections, each used once and then left idle, held open
# while the update run repeats.
python3 - "$main_port" "$update_body" "$work/holder.ready" <<'PY' &
import socket, sys, time
port, body, ready = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3]
req = (b"POST /ver/update.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
socks = []
for _ in range(256):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(req)
    got = b""
    while b"</beta changes>" not in got:
        got += s.recv(65536)
    socks.append(s)
open(ready, "w").write("ok")
time.sleep(3600)
PY
holder_pid=$!
pids+=("$holder_pid")
for _ in $(seq 200); do [ -f "$work/holder.ready" ] && break; sleep 0.05; done
rss_held="$(rss_mb "$main_pid")"
run_wrk "http://127.0.0.1:$main_port/ver/update.php" "$work/update.lua" "$work/wrk-held.txt"
held_open="$(ss -tn state established "( sport = :$main_port )" | tail -n +2 | wc -l)"
kill "$holder_pid"

# 10,000 connections that send nothing, held for a second and closed.
silent_burst() {  # port
  python3 - "$1" <<'PY'
import resource, socket, sys, time
port = int(sys.argv[1])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 12000), hard))
socks = [socket.create_connection(("127.0.0.1", port)) for _ in range(10000)]
time.sleep(1)
for s in socks:
    s.close()
PY
}
# Resident memory some seconds after the burst, with no traffic to follow.
silent_burst "$main_port"
sleep 5
rss_silent="$(rss_mb "$main_pid")"

# A fresh service on a file of its own: the feedback load at 16 and then
# 256 connections, straight away the burst, and its memory 5 s later, when
# the connections' memory lies in the I/O threads' heaps after the load's.
start_service burst "$work/burst.db"
burst_pid=$svc_pid
for c in 16 256; do
  taskset -c "$wrk_cpus" wrk -t "$threads" -c "$c" -d "${seconds}s" -s "$work/feedback.lua" \
    "http://127.0.0.1:$svc_port/ver/feedback.php" >"$work/wrk-burst-$c.txt"
done
rss_loaded="$(rss_mb "$burst_pid")"
silent_burst "$svc_port"
sleep 5
rss_load_burst="$(rss_mb "$burst_pid")"
kill "$burst_pid"; wait "$burst_pid" 2>/dev/null || true

# A second service on the same SQLite file is refused at start: it could
# empty the shared -wal into a file already replaced under the first.
second_row="started, should be refused"
if ! timeout 5 "$svc" --listen 127.0.0.1:0 --offers online/service/offers.example.txt \
    --database "$work/feedback.db" >"$work/second.log" 2>"$work/second.err"; then
  grep -q 'in use by another service' "$work/second.err" && second_row="refused at start"
fi

# PostgreSQL: a throw-away cluster on a unix socket, default durability
# (fsync and synchronous_commit on), run as "postgres" when we are root.
pg_row16="skipped: PostgreSQL is not installed"; pg_row256="$pg_row16"; pg_check="-"
if [ -n "$pg_bin" ]; then
  pg_dir="$work/pg"; mkdir -p "$pg_dir"
  as_pg=()
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$pg_dir"; as_pg=(setpriv --reuid=postgres --regid=postgres --init-groups --); fi
  "${as_pg[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust -E UTF8 --locale=C >"$work/initdb.log" 2>&1
  taskset -c "$pg_cpus" "${as_pg[@]}" "$pg_bin/postgres" -D "$pg_dir/data" -k "$pg_dir" -p 5432 \
    -c listen_addresses= -c max_connections=20 >"$work/pg-server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do "$pg_bin/pg_isready" -q -h "$pg_dir" -p 5432 && break; sleep 0.1; done
  psql_pg() { psql -h "$pg_dir" -p 5432 -U postgres -d "$1" -qAtc "$2"; }
  psql_pg postgres 'CREATE DATABASE pellora'
  pg_url="postgresql:///pellora?host=$pg_dir&port=5432&user=postgres"
  start_service pg "$pg_url"; pg_port=$svc_port
  feedback_pg() {  # connections output
    local before log_before
    before="$(psql_pg pellora 'SELECT count(*) FROM feedback')"; log_before="$(answered "$work/pg.log")"
    run_wrk "http://127.0.0.1:$pg_port/ver/feedback.php" "$work/feedback.lua" "$work/$2" "$1"
    sleep 1
    echo "$(($(psql_pg pellora 'SELECT count(*) FROM feedback') - before)) $(($(answered "$work/pg.log") - log_before))"
  }
  read -r pg_rows16 pg_ok16 < <(feedback_pg 16 wrk-pg.txt)
  read -r pg_rows256 pg_ok256 < <(feedback_pg 256 wrk-pg-256.txt)
  pg_row16="$(per_s "$pg_rows16") rows/s, p99 $(p99 "$work/wrk-pg.txt") ms, non-2xx $(non2xx "$work/wrk-pg.txt")"
  pg_row256="$(per_s "$pg_rows256") rows/s, p99 $(p99 "$work/wrk-pg-256.txt") ms, non-2xx $(non2xx "$work/wrk-pg-256.txt")"
  pg_check="$pg_rows16 / $pg_ok16, $pg_rows256 / $pg_ok256"
fi

printf '\npellora-service on 127.0.0.1: wrk %d connections (unless said), %d s, %d run(s) (median shown),\n' \
  "$conns" "$seconds" "$runs"
printf '%d worker threads for the service, nginx and wrk; service on cores %s, wrk %s, nginx %s, PostgreSQL %s\n\n' \
  "$threads" "$svc_cpus" "$wrk_cpus" "$nginx_cpus" "$pg_cpus"
printf '| %-50s | %-44s | %-22s |\n' "measure" "result" "goal"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..52})" "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..24})"
printf '| %-50s | %-44s | %-22s |\n' \
  "update.php POST, pellora-service" "$svc_rps req/s, p99 $(p99 "$work/wrk-svc.txt") ms, non-2xx $(non2xx "$work/wrk-svc.txt")" "p99 < 2 ms" \
  "same reply, nginx static file, POST" "$nginx_row" "" \
  "same reply, nginx static file, GET (sendfile)" "$nginx_get_row" "" \
  "service / nginx (POST)" "$ratio" ">= 0.8x" \
  "feedback.php, SQLite WAL, synchronous=FULL" "$(per_s "$rows16") rows/s, p99 $(p99 "$work/wrk-feedback.txt") ms" ">= 2,000 rows/s" \
  "  the same at 256 connections" "$(per_s "$rows256") rows/s, p99 $(p99 "$work/wrk-feedback-256.txt") ms" "" \
  "  non-2xx at 16, at 256" "$(non2xx "$work/wrk-feedback.txt"), $(non2xx "$work/wrk-feedback-256.txt")" "0" \
  "  rows stored / 200s sent, at 16 and 256" "$rows16 / $ok16, $rows256 / $ok256" "rows == 200s sent" \
  "feedback.php, PostgreSQL, 16 connections" "$pg_row16" "" \
  "  the same at 256 connections" "$pg_row256" ">= 20,000 rows/s" \
  "  rows stored / 200s sent, at 16 and 256" "$pg_check" "rows == 200s sent" \
  "a second service on the same SQLite file" "$second_row" "refused at start" \
  "resident memory: started, idle after load" "$rss_start MB, $rss_idle MB" "<= 20 MB" \
  "  5 s after 10,000 silent connections closed" "$rss_silent MB" "<= 20 MB" \
  "feedback load at 256 connections, then the burst" "$rss_loaded MB after the load, $rss_load_burst MB 5 s after" "<= 20 MB" \
  "update.php with 256 idle keep-alive conns" "p99 $(p99 "$work/wrk-held.txt") ms, $(rps "$work/wrk-held.txt") req/s" "p99 < 5 ms" \
  "  idle connections still open, memory" "$held_open, $rss_held MB" "256"
echo
echo "(wrk counts only replies it read before it stopped; a post whose reply was"
echo " still on its way at the end is stored and answered but not counted by wrk.)"
