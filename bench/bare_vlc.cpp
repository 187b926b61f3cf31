// libVLC bare, with its own X11 software output in a window it makes itself: the reference the
// video view's cost is held against (bench/video/measure-video.py). It stands for
// `cvlc --aout=adummy --vout=xcb_x11 --fullscreen FILE`, which is not installed here and
// refuses to run as root anyway.
//   vireo-bare-vlc FILE [--seconds N]
// Plays FILE over and over (or for N seconds) and ends cleanly on SIGTERM or SIGINT.

#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

int Usage() {
  std::fprintf(stderr, "usage: vireo-bare-vlc FILE [--seconds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  double seconds = 0;  // 0: until a signal
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || seconds <= 0) return Usage();
    } else if (argv[i][0] != '-' && !file) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (!file) return Usage();

  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const char* const arguments[] = {"--ignore-config", "--no-one-instance", "--intf=dummy", "--quiet",
                                   "--aout=adummy",   "--vout=xcb_x11",    "--fullscreen"};
  libvlc_instance_t* instance = libvlc_new(static_cast<int>(std::size(arguments)), arguments);
  if (!instance) {
    std::fprintf(stderr, "vireo-bare-vlc: libvlc_new failed\n");
    return 1;
  }
  libvlc_media_t* media = libvlc_media_new_path(instance, file);
  if (!media) {
    std::fprintf(stderr, "vireo-bare-vlc: cannot open %s\n", file);
    libvlc_release(instance);
    return 1;
  }
  libvlc_media_add_option(media, ":input-repeat=65535");
  libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
  libvlc_media_release(media);
  // Without a window handle libVLC's xcb window provider makes its own top-level window.
  libvlc_set_fullscreen(player, 1);
  libvlc_media_player_play(player);

  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (!gStop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
      break;
    if (libvlc_media_player_get_state(player) == libvlc_Error) {
      std::fprintf(stderr, "vireo-bare-vlc: playback failed\n");
      status = 1;
      break;
    }
  }
  libvlc_media_player_stop(player);
  libvlc_media_player_release(player);
  libvlc_release(instance);
  return status;
}
