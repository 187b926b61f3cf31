#!/usr/bin/python3
"""Live RTSP playback of the frame preview, measured from the screen.

Measures, for build/bin/vireo-preview's live frame and for ffplay and mpv on the same stream:

  first     time from the play request to the first picture on screen (the preview: from the
            `live` command, which includes the frame's fixed 500 ms start delay, and from the
            moment the frame really starts, its "tmrPlayNowTimer" log line)
  delay     camera-to-screen delay: the camera's picture flips black <-> white at logged
            moments; delay = time the flip is seen on screen - time the camera produced it
  cpu       CPU of the whole process tree over a fixed window after warm-up: the preview over
            RTSP and over HLS (served by vireo-platform), ffplay over RTSP; plus the preview's
            per-thread CPU over RTSP
  loss      from killing the camera's server to the preview's end/error event and the screen
            change, and from restarting it to the picture again

Everything runs on 127.0.0.1 and on its own Xvfb display (1920x1080). The camera is a
GStreamer RTSP server (this same script, `serve`): videotestsrc is-live=true, 1920x1080 at
25 fps, x264 ultrafast/zerolatency, 4 Mbit/s, a key frame every 25 frames (1 s), shared
between clients and kept running by a stream-copying ffmpeg client, so that a player joins a
running stream at a random point of its key frame interval, as with a real camera.

The screen is sampled with ffmpeg x11grab (64x64 pixels at the centre, 50 fps); the samples
carry the wall-clock time of the grab, so a picture is seen at most 20 ms after it appears.

Needs (Debian 12): xvfb ffmpeg mpv python3-gi gir1.2-gst-rtsp-server-1.0
gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly (x264enc) gstreamer1.0-plugins-bad gdb.

Usage, from the repository root:
  bench/rtsp/measure-rtsp.py first [--runs 6] [--players preview,ffplay,mpv]
  bench/rtsp/measure-rtsp.py delay [--flips 12] [--players preview,ffplay,mpv]
  bench/rtsp/measure-rtsp.py cpu   [--reps 3] [--seconds 20] [--warmup 5]
  bench/rtsp/measure-rtsp.py loss  [--cycles 3]
  bench/rtsp/measure-rtsp.py all
  bench/rtsp/measure-rtsp.py serve --port PORT [--flip]   (the camera alone; prints flips)
Options: --bin DIR (default build/bin), --json FILE (raw results), --keep DIR (logs).
Each figure is printed with min/median/max and the load average (uptime) when it was taken.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchproc import end as end_process, tree  # noqa: E402


def end(proc):
    end_process(proc, 5)


WIDTH, HEIGHT, FPS, GOP, BITRATE_KBIT = 1920, 1080, 25, 25, 4000
GRAB_SIZE, GRAB_FPS = 64, 50
# Centre of the screen: videotestsrc's SMPTE bars are green there (luma ~155 on screen).
PICTURE = (140, 172)   # luma of the test picture's centre (the error picture is brighter)
BLACK_MAX, WHITE_MIN = 60, 190


# ----------------------------------------------------------------------------- the camera

def serve(port, flip, seed):
    import gi
    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtspServer
    Gst.init(None)
    pattern = "black" if flip else "smpte"
    launch = (f"( videotestsrc is-live=true pattern={pattern} name=src "
              f"! video/x-raw,format=I420,width={WIDTH},height={HEIGHT},framerate={FPS}/1 "
              "! timeoverlay halignment=left valignment=top "
              f"! x264enc tune=zerolatency speed-preset=ultrafast key-int-max={GOP} bitrate={BITRATE_KBIT} "
              "! rtph264pay name=pay0 pt=96 config-interval=-1 )")
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launch)
    factory.set_shared(True)
    state = {"src": None, "luma": None}
    rng = random.Random(seed)

    def on_buffer(pad, info):
        # The first pixel's luma tells which picture left the camera, and when.
        data = info.get_buffer().extract_dup(0, 1)
        luma = data[0] if data else 0
        kind = "white" if luma > 128 else "black"
        if kind != state["luma"]:
            state["luma"] = kind
            print(f"flip {time.time():.6f} {kind}", flush=True)
        return Gst.PadProbeReturn.OK

    def configure(_factory, media):
        src = media.get_element().get_by_name("src")
        state["src"] = src
        if flip:
            src.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, on_buffer)

    def flip_now():
        src = state["src"]
        if src is not None:
            src.set_property("pattern", "white" if state["luma"] == "black" else "black")
        GLib.timeout_add(int(rng.uniform(1.0, 2.5) * 1000), flip_now)
        return False

    factory.connect("media-configure", configure)
    server.get_mount_points().add_factory("/cam", factory)
    if server.attach(None) == 0:
        sys.exit(f"cannot listen on 127.0.0.1:{port}")
    if flip:
        GLib.timeout_add(1500, flip_now)
    print(f"ready rtsp://127.0.0.1:{port}/cam", flush=True)
    GLib.MainLoop().run()


class Camera:
    """The camera server and the client that keeps its shared pipeline running."""

    def __init__(self, port, flip, logdir):
        self.port, self.flip, self.logdir = port, flip, logdir
        self.url = f"rtsp://127.0.0.1:{port}/cam"
        self.flips = []  # (wall time, "black"/"white")
        self.proc = self.keeper = None

    def start(self):
        err = open(os.path.join(self.logdir, f"camera-{self.port}.err"), "a")
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--port", str(self.port)]
                                     + (["--flip"] if self.flip else []),
                                     stdout=subprocess.PIPE, stderr=err, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError(f"camera did not start: {line!r}")
        threading.Thread(target=self._read, args=(self.proc,), daemon=True).start()
        self.keeper = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", self.url,
                                        "-c", "copy", "-f", "null", "-"],
                                       stdout=subprocess.DEVNULL, stderr=err)
        time.sleep(1.5)

    def _read(self, proc):
        for line in proc.stdout:
            parts = line.split()
            if parts and parts[0] == "flip":
                self.flips.append((float(parts[1]), parts[2]))

    def kill(self):
        """Ends the camera at once, as a lost camera; returns the wall time."""
        t = time.time()
        for p in (self.proc, self.keeper):
            if p and p.poll() is None:
                p.send_signal(signal.SIGKILL)
        for p in (self.proc, self.keeper):
            if p:
                p.wait()
        return t

    stop = kill


# ----------------------------------------------------------------------------- the screen

class Screen:
    """An Xvfb display and a continuous sampler of its centre."""

    def __init__(self, logdir):
        self.logdir = logdir
        self.num = next(n for n in range(71, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                        and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.display = f":{self.num}"
        self.samples = []  # (wall time, mean luma)
        self.lock = threading.Lock()
        self.xvfb = self.grab = None

    def start(self):
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-br",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{self.num}"):
            if time.time() > deadline or self.xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.1)
        time.sleep(0.5)
        x, y = (WIDTH - GRAB_SIZE) // 2, (HEIGHT - GRAB_SIZE) // 2
        self.grab = subprocess.Popen(["ffmpeg", "-nostdin", "-hide_banner", "-f", "x11grab", "-framerate", str(GRAB_FPS),
                                      "-video_size", f"{GRAB_SIZE}x{GRAB_SIZE}", "-draw_mouse", "0",
                                      "-i", f"{self.display}+{x},{y}", "-copyts",
                                      "-vf", "format=gray,showinfo", "-f", "null", "-"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        while not self.samples:
            time.sleep(0.05)

    def _read(self):
        # x11grab stamps each grab with the wall clock in microseconds; -copyts keeps it.
        pattern = re.compile(r"\bpts:\s*(\d+).*?mean:\[(\d+)")
        for line in self.grab.stderr:
            m = pattern.search(line)
            if m:
                with self.lock:
                    self.samples.append((int(m.group(1)) / 1e6, int(m.group(2))))

    def env(self, runtime_dir):
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", QTWEBENGINE_DISABLE_SANDBOX="1",
                   XDG_RUNTIME_DIR=runtime_dir)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def since(self, t):
        with self.lock:
            return [s for s in self.samples if s[0] >= t]

    def wait_for(self, test, after, timeout):
        """The wall time of the first sample after `after` whose luma passes test, or None."""
        deadline = time.time() + timeout
        seen = 0
        while time.time() < deadline:
            with self.lock:
                fresh = [s for s in self.samples[seen:] if s[0] >= after]
                seen = len(self.samples)
            for t, luma in fresh:
                if test(luma):
                    return t
            time.sleep(0.02)
        return None

    def stop(self):
        for p in (self.grab, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                p.wait()


def is_picture(luma):
    return PICTURE[0] <= luma <= PICTURE[1]


# ----------------------------------------------------------------------------- the players

class Preview:
    """build/bin/vireo-preview, driven on stdin; its stdout events are stamped on arrival."""

    def __init__(self, binary, screen, logdir):
        self.binary, self.screen, self.logdir = binary, screen, logdir
        self.events = []  # (wall time, event dict)
        self.lock = threading.Lock()

    def start(self):
        runtime = tempfile.mkdtemp(prefix="xdg-", dir=self.logdir)
        os.chmod(runtime, 0o700)
        self.err = open(os.path.join(self.logdir, "preview.err"), "a")
        self.proc = subprocess.Popen([self.binary, "--size", f"{WIDTH}x{HEIGHT}"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, text=True, env=self.screen.env(runtime))
        self.pid = self.proc.pid
        threading.Thread(target=self._read, daemon=True).start()
        if self.wait_event(lambda e: e.get("event") == "ready", 0, 30) is None:
            raise RuntimeError("vireo-preview did not become ready")
        # The window first shows white, then its black frame: wait for the black.
        self.screen.wait_for(lambda luma: luma <= BLACK_MAX, time.time(), 15)
        time.sleep(1)

    def _read(self):
        with open(os.path.join(self.logdir, "preview.out"), "a") as log:
            for line in self.proc.stdout:
                t = time.time()
                log.write(f"{t:.3f} {line}")
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                with self.lock:
                    self.events.append((t, event))

    def send(self, command):
        t = time.time()
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return t

    def wait_event(self, test, after, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                for t, e in self.events:
                    if t >= after and test(e):
                        return t
            time.sleep(0.01)
        return None

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


def log_text(fragment):
    return lambda e: e.get("event") == "log" and fragment in e.get("text", "")


def video_kind(*kinds):
    return lambda e: e.get("event") == "video" and e.get("view") == "live" and e.get("kind") in kinds


def other_player(name, url):
    if name == "ffplay":
        return ["ffplay", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-left", "0", "-top", "0",
                "-x", str(WIDTH), "-y", str(HEIGHT), "-noborder", url]
    if name == "mpv":
        return ["mpv", "--no-config", "--really-quiet", "--rtsp-transport=tcp", "--vo=x11", "--hwdec=no",
                f"--geometry={WIDTH}x{HEIGHT}+0+0", "--no-border", "--no-osc", "--osd-level=0", url]
    raise ValueError(name)


def spawn(cmd, screen, logdir, name):
    runtime = tempfile.mkdtemp(prefix="xdg-", dir=logdir)
    os.chmod(runtime, 0o700)
    err = open(os.path.join(logdir, f"{name}.err"), "a")
    return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                            env=screen.env(runtime))


# ----------------------------------------------------------------------------- figures

def load():
    return "load %s" % " ".join(f"{x:.2f}" for x in os.getloadavg())


def summary(values, unit="ms", scale=1000.0):
    values = [v for v in values if v is not None]
    if not values:
        return "no value"
    v = [x * scale for x in values]
    return f"min {min(v):.0f} / median {statistics.median(v):.0f} / max {max(v):.0f} {unit} (n={len(v)})"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def measure_first(ctx, runs, players):
    cam = Camera(free_port(), False, ctx.logdir)
    cam.start()
    out = {}
    try:
        for name in players:
            rows = []
            if name == "preview":
                pv = Preview(ctx.preview, ctx.screen, ctx.logdir)
                pv.start()
                try:
                    for i in range(runs):
                        t_cmd = pv.send(f"live {cam.url}")
                        t_start = pv.wait_event(log_text("tmrPlayNowTimer"), t_cmd, 5)
                        t_session = pv.wait_event(log_text("RTSP 会话已建立"), t_cmd, 15)
                        t_pic = ctx.screen.wait_for(is_picture, t_cmd, 20)
                        t_time = pv.wait_event(video_kind("time"), t_cmd, 1)
                        rows.append({"run": i, "load": load(), "from_command": rel(t_pic, t_cmd),
                                     "from_start": rel(t_pic, t_start), "session_after_start": rel(t_session, t_start),
                                     "picture_after_session": rel(t_pic, t_session),
                                     "first_time_event_after_start": rel(t_time, t_start)})
                        print(f"  preview run {i}: {fmt(rows[-1])}", flush=True)
                        t_stop = pv.send("stoplive")
                        ctx.screen.wait_for(lambda luma: luma <= BLACK_MAX, t_stop, 10)
                        time.sleep(1.5 + random.random())
                finally:
                    pv.stop()
            else:
                for i in range(runs):
                    t0 = time.time()
                    proc = spawn(other_player(name, cam.url), ctx.screen, ctx.logdir, name)
                    t_pic = ctx.screen.wait_for(is_picture, t0, 20)
                    rows.append({"run": i, "load": load(), "from_start": rel(t_pic, t0)})
                    print(f"  {name} run {i}: {fmt(rows[-1])}", flush=True)
                    end(proc)
                    ctx.screen.wait_for(lambda luma: luma <= BLACK_MAX, time.time(), 5)
                    time.sleep(1 + random.random())
            out[name] = rows
    finally:
        cam.stop()
    print("first picture (ms):")
    for name, rows in out.items():
        for key in ("from_command", "from_start", "session_after_start", "picture_after_session"):
            if rows and key in rows[0]:
                print(f"  {name:8s} {key:22s} {summary([r[key] for r in rows if r[key] is not None and r[key] >= 0])}")
    return out


def rel(t, t0):
    return None if t is None or t0 is None else t - t0


def fmt(row):
    return ", ".join(f"{k} {v * 1000:.0f} ms" if isinstance(v, float) else f"{v}" if k == "load" else f"{k} {v}"
                     for k, v in row.items() if k != "run")


def transitions(samples):
    """Screen flips: (time first seen, colour), with hysteresis."""
    out, state = [], None
    for t, luma in samples:
        kind = "black" if luma <= BLACK_MAX else "white" if luma >= WHITE_MIN else None
        if kind and kind != state:
            if state is not None:
                out.append((t, kind))
            state = kind
    return out


def match_flips(flips, seen):
    """Pairs each screen flip with the camera flip it shows: the index shift with the least spread."""
    best = None
    for shift in range(-len(seen), len(flips)):
        pairs = [(s, flips[i + shift]) for i, s in enumerate(seen) if 0 <= i + shift < len(flips)]
        if len(pairs) < max(3, len(seen) - 2) or any(s[1] != f[1] or s[0] < f[0] for s, f in pairs):
            continue
        delays = [s[0] - f[0] for s, f in pairs]
        spread = statistics.pstdev(delays)
        if best is None or spread < best[0]:
            best = (spread, delays)
    return best[1] if best else []


def measure_delay(ctx, flips_wanted, players):
    cam = Camera(free_port(), True, ctx.logdir)
    cam.start()
    out = {}
    period = 1.75 * (flips_wanted + 2) + 3
    try:
        for name in players:
            if name == "preview":
                pv = Preview(ctx.preview, ctx.screen, ctx.logdir)
                pv.start()
                t0 = pv.send(f"live {cam.url}")
                stop = lambda: pv.stop()
            else:
                t0 = time.time()
                proc = spawn(other_player(name, cam.url), ctx.screen, ctx.logdir, name)
                stop = lambda: end(proc)
            try:
                first = ctx.screen.wait_for(lambda luma: luma <= BLACK_MAX or luma >= WHITE_MIN, t0 + 0.6, 20)
                time.sleep(3)  # settle: the first flips after the start may still be catching up
                t_from = time.time()
                time.sleep(period)
                lo = load()
            finally:
                stop()
            seen = transitions(ctx.screen.since(t_from))
            flips = [f for f in cam.flips if f[0] >= t_from - 5]
            delays = match_flips(flips, seen)
            out[name] = {"load": lo, "delays": delays, "flips": len(flips), "seen": len(seen)}
            print(f"  {name}: {summary(delays)} ({lo}; {len(seen)} flips seen, {len(flips)} made)", flush=True)
            time.sleep(1)
    finally:
        cam.stop()
    print("camera-to-screen delay (ms):")
    for name, r in out.items():
        print(f"  {name:8s} {summary(r['delays'])}  {r['load']}")
    return out


def ticks(path):
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None, None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text.rsplit(")", 1)[1].split()
    return name, int(fields[11]) + int(fields[12])  # utime + stime


def tree_cpu(pid, seconds):
    hz = os.sysconf("SC_CLK_TCK")
    pids = tree(pid)
    before = {p: ticks(f"/proc/{p}/stat")[1] for p in pids}
    threads_before = {t: ticks(f"/proc/{pid}/task/{t}/stat") for t in os.listdir(f"/proc/{pid}/task")}
    t0 = time.time()
    time.sleep(seconds)
    wall = time.time() - t0
    total, parts = 0, {}
    for p in pids:
        name, now = ticks(f"/proc/{p}/stat")
        if now is not None and before.get(p) is not None:
            total += now - before[p]
            parts[f"{name}[{p}]"] = (now - before[p]) / hz / wall
    threads = []
    for t, (name, b) in threads_before.items():
        _, now = ticks(f"/proc/{pid}/task/{t}/stat")
        if now is not None and b is not None:
            threads.append((int(t), name, (now - b) / hz / wall))
    threads.sort(key=lambda x: -x[2])
    return total / hz / wall, parts, threads


def thread_stacks(pid, tids):
    """The innermost frames of the given threads, by a short gdb attach (best effort)."""
    if not shutil.which("gdb"):
        return {}
    try:
        text = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                               "-ex", "thread apply all bt 12"], capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return {}
    stacks = {}
    for block in re.split(r"\n(?=Thread \d+ )", text):
        m = re.match(r"Thread \d+ \(Thread 0x[0-9a-f]+ \(LWP (\d+)\)", block)
        if m and int(m.group(1)) in tids:
            funcs = re.findall(r"#\d+\s+(?:0x[0-9a-f]+ in )?([\w:~<>]+) \(.*?(?:from (\S+)|at (\S+))?$", block, re.M)
            names = [f[0] + (f"@{os.path.basename(f[1])}" if f[1] else "") for f in funcs
                     if not f[0].startswith(("__", "pthread", "start_thread", "clone", "poll", "ppoll"))]
            stacks[int(m.group(1))] = " < ".join(names[:5])
    return stacks


def make_hls(ctx):
    folder = os.path.join(ctx.logdir, "hls")
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "cam.m3u8")):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"smptebars=size={WIDTH}x{HEIGHT}:rate={FPS}", "-t", "60",
                        "-vf", "drawtext=text='%{pts\\:hms}':x=20:y=20:fontsize=40:fontcolor=white",
                        "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", str(GOP),
                        "-b:v", f"{BITRATE_KBIT}k", "-pix_fmt", "yuv420p",
                        "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                        os.path.join(folder, "cam.m3u8")], check=True)
    platform = subprocess.Popen([os.path.join(ctx.bindir, "vireo-platform"), "--port", "0", "--http-port", "0",
                                 "--media", folder], stdout=subprocess.PIPE,
                                stderr=open(os.path.join(ctx.logdir, "platform.err"), "a"), text=True)
    ports = json.loads(platform.stdout.readline())
    return platform, f"http://127.0.0.1:{ports['httpPort']}/media/cam.m3u8"


def measure_cpu(ctx, reps, seconds, warmup):
    cam = Camera(free_port(), False, ctx.logdir)
    cam.start()
    platform, hls_url = make_hls(ctx)
    out = {"preview-rtsp": [], "preview-hls": [], "ffplay-rtsp": [], "xvfb-preview-rtsp": [], "xvfb-ffplay-rtsp": []}
    threads_out = None
    try:
        pv = Preview(ctx.preview, ctx.screen, ctx.logdir)
        pv.start()
        try:
            for rep in range(reps):
                for kind, url in (("rtsp", cam.url), ("hls", hls_url)):
                    t = pv.send(f"live {url}")
                    # ffmpeg's SMPTE bars are a little darker than GStreamer's: any picture will do.
                    if ctx.screen.wait_for(lambda luma: luma > BLACK_MAX, t + 0.6, 20) is None:
                        print(f"  preview {kind}: no picture", flush=True)
                    time.sleep(warmup)
                    x0 = ticks(f"/proc/{ctx.screen.xvfb.pid}/stat")[1]
                    total, parts, threads = tree_cpu(pv.pid, seconds)
                    x1 = ticks(f"/proc/{ctx.screen.xvfb.pid}/stat")[1]
                    out[f"preview-{kind}"].append((total, load(), parts))
                    if kind == "rtsp":
                        out["xvfb-preview-rtsp"].append(((x1 - x0) / os.sysconf("SC_CLK_TCK") / seconds, load(), {}))
                        if threads_out is None:
                            top = threads[:8]
                            stacks = thread_stacks(pv.pid, {t[0] for t in top})
                            threads_out = [(tid, name, cpu, stacks.get(tid, "")) for tid, name, cpu in top]
                    print(f"  preview {kind} rep {rep}: {total * 100:.1f} % of a core ({load()}) {parts}", flush=True)
                    t = pv.send("stoplive")
                    ctx.screen.wait_for(lambda luma: luma <= BLACK_MAX, t, 10)
                    time.sleep(1)
        finally:
            pv.stop()
        for rep in range(reps):
            proc = spawn(other_player("ffplay", cam.url), ctx.screen, ctx.logdir, "ffplay")
            ctx.screen.wait_for(is_picture, time.time(), 20)
            time.sleep(warmup)
            x0 = ticks(f"/proc/{ctx.screen.xvfb.pid}/stat")[1]
            total, parts, _ = tree_cpu(proc.pid, seconds)
            x1 = ticks(f"/proc/{ctx.screen.xvfb.pid}/stat")[1]
            out["ffplay-rtsp"].append((total, load(), parts))
            out["xvfb-ffplay-rtsp"].append(((x1 - x0) / os.sysconf("SC_CLK_TCK") / seconds, load(), {}))
            print(f"  ffplay rtsp rep {rep}: {total * 100:.1f} % of a core ({load()})", flush=True)
            end(proc)
            time.sleep(1)
    finally:
        cam.stop()
        end(platform)
    print(f"CPU, % of one core over {seconds} s after {warmup} s warm-up:")
    for name, rows in out.items():
        print(f"  {name:18s} {summary([r[0] for r in rows], unit='%', scale=100.0)}  [{'; '.join(r[1] for r in rows)}]")
    if threads_out:
        print("preview threads over RTSP (first rep):")
        for tid, name, cpu, stack in threads_out:
            print(f"  {tid:>7} {name:16s} {cpu * 100:5.1f} %  {stack}")
    return {"cpu": {k: [r[0] for r in v] for k, v in out.items()}, "threads": threads_out}


def measure_loss(ctx, cycles):
    port = free_port()
    cam = Camera(port, False, ctx.logdir)
    cam.start()
    rows = []
    pv = Preview(ctx.preview, ctx.screen, ctx.logdir)
    pv.start()
    try:
        t = pv.send(f"live {cam.url}")
        if ctx.screen.wait_for(is_picture, t, 20) is None:
            raise RuntimeError("no picture")
        for i in range(cycles):
            time.sleep(4 + random.random() * 3)
            t_kill = cam.kill()
            t_event = pv.wait_event(video_kind("end", "error"), t_kill, 40)
            t_screen = ctx.screen.wait_for(lambda luma: not is_picture(luma), t_kill, 40)
            time.sleep(2 + random.random() * 2)
            cam = Camera(port, False, ctx.logdir)
            t_back = time.time()
            cam.start()
            t_pic = ctx.screen.wait_for(is_picture, t_back, 45)
            t_retry = pv.wait_event(log_text("tmrPlayNowTimer"), t_back, 1)
            rows.append({"load": load(), "event_after_loss": rel(t_event, t_kill),
                         "screen_after_loss": rel(t_screen, t_kill), "picture_after_return": rel(t_pic, t_back),
                         "retry_after_return": rel(t_retry, t_back)})
            print(f"  cycle {i}: {fmt(rows[-1])}", flush=True)
    finally:
        pv.stop()
        cam.stop()
    print("camera loss and return (ms):")
    for key in ("event_after_loss", "screen_after_loss", "picture_after_return"):
        print(f"  {key:22s} {summary([r[key] for r in rows])}")
    return rows


# ----------------------------------------------------------------------------- main

class Context:
    pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["first", "delay", "cpu", "loss", "all", "serve"])
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build/bin"))
    parser.add_argument("--players", default="preview,ffplay,mpv")
    parser.add_argument("--runs", type=int, default=6)
    parser.add_argument("--flips", type=int, default=12)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warmup", type=float, default=5)
    parser.add_argument("--cycles", type=int, default=3)
    parser.add_argument("--json")
    parser.add_argument("--keep")
    parser.add_argument("--port", type=int)
    parser.add_argument("--flip", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.what == "serve":
        serve(args.port, args.flip, args.seed)
        return

    ctx = Context()
    ctx.bindir = os.path.abspath(args.bin)
    ctx.preview = os.path.join(ctx.bindir, "vireo-preview")
    ctx.logdir = args.keep or tempfile.mkdtemp(prefix="measure-rtsp-")
    os.makedirs(ctx.logdir, exist_ok=True)
    print(f"logs in {ctx.logdir}; {WIDTH}x{HEIGHT} {FPS} fps, key frame every {GOP} frames, "
          f"{BITRATE_KBIT} kbit/s; {load()}", flush=True)
    players = args.players.split(",")
    ctx.screen = Screen(ctx.logdir)
    ctx.screen.start()
    results = {}
    try:
        if args.what in ("first", "all"):
            results["first"] = measure_first(ctx, args.runs, players)
        if args.what in ("delay", "all"):
            results["delay"] = measure_delay(ctx, args.flips, players)
        if args.what in ("cpu", "all"):
            results["cpu"] = measure_cpu(ctx, args.reps, args.seconds, args.warmup)
        if args.what in ("loss", "all"):
            results["loss"] = measure_loss(ctx, args.cycles)
    finally:
        ctx.screen.stop()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1, default=str)


if __name__ == "__main__":
    main()
