#!/usr/bin/env bash
# Installs the Debian packages Vireo needs. Idempotent: updates the package lists once and
# installs only what is missing; prints nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-httpserver-dev qt6-websockets-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  # libvlc-bin makes libVLC's plugin cache; without it every libvlc_new loads all the plugins.
  libvlc-dev libvlc-bin vlc-plugin-base vlc-plugin-video-output
  # The X11 window libVLC draws into, shaped around the widgets over it.
  libxcb1-dev libxcb-shape0-dev
  # SRT live addresses: libVLC's SRT access module.
  vlc-plugin-access-extra
  # The RTSP client (Debian's libVLC has none): libavformat's session, remuxed for libVLC.
  libavformat-dev libavcodec-dev libavutil-dev
  libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # The stand-in's RTSP streams: h265parse, and the decoders that GstDiscoverer probes media with.
  gstreamer1.0-plugins-bad
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libelf-dev libdw-dev librsvg2-bin
  # sd_notify for the service manager's readiness and watchdog.
  libsystemd-dev
  # Checks of the installed systemd unit and autostart entry.
  systemd desktop-file-utils
  ffmpeg xvfb xauth xdotool trayer fonts-noto-cjk
  # Screens that change (Xvnc resizes and splits into monitors through RandR, x11-xserver-utils
  # has xrandr) and a Wayland desktop (weston with XWayland).
  tigervnc-standalone-server x11-xserver-utils weston xwayland
  # A desktop with Wayland only: Qt's Wayland platform.
  qt6-wayland
  # The live source tests' network namespace: loopback up, multicast routed onto it.
  iproute2
  # Plots of scripts/soak.sh.
  gnuplot-nox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
