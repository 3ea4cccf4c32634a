#!/usr/bin/env bash
# pellora-service under wrk on 127.0.0.1, beside a throw-away nginx serving
# the same update reply as a static file. Prints one table.
# Usage: bench/service.sh [threads] [seconds]   (defaults: 2 threads, 10 s)
# Needs: build/pellora-service, wrk, nginx (nginx-light), python3, sqlite3.
set -euo pipefail
cd "$(dirname "$0")/.."
threads="${1:-2}"
seconds="${2:-10}"
conns=16
svc=build/pellora-service
[ -x "$svc" ] || { echo "build first: cmake --build build --target pellora-service" >&2; exit 1; }
for tool in wrk nginx python3 sqlite3 curl; do
  command -v "$tool" >/dev/null || { echo "service.sh: $tool is missing" >&2; exit 1; }
done

# On disk, not in memory: the feedback commits are meant to reach the disk.
work="$(mktemp -d /var/tmp/pellora-bench-XXXXXX)"
chmod 755 "$work"
svc_pid=""; nginx_pid=""; holder_pid=""
cleanup() {
  for p in $holder_pid $nginx_pid $svc_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
rss_mb() { awk '/VmRSS/ {printf "%.1f", $2/1024}' "/proc/$1/status"; }

# The service, with its access log in a file.
"$svc" --listen 127.0.0.1:0 --offers online/service/offers.example.txt --database "$work/feedback.db" \
  --threads "$threads" >"$work/service.log" 2>"$work/service.err" &
svc_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/service.log" 2>/dev/null && break; sleep 0.05; done
svc_port="$(head -n1 "$work/service.log" | sed 's/.*://')"
sleep 0.5
rss_start="$(rss_mb "$svc_pid")"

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

# nginx: the same reply body as a static file, the same number of workers,
# a buffered access log like the service's. POST to a static file is a 405
# in nginx, turned into serving the file.
mkdir -p "$work/www/ver" "$work/nginx"
curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data "$update_body" \
  "http://127.0.0.1:$svc_port/ver/update.php" >"$work/www/ver/update.php"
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
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/ver/update.php" && break; sleep 0.05; done
cmp -s "$work/www/ver/update.php" <(curl -s -X POST --data "$update_body" "http://127.0.0.1:$nginx_port/ver/update.php") \
  || { echo "service.sh: nginx does not serve the reply" >&2; exit 1; }

# wrk prints "Requests/sec: N" and a latency distribution; p99 in ms.
run_wrk() {  # url script output
  wrk -t "$threads" -c "$conns" -d "${seconds}s" --latency -s "$2" "$1" >"$3"
}
rps() { awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$1"; }
p99() {
  awk '$1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
    if (u == "us") v /= 1000; else if (u == "s") v *= 1000; printf "%.2f", v }' "$1"
}
non2xx() { awk '/Non-2xx or 3xx responses:/ {print $NF; f=1} END {if (!f) print 0}' "$1"; }
requests() { awk '/requests in/ {print $1}' "$1"; }

run_wrk "http://127.0.0.1:$svc_port/ver/update.php" "$work/update.lua" "$work/wrk-svc.txt"
run_wrk "http://127.0.0.1:$nginx_port/ver/update.php" "$work/update.lua" "$work/wrk-nginx.txt"
svc_rps="$(rps "$work/wrk-svc.txt")"; nginx_rps="$(rps "$work/wrk-nginx.txt")"
ratio="$(awk -v a="$svc_rps" -v b="$nginx_rps" 'BEGIN {printf "%.2f", a/b}')"

rows_before="$(sqlite3 "$work/feedback.db" 'SELECT count(*) FROM feedback')"
run_wrk "http://127.0.0.1:$svc_port/ver/feedback.php" "$work/feedback.lua" "$work/wrk-feedback.txt"
sleep 1  # the access log is flushed every 200 ms
rows="$(( $(sqlite3 "$work/feedback.db" 'SELECT count(*) FROM feedback') - rows_before ))"
answered="$(grep -c 'POST /ver/feedback.php 200 ' "$work/service.log" || true)"
rows_per_s="$(awk -v r="$rows" -v s="$seconds" 'BEGIN {printf "%.0f", r/s}')"
sleep 1
rss_idle="$(rss_mb "$svc_pid")"

# 256 kept-alive connections, each used once and then left idle, held open
# while the update run repeats.
python3 - "$svc_port" "$update_body" "$work/holder.ready" <<'PY' &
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
for _ in $(seq 200); do [ -f "$work/holder.ready" ] && break; sleep 0.05; done
rss_held="$(rss_mb "$svc_pid")"
run_wrk "http://127.0.0.1:$svc_port/ver/update.php" "$work/update.lua" "$work/wrk-held.txt"
held_open="$(ss -tn state established "( sport = :$svc_port )" | tail -n +2 | wc -l)"

printf '\npellora-service on 127.0.0.1: wrk %d connections, %d s, %d worker threads for the service, nginx and wrk\n\n' \
  "$conns" "$seconds" "$threads"
printf '| %-44s | %-40s | %-22s |\n' "measure" "result" "goal"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..24})"
printf '| %-44s | %-40s | %-22s |\n' \
  "update.php, pellora-service" "$svc_rps req/s, p99 $(p99 "$work/wrk-svc.txt") ms, non-2xx $(non2xx "$work/wrk-svc.txt")" "p99 < 2 ms" \
  "same reply, nginx static file" "$nginx_rps req/s, p99 $(p99 "$work/wrk-nginx.txt") ms" "" \
  "service / nginx" "${ratio}x" ">= 0.8x" \
  "feedback.php, SQLite WAL, synchronous=FULL" "$rows_per_s rows/s, p99 $(p99 "$work/wrk-feedback.txt") ms" ">= 2,000 rows/s" \
  "feedback non-2xx" "$(non2xx "$work/wrk-feedback.txt")" "0" \
  "rows stored / 200s sent / wrk completed" "$rows / $answered / $(requests "$work/wrk-feedback.txt")" "rows == 200s sent" \
  "resident memory: started, idle after load" "$rss_start MB, $rss_idle MB" "<= 20 MB" \
  "update.php with 256 idle keep-alive conns" "p99 $(p99 "$work/wrk-held.txt") ms, $(rps "$work/wrk-held.txt") req/s" "p99 < 5 ms" \
  "  idle connections still open, memory" "$held_open, $rss_held MB" "256"
echo
echo "(wrk counts only replies it read before it stopped; a post whose reply was"
echo " still on its way at the end is stored and answered but not counted by wrk.)"
