#!/usr/bin/python3
"""What playing a local video costs the frame preview's live frame, next to bare players.

For each test file, the same file is played full screen by:

  vireo     build/bin/vireo-preview --size 1920x1080, `live FILE` on its stdin, in two modes:
              composed  a notice page is shown first (and has loaded), then `live FILE`: once a Qt
                        WebEngine view has been shown Qt composes the whole window through OpenGL
                        (llvmpipe here), the terminal's normal case
              plain     `live FILE` straight away, no web page shown before
            The mode really got is checked: composed has llvmpipe threads (Qt's OpenGL context;
            they stay idle when nothing but the video changes), plain has none.
            The live frame's own web view is on screen from the preview's start, so plain may be
            composed as well; the table then says "not plain".
  libvlc    build/bin/vireo-bare-vlc FILE: libVLC alone with its own X11 software output and its
            own window (stands for `cvlc --aout=adummy --vout=xcb_x11 --fullscreen FILE`); it does
            not scale without a window manager, so it is the reference for the 1080p files
  mpv       mpv --ao=null --vo=x11 --fs --no-config --loop FILE: the reference for 720p30

The runs alternate (vireo libvlc mpv vireo libvlc mpv ...). Each run waits for the picture, then
a warm-up (default 5 s), then measures over a window (default 15 s):

  cpu       utime+stime of the process and all its descendants, % of one core
  gui       vireo: the GUI thread's share (tid == pid); the busiest threads by name are listed too
            (pools summed, e.g. llvmpipe*; "unnamed*" are the threads that kept the program's name,
            libVLC's decoder and output threads among them)
  frames    frames that reach the screen, % of the file's rate: the files carry a grey square at
            the picture's centre whose level (one of eight) steps on every frame; a 128x128 region
            of it is grabbed with ffmpeg x11grab at twice the file's rate and every change of level
            from the previous grab counts as one frame. The capture's own cost is the same for
            every player; the bare players show whether it keeps up (~100 %), and "late grabs"
            (grabs more than 1.5 periods apart) shows where it did not.
  Xvfb      the X server's CPU in the window (it does the players' image uploads)
  faults/s  minor+major page faults of the tree per second; sys = system time, % of one core
  pss       PSS of the tree (smaps_rollup) at the end of the window, MB

Test files (made once with ffmpeg, cached in build/video-bench/): H.264 yuv420p, 30 s, no audio,
testsrc2 with the changing square: 1080p30 (1920x1080@30), 1080p60 (1920x1080@60), 720p30
(1280x720@30). Everything runs on its own Xvfb display (1920x1080x24).

Needs (Debian 12): xvfb ffmpeg mpv, and the targets vireo-preview vireo-bare-vlc built.

Usage, from the repository root:
  bench/video/measure-video.py [--files 1080p30,1080p60,720p30] [--players vireo,libvlc,mpv]
                               [--modes composed,plain] [--reps 3] [--seconds 15] [--warmup 5]
                               [--busy] [--mmap-rule off|on|both]
  --busy       keeps one core busy (a shell loop at normal priority) from the start of the
               warm-up to the end of the window: the figures "with one core kept busy"
  --mmap-rule  vireo with GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1048576 (on), without (off,
               the default: the preview does not set it), or both; the same as the terminal's
               mallopt(M_MMAP_THRESHOLD, 1 MiB) at start, except that it reaches the web engine's
               processes too
Options: --bin DIR (default build/bin), --cache DIR (test files), --json FILE (raw results),
--keep DIR (logs), --screenshots (the whole screen after each window, into the logs).
Every figure is printed as median (min..max) with the load average; the ratios vireo/libvlc
(1080p) and vireo/mpv (720p) are taken from the medians.
"""

import argparse
import http.server
import json
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchproc import end as end_process, tree  # noqa: E402


def end(proc):
    end_process(proc, 10)


WIDTH, HEIGHT = 1920, 1080
DURATION = 30          # s; longer than warm-up + window, so the preview never reaches the end
SQUARE = 256           # the changing square at the picture's centre, in the file's pixels
GRAB = 128             # the grabbed region, in screen pixels: inside the square at any scale
GRAB_FACTOR = 2        # grabs per frame: a frame shown for one period is seen at least once
FILES = {"1080p30": (1920, 1080, 30), "1080p60": (1920, 1080, 60), "720p30": (1280, 720, 30)}
MMAP_TUNABLE = "glibc.malloc.mmap_threshold=1048576"
NOTICE_PAGE = b"<!doctype html><html><body style='background:#234;color:#fff;font:48px sans-serif'>" \
              b"<p>Notice</p></body></html>"


# ----------------------------------------------------------------------------- test files

def make_file(cache, name):
    w, h, fps = FILES[name]
    path = os.path.join(cache, f"{name}.mp4")
    if os.path.exists(path):
        return path
    os.makedirs(cache, exist_ok=True)
    print(f"making {path} ...", flush=True)
    # Grey levels 20..216 in eight steps: neighbouring frames always differ at the centre, whatever
    # the scaling; testsrc2 around it keeps the decoder's work that of a real picture.
    square = f"color=c=black:s={SQUARE}x{SQUARE}:r={fps},geq=lum='mod(N\\,8)*28+20':cb=128:cr=128"
    tmp = path + ".part.mp4"
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size={w}x{h}:rate={fps}:duration={DURATION}", "-f", "lavfi", "-i", square,
                    "-filter_complex", "[0][1]overlay=x=(W-w)/2:y=(H-h)/2:shortest=1,format=yuv420p",
                    "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-an", "-movflags", "+faststart",
                    "-y", tmp], check=True)
    os.rename(tmp, path)
    return path


# ----------------------------------------------------------------------------- the screen

class Screen:
    def __init__(self, logdir):
        self.logdir = logdir
        self.xvfb = None

    def start(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                                      "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.logdir, "xvfb.err"), "w"))
        os.close(w)
        with os.fdopen(r) as f:
            num = f.readline().strip()
        if not num:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{num}"

    def env(self, runtime_dir, extra=None):
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", QTWEBENGINE_DISABLE_SANDBOX="1",
                   XDG_RUNTIME_DIR=runtime_dir)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("GLIBC_TUNABLES", None)
        env.update(extra or {})
        return env

    def count_frames(self, x, y, rate, seconds):
        """Grabs a GRABxGRAB region for `seconds`: the square's level in every grab, with the grab's time."""
        cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-f", "x11grab", "-draw_mouse", "0", "-framerate", str(rate),
               "-video_size", f"{GRAB}x{GRAB}", "-i", f"{self.display}+{x},{y}", "-t", str(seconds),
               "-vf", "format=gray,showinfo", "-f", "null", "-"]
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        pattern = re.compile(r"\bpts_time:\s*([0-9.]+).*?mean:\[(\d+)")
        samples = []
        for line in proc.stderr:
            m = pattern.search(line)
            if m:
                samples.append((float(m.group(1)), int(m.group(2))))
        proc.wait()
        return samples

    def screenshot(self, path):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                        f"{WIDTH}x{HEIGHT}", "-i", self.display, "-frames:v", "1", "-y", path])

    def stop(self):
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()


class NoticeServer:
    """A small page for the notice frame on 127.0.0.1."""

    def start(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(NOTICE_PAGE)))
                self.end_headers()
                self.wfile.write(NOTICE_PAGE)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/notice.html"

    def stop(self):
        self.httpd.shutdown()


# ----------------------------------------------------------------------------- the players

def runtime_dir(logdir):
    d = tempfile.mkdtemp(prefix="xdg-", dir=logdir)
    os.chmod(d, 0o700)
    return d


class Preview:
    """vireo-preview driven on stdin; its stdout events are kept with their arrival time."""

    def __init__(self, binary, screen, logdir, mmap_rule):
        self.events, self.lock = [], threading.Lock()
        extra = {"GLIBC_TUNABLES": MMAP_TUNABLE} if mmap_rule else {}
        self.logdir = logdir
        self.proc = subprocess.Popen([binary, "--size", f"{WIDTH}x{HEIGHT}"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=open(os.path.join(logdir, "vireo.err"), "a"),
                                     text=True, env=screen.env(runtime_dir(logdir), extra))
        self.pid = self.proc.pid
        threading.Thread(target=self._read, daemon=True).start()
        if self.wait_event(lambda e: e.get("event") == "ready", 30) is None:
            raise RuntimeError("vireo-preview did not become ready")

    def _read(self):
        with open(os.path.join(self.logdir, "vireo.out"), "a") as log:
            for line in self.proc.stdout:
                log.write(f"{time.time():.3f} {line}")
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                with self.lock:
                    self.events.append(event)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait_event(self, test, timeout, after=0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                if any(test(e) for e in self.events[after:]):
                    return True
            if self.proc.poll() is not None:
                return None
            time.sleep(0.05)
        return None

    def seen(self):
        with self.lock:
            return len(self.events)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(15)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


def spawn(cmd, screen, logdir, name):
    return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(logdir, f"{name}.err"), "a"),
                            env=screen.env(runtime_dir(logdir)))


# ----------------------------------------------------------------------------- /proc


def stat(path):
    """(comm, utime, stime, minflt+majflt) in ticks and faults, or None once gone."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text.rsplit(")", 1)[1].split()
    return name, int(fields[11]), int(fields[12]), int(fields[7]) + int(fields[9])


def snapshot(pid):
    procs = {p: stat(f"/proc/{p}/stat") for p in tree(pid)}
    threads = {}
    try:
        for t in os.listdir(f"/proc/{pid}/task"):
            threads[int(t)] = stat(f"/proc/{pid}/task/{t}/stat")
    except OSError:
        pass
    return time.time(), procs, threads


def pss_mb(pid):
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def thread_group(name):
    # Pools are numbered per thread (llvmpipe-0, llvmpipe-1 ...): one line per pool.
    return re.sub(r"[-:]?\d+$", "*", name)


def usage(pid, before, after):
    hz = os.sysconf("SC_CLK_TCK")
    t0, procs0, threads0 = before
    t1, procs1, threads1 = after
    wall = t1 - t0
    cpu = sys_ = faults = 0
    for p, s0 in procs0.items():
        s1 = procs1.get(p)
        if s0 and s1:
            cpu += (s1[1] + s1[2]) - (s0[1] + s0[2])
            sys_ += s1[2] - s0[2]
            faults += s1[3] - s0[3]
    groups, gui, unnamed = {}, None, []
    for t, s0 in threads0.items():
        s1 = threads1.get(t)
        if s0 and s1:
            share = 100.0 * ((s1[1] + s1[2]) - (s0[1] + s0[2])) / hz / wall
            if t == pid:
                gui = share
                group = "GUI"
            elif s1[0] == procs1.get(pid, ("",))[0]:
                # Threads that never named themselves (libVLC's among them) keep the program's name.
                group = "unnamed*"
                unnamed.append(share)
            else:
                group = thread_group(s1[0])
            groups[group] = groups.get(group, 0) + share
    return {"cpu": 100.0 * cpu / hz / wall, "sys": 100.0 * sys_ / hz / wall, "faults": faults / wall,
            "gui": gui, "threads": dict(sorted(groups.items(), key=lambda kv: -kv[1])),
            "unnamed_each": sorted(unnamed, reverse=True)}


# ----------------------------------------------------------------------------- one run

def grab_origin(player, name):
    """Top-left of the grabbed region: the picture's centre on screen."""
    w, h, _ = FILES[name]
    if player == "libvlc":
        # No window manager: libVLC's window keeps the video's size at 0,0.
        cx, cy = w // 2, h // 2
    else:
        cx, cy = WIDTH // 2, HEIGHT // 2
    return cx - GRAB // 2, cy - GRAB // 2


def run_one(ctx, variant, name, path, busy):
    player, mode, mmap_rule = variant
    w, h, fps = FILES[name]
    row = {"file": name, "player": player, "mode": mode, "mmap_rule": mmap_rule}
    proc = preview = hog = None
    try:
        if player == "vireo":
            preview = Preview(ctx.preview, ctx.screen, ctx.logdir, mmap_rule == "on")
            proc, pid = preview.proc, preview.pid
            time.sleep(1)
            if mode == "composed":
                mark = preview.seen()
                preview.send(f"notice {ctx.notice.url}")
                if not preview.wait_event(lambda e: e.get("event") == "loadEnd" and e.get("view") == "notice",
                                          30, mark):
                    raise RuntimeError("the notice page did not load")
                time.sleep(1)
            mark = preview.seen()
            preview.send(f"live {path}")
            if not preview.wait_event(lambda e: e.get("event") == "video" and e.get("view") == "live"
                                      and e.get("kind") == "time", 30, mark):
                raise RuntimeError("vireo: no picture time event")
        else:
            cmd = ([os.path.join(ctx.bindir, "vireo-bare-vlc"), path] if player == "libvlc" else
                   ["mpv", "--ao=null", "--vo=x11", "--fs", "--no-config", "--loop", path])
            proc = spawn(cmd, ctx.screen, ctx.logdir, player)
            pid = proc.pid
            time.sleep(1.5)
        if busy:
            hog = subprocess.Popen(["sh", "-c", "while :; do :; done"])
        time.sleep(ctx.warmup)
        if proc.poll() is not None:
            raise RuntimeError(f"{player} ended early ({proc.returncode})")
        row["load"] = os.getloadavg()
        x, y = grab_origin(player, name)
        before = snapshot(pid)
        xvfb0 = stat(f"/proc/{ctx.screen.xvfb.pid}/stat")
        samples = ctx.screen.count_frames(x, y, fps * GRAB_FACTOR, ctx.seconds)
        after = snapshot(pid)
        xvfb1 = stat(f"/proc/{ctx.screen.xvfb.pid}/stat")
        row.update(usage(pid, before, after))
        row["xvfb"] = 100.0 * ((xvfb1[1] + xvfb1[2]) - (xvfb0[1] + xvfb0[2])) / os.sysconf("SC_CLK_TCK") / (
            after[0] - before[0])
        row["pss"] = pss_mb(pid)
        if ctx.shots:
            ctx.screen.screenshot(os.path.join(ctx.logdir, f"{name}-{player}-{mode}-{mmap_rule}.png"))
        row.update(frames_seen(samples, fps))
        if player == "vireo":
            pools = [k for k in row["threads"] if k.startswith("llvmpipe")]
            row["llvmpipe"] = sum(row["threads"][k] for k in pools)
            row["mode_ok"] = bool(pools) == (mode == "composed")
    finally:
        if hog:
            end(hog)
        if preview:
            preview.stop()
        elif proc:
            end(proc)
    time.sleep(1)
    return row


# ----------------------------------------------------------------------------- figures

def level(mean):
    """Which of the square's eight levels a grab shows (frame number modulo 8), or None."""
    step = (232 - 3) / 7  # the levels on screen: full-range grey 3, 36 ... 232
    index = round((mean - 3) / step)
    return index if 0 <= index <= 7 and abs(mean - 3 - index * step) < step / 3 else None


def frames_seen(samples, fps):
    """From the grabs: frames that reached the screen, % of the file's rate over the captured span.

    A change of level between two grabs is one more frame on screen; the frames it skipped are
    the level's step minus one. Grabs more than 1.5 periods apart are late: the capture itself
    did not keep up there, and a high share makes the frame figure a lower bound."""
    period = 1.0 / (fps * GRAB_FACTOR)
    out = {"grabs": len(samples)}
    if len(samples) < 2:
        return dict(out, frames=None)
    span = samples[-1][0] - samples[0][0] + period
    levels = [level(m) for _, m in samples]
    changes = skipped = 0
    for a, b in zip(levels, levels[1:]):
        if a is not None and b is not None and a != b:
            changes += 1
            skipped += (b - a) % 8 - 1
    late = sum(1 for (t0, _), (t1, _) in zip(samples, samples[1:]) if t1 - t0 > 1.5 * period)
    return dict(out, frames=100.0 * changes / (span * fps), skipped=skipped, span=span,
                late=100.0 * late / (len(samples) - 1),
                unknown=100.0 * sum(1 for v in levels if v is None) / len(levels))


def med(values, fmt="{:.0f}"):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return (fmt.format(statistics.median(values)) + " (" + fmt.format(min(values)) + ".." +
            fmt.format(max(values)) + ")")


def label(variant):
    player, mode, mmap_rule = variant
    if player != "vireo":
        return player
    return f"vireo {mode}" + (" mmap-rule" if mmap_rule == "on" else "")


def median_of(rows, key):
    values = [r[key] for r in rows if r.get(key) is not None]
    return statistics.median(values) if values else None


def report(name, variants, rows_by_variant):
    print(f"\n{name} ({FILES[name][0]}x{FILES[name][1]}@{FILES[name][2]}), median (min..max):")
    print(f"  {'player':24s} {'cpu %':>16s} {'gui %':>14s} {'frames %':>18s} {'faults/s':>16s} "
          f"{'sys %':>15s} {'pss MB':>16s} {'Xvfb %':>14s} {'late grabs %':>16s}  runs")
    for v in variants:
        rows = rows_by_variant.get(v, [])
        ok = [r for r in rows if "cpu" in r]
        note = f"{len(ok)}"
        if v[0] == "vireo":
            wrong = [r for r in ok if not r.get("mode_ok")]
            if wrong:
                note += f", {len(wrong)} not {v[1]}" + (" (OpenGL context)" if v[1] == "plain" else "")
        failed = len(rows) - len(ok)
        if failed:
            note += f", {failed} failed"
        print(f"  {label(v):24s} {med([r['cpu'] for r in ok]):>16s} {med([r['gui'] for r in ok]):>14s} "
              f"{med([r['frames'] for r in ok], '{:.1f}'):>18s} {med([r['faults'] for r in ok]):>16s} "
              f"{med([r['sys'] for r in ok], '{:.1f}'):>15s} {med([r['pss'] for r in ok]):>16s} "
              f"{med([r['xvfb'] for r in ok]):>14s} {med([r.get('late') for r in ok], '{:.1f}'):>16s}  {note}")
    for v in variants:
        ok = [r for r in rows_by_variant.get(v, []) if "threads" in r]
        if v[0] != "vireo" or not ok:
            continue
        names = {}
        for r in ok:
            for k, share in r["threads"].items():
                names.setdefault(k, []).append(share)
        top = sorted(names.items(), key=lambda kv: -statistics.median(kv[1]))[:8]
        each = [statistics.median(r["unnamed_each"][i] for r in ok) for i in range(3)
                if all(len(r["unnamed_each"]) > i for r in ok)]
        print(f"  {label(v)} threads, % of one core: " + ", ".join(f"{k} {statistics.median(s):.0f}" for k, s in top)
              + "; busiest unnamed: " + " ".join(f"{x:.0f}" for x in each))
    reference = "mpv" if FILES[name][1] < HEIGHT else "libvlc"
    ref = [v for v in variants if v[0] == reference]
    if ref:
        ref_rows = [r for r in rows_by_variant.get(ref[0], []) if "cpu" in r]
        for v in variants:
            if v[0] != "vireo":
                continue
            rows = [r for r in rows_by_variant.get(v, []) if "cpu" in r]
            parts = []
            for key, title in (("cpu", "cpu"), ("frames", "frames"), ("pss", "pss")):
                a, b = median_of(rows, key), median_of(ref_rows, key)
                if a is not None and b:
                    parts.append(f"{title} x{a / b:.2f}")
            print(f"  {label(v)} / {reference}: " + (", ".join(parts) if parts else "-"))
    loads = [r["load"] for rows in rows_by_variant.values() for r in rows if "load" in r]
    if loads:
        print("  load average during the runs: " + med([l[0] for l in loads], "{:.2f}"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..")
    parser.add_argument("--bin", default=os.path.join(root, "build/bin"))
    parser.add_argument("--cache", default=os.path.join(root, "build/video-bench"))
    parser.add_argument("--files", default="1080p30,1080p60,720p30")
    parser.add_argument("--players", default="vireo,libvlc,mpv")
    parser.add_argument("--modes", default="composed,plain")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--warmup", type=float, default=5)
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--mmap-rule", choices=["off", "on", "both"], default="off")
    parser.add_argument("--screenshots", action="store_true", help="a screenshot after each window (in the logs)")
    parser.add_argument("--json")
    parser.add_argument("--keep")
    args = parser.parse_args()

    files = args.files.split(",")
    for f in files:
        if f not in FILES:
            parser.error(f"unknown file {f}; known: {', '.join(FILES)}")
    rules = ["off", "on"] if args.mmap_rule == "both" else [args.mmap_rule]
    variants = []
    for player in args.players.split(","):
        if player == "vireo":
            variants += [("vireo", m, r) for m in args.modes.split(",") for r in rules]
        elif player in ("libvlc", "mpv"):
            variants.append((player, "-", "-"))
        else:
            parser.error(f"unknown player {player}")

    class Context:
        pass

    ctx = Context()
    ctx.bindir = os.path.abspath(args.bin)
    ctx.preview = os.path.join(ctx.bindir, "vireo-preview")
    ctx.seconds, ctx.warmup, ctx.shots = args.seconds, args.warmup, args.screenshots
    ctx.logdir = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="measure-video-")
    os.makedirs(ctx.logdir, exist_ok=True)
    command = " ".join(shlex.quote(a) for a in sys.argv)
    print(f"{command}\nlogs in {ctx.logdir}; binaries from {ctx.bindir}; window {args.seconds:g} s after "
          f"{args.warmup:g} s warm-up; {'one core kept busy; ' if args.busy else ''}"
          f"load {' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
    paths = {f: make_file(os.path.abspath(args.cache), f) for f in files}

    ctx.screen = Screen(ctx.logdir)
    ctx.notice = NoticeServer()
    ctx.screen.start()
    ctx.notice.start()
    results = {"command": command, "busy": args.busy, "seconds": args.seconds, "warmup": args.warmup, "runs": []}
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        for name in files:
            by_variant = {}
            for rep in range(args.reps):
                for v in variants:
                    try:
                        row = run_one(ctx, v, name, paths[name], args.busy)
                    except Exception as e:  # one failed run should not lose the others
                        row = {"file": name, "player": v[0], "mode": v[1], "mmap_rule": v[2], "error": str(e)}
                    row["rep"] = rep
                    by_variant.setdefault(v, []).append(row)
                    results["runs"].append(row)
                    if "error" in row:
                        print(f"  {name} {label(v)} rep {rep}: failed: {row['error']}", flush=True)
                    else:
                        frames = "-" if row["frames"] is None else f"{row['frames']:.1f}"
                        print(f"  {name} {label(v)} rep {rep}: cpu {row['cpu']:.0f} % frames {frames} % "
                              f"(grabs {row['grabs']}, late {row.get('late', 0):.1f} %, unreadable "
                              f"{row.get('unknown', 0):.1f} %) faults/s {row['faults']:.0f} Xvfb {row['xvfb']:.0f} % "
                              f"load {row['load'][0]:.2f}", flush=True)
            report(name, variants, by_variant)
    finally:
        ctx.notice.stop()
        ctx.screen.stop()
    print(f"\nload at the end {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1, default=str)


if __name__ == "__main__":
    main()
