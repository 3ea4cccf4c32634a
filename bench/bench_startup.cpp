// Starts a program and times it, from the fork to the first drawing the X
// server shows in one of its windows; then, after a second of rest, reads its
// resident memory and ends it. The program is only watched from outside, so
// any two programs are timed the same way.
//
//   bench_startup [--settle MS] PROGRAM [ARGS...]
//
// Prints "first_draw_ms T rss_kb K window WxH" on one line. Every window made
// on the root (there is no window manager under Xvfb) gets a damage monitor
// at once, before the program can map it; the first damage report of any of
// them stops the clock. Qt maps its windows with no background, so mapping
// itself draws nothing: the first report is the program's own first picture.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The next event, or null when none came before the deadline.
xcb_generic_event_t* NextEvent(xcb_connection_t* c, double deadline) {
  for (;;) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return e;
    const double left = deadline - NowMs();
    if (left <= 0 || xcb_connection_has_error(c)) return nullptr;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&p, 1, int(left) + 1);
  }
}

void End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  int settleMs = 1000;
  if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
    settleMs = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--settle MS] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!ext || !ext->present) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 2;
  }
  free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  // The selection is in place before the program exists.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  const double t0 = NowMs();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    close(xcb_get_file_descriptor(c));
    execvp(argv[first], argv + first);
    _exit(127);
  }

  std::set<xcb_window_t> watched;
  auto watch = [&](xcb_window_t w) {
    if (!watched.insert(w).second) return;
    xcb_damage_create(c, xcb_generate_id(c), w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(c);
  };
  double drawnMs = -1;
  int width = 0, height = 0;
  const double deadline = NowMs() + 60000;
  bool gone = false;
  while (drawnMs < 0 && !gone && NowMs() < deadline) {
    xcb_generic_event_t* e = NextEvent(c, NowMs() + 100);
    if (!e) {
      gone = waitpid(pid, nullptr, WNOHANG) == pid;
      continue;
    }
    const uint8_t type = e->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      watch(reinterpret_cast<xcb_create_notify_event_t*>(e)->window);
    } else if (type == XCB_MAP_NOTIFY) {
      // In case a window was drawn before its creation was seen.
      watch(reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
    } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
      drawnMs = NowMs() - t0;
      auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
      width = d->geometry.width;
      height = d->geometry.height;
    }
    free(e);
  }
  if (drawnMs < 0) {
    std::fprintf(stderr, "%s %s\n", argv[first], gone ? "ended before it drew" : "drew nothing within a minute");
    if (!gone) End(pid);
    return 1;
  }
  usleep(useconds_t(settleMs) * 1000);
  const long rss = ResidentKb(pid);
  End(pid);
  xcb_disconnect(c);
  std::printf("first_draw_ms %.1f rss_kb %ld window %dx%d\n", drawnMs, rss, width, height);
  std::fflush(stdout);
  return 0;
}
