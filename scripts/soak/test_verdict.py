"""The soak verdict on made-up runs: samples in the format scripts/soak.sh writes, the terminal's
log and crash reports in a temporary run folder."""
import csv
import datetime
import os
import re
import subprocess
import sys
import tempfile
import unittest

from soak import verdict

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The columns as the sampler in soak.sh writes them, so that a renamed column fails here.
with open(os.path.join(SCRIPTS, "soak.sh")) as f:
    COLUMNS = re.search(r'echo "(t_s,[a-z_,]*)"', f.read()).group(1).split(",")

NOW = datetime.datetime(2026, 3, 2, 15, 0, 0)
MB = 1024  # kB


def at(minutes):
    return NOW - datetime.timedelta(minutes=minutes)


LOGIN = '接收到-》{"data":{"terminalId":1001},"errorCode":"","key":"001","success":true}'
CLOSE = "ClientSocket1Disconnect -> 与服务器的连接已断开"
PRESENT = "PresentMsg Kind=0 ContentType=1 ScheduleId=1001 Valid=1 Url=http://127.0.0.1/live.m3u8"


def write_run(folder, minutes=30, terminal_mb=lambda t: 300, children_mb=lambda t: 500,
              fds=lambda t: 40, threads=lambda t: 30, log=((at(40), LOGIN),), crashes=()):
    """A run of MINUTES sampled every 10 s; each series is a function of the sample's second."""
    with open(os.path.join(folder, "samples.csv"), "w", newline="") as f:
        out = csv.DictWriter(f, COLUMNS)
        out.writeheader()
        for t in range(0, minutes * 60 + 1, 10):
            out.writerow({
                "t_s": t, "clock": (at(minutes) + datetime.timedelta(seconds=t)).strftime("%H:%M:%S"),
                "terminal_rss_kb": int(terminal_mb(t) * MB * 1.3), "terminal_pss_kb": int(terminal_mb(t) * MB),
                "children_rss_kb": int(children_mb(t) * MB * 1.6), "children_pss_kb": int(children_mb(t) * MB),
                "fds": fds(t), "threads": threads(t), "processes": 5,
            })
    # The terminal's log: a stamp line, then the entry's text, in GBK with CRLF.
    os.makedirs(os.path.join(folder, "Log"))
    with open(os.path.join(folder, "Log", NOW.strftime("%Y-%m-%d.log")), "wb") as f:
        for when, text in log:
            f.write(f"{when:%Y-%m-%d %H:%M:%S}.123:[提示]\r\n{text}\r\n".encode("gbk"))
    for name in crashes:
        open(os.path.join(folder, "Log", name), "w").close()


def failed(text):
    return {line[5:].split(":")[0] for line in text.splitlines() if line.startswith("FAIL ")}


class LineGrowthTest(unittest.TestCase):
    def test_exact_lines(self):
        cases = [
            # xs, ys, start, end, percent, slope
            ([0, 1, 2, 3, 4], [10, 12, 14, 16, 18], 10, 18, 80, 2),
            ([10, 11, 12], [5, 5, 5], 5, 5, 0, 0),
            ([0, 1, 2, 3], [1, 3, 2, 4], 1.3, 3.7, 2.4 / 1.3 * 100, 0.8),
            ([2, 4, 6], [100, 90, 80], 100, 80, -20, -5),
            # A line that starts at 0 has no percentage to give; it must not divide by zero.
            ([0, 1, 2], [0, 3, 6], 0, 6, 0, 3),
        ]
        for xs, ys, start, end, percent, slope in cases:
            with self.subTest(xs=xs, ys=ys):
                g = verdict.line_growth(xs, ys)
                self.assertAlmostEqual(g.start, start)
                self.assertAlmostEqual(g.end, end)
                self.assertAlmostEqual(g.percent, percent)
                self.assertAlmostEqual(g.slope, slope)


class SamplesTest(unittest.TestCase):
    # Memory rises and falls with the task on screen, one round of all kinds in about 105 s.
    ROUND = staticmethod(lambda t: 15 * (t % 105) / 105)

    def test_series(self):
        cases = [
            # name, write_run arguments, status, failing checks, text that must be there
            ("flat with the rounds' rise and fall",
             dict(terminal_mb=lambda t: 300 + self.ROUND(t)), "PASS", set(),
             ["growth from minute 10:", "ok   open fds: highest 40 -> 40 (limit +2)"]),
            ("slow creep of the terminal's memory, 1 MB a minute",
             dict(terminal_mb=lambda t: 300 + t / 60 + self.ROUND(t)), "FAIL", {"terminal PSS"},
             ["FAIL terminal PSS: 317.2 MB -> 337.2 MB (+6.3 %, limit +5 %; +1.00 MB/min)", "ok   total PSS:"]),
            ("render processes creeping, 3 MB a minute",
             dict(children_mb=lambda t: 500 + 3 * t / 60), "FAIL", {"total PSS"},
             ["ok   terminal PSS:", "+3.00 MB/min"]),
            # One sample far off in the middle of the measured stretch, an early burst of
            # descriptors and threads: nothing stays, and the highest counts are what is shown.
            ("single spike that recovers",
             dict(terminal_mb=lambda t: 900 if t == 1200 else 300,
                  fds=lambda t: 75 if t == 700 else 40, threads=lambda t: 36 if t == 650 else 30),
             "PASS", set(),
             ["ok   open fds: highest 75 -> 40", "ok   threads: highest 36 -> 30"]),
            ("descriptor leak, one a minute",
             dict(fds=lambda t: 40 + t // 60), "FAIL", {"open fds"},
             ["FAIL open fds: highest 54 -> 70 (limit +2)"]),
            ("descriptors up by the allowance only",
             dict(fds=lambda t: 40 if t < 1500 else 42), "PASS", set(), ["highest 40 -> 42"]),
            ("thread leak, one every 2 minutes",
             dict(threads=lambda t: 30 + t // 120), "FAIL", {"threads"},
             ["FAIL threads: highest 37 -> 45 (no growth)"]),
            ("short run: growth from minute 2, enough samples",
             dict(minutes=12), "PASS", set(), ["growth from minute 2 (run shorter than 20 min)"]),
            ("run too short to measure growth",
             dict(minutes=1), "FAIL", {"samples"},
             ["FAIL samples: 0 samples after minute 2: at least 10 over 10 minutes needed"]),
        ]
        for name, args, status, failing, fragments in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as run:
                write_run(run, **args)
                v = verdict.judge(run, args.get("minutes", 30), "4242", True, NOW)
                text = v.text()
                self.assertEqual(text.splitlines()[0], status, text)
                self.assertEqual(v.ok, status == "PASS")
                self.assertEqual(failed(text), failing, text)
                for fragment in fragments:
                    self.assertIn(fragment, text)


class RunStateTest(unittest.TestCase):
    def test_crashes_process_and_login(self):
        cases = [
            # name, alive, log, crash reports, failing checks, text that must be there
            ("crash report left", True, ((at(40), LOGIN),), ("crash-20260302-143000.txt",),
             {"crash reports"}, ["FAIL crash reports: crash-20260302-143000.txt"]),
            ("terminal ended", False, ((at(40), LOGIN),), (),
             {"terminal process"}, ["FAIL terminal process: pid 4242 has ended"]),
            ("connection closed after the last login", True,
             ((at(40), LOGIN), (at(30), PRESENT), (at(5), CLOSE)), (), {"logged in"},
             ["last connection close 14:55:00, last login reply 14:20:00, last PresentMsg 14:30:00, now 15:00:00"]),
            # The log has whole seconds: a quick reconnect's reply has the close's time.
            ("logged in again in the second of the close", True,
             ((at(40), LOGIN), (at(5), CLOSE), (at(5), LOGIN)), (), set(), ["ok   logged in:"]),
            # The login reply may be older than the close when the terminal shows tasks again.
            ("closed, but a task shown in the last 2 minutes", True,
             ((at(40), LOGIN), (at(5), CLOSE), (at(1), PRESENT)), (), set(), ["ok   logged in:"]),
            ("never logged in", True, (), (), {"logged in"},
             ["last login reply never"]),
        ]
        for name, alive, log, crashes, failing, fragments in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as run:
                write_run(run, log=log, crashes=crashes)
                v = verdict.judge(run, 30, "4242", alive, NOW)
                text = v.text()
                self.assertEqual(failed(text), failing, text)
                self.assertEqual(text.splitlines()[0], "FAIL" if failing else "PASS")
                for fragment in fragments:
                    self.assertIn(fragment, text)


class CommandTest(unittest.TestCase):
    """As soak.sh runs it: the verdict on stdout, the exit status 0 on PASS and 1 on FAIL."""

    def test_exit_status(self):
        for alive, status, code in (("yes", "PASS", 0), ("no", "FAIL", 1)):
            with self.subTest(alive=alive), tempfile.TemporaryDirectory() as run:
                write_run(run)
                done = subprocess.run([sys.executable, "-m", "soak.verdict", run, "30", "4242", alive],
                                      capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=SCRIPTS))
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(done.stdout.splitlines()[0], status)
                self.assertEqual(done.stderr, "")

    def test_bad_arguments(self):
        done = subprocess.run([sys.executable, "-m", "soak.verdict", "build/soak"],
                              capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=SCRIPTS))
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage:", done.stderr)


if __name__ == "__main__":
    unittest.main()
