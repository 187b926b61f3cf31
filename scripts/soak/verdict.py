"""The soak run's verdict, printed; exit status 0 on PASS, 1 on FAIL.

usage: python3 -m soak.verdict RUN MINUTES PID ALIVE

RUN is the run folder (samples.csv, Log/), PID the terminal's process and ALIVE "yes" if it was
still running at the end. Growth is measured from minute 10 (minute 2 for runs shorter than 20
minutes). Memory rises and falls with the task on screen and with the heap trims, so its growth
is the rise of a least-squares line through all those samples; descriptors and threads compare
the highest count of the first and of the last 5 minutes, each of which spans whole rounds.
"""
import argparse
import collections
import csv
import datetime
import glob
import os
import re
import statistics
import sys

WINDOW_S = 5 * 60           # the first and the last stretch whose highest counts are compared
MEMORY_LIMIT_PCT = 5.0
FDS_LIMIT = 2               # more descriptors allowed at the end than at the start
PRESENT_RECENT_S = 120      # a task shown this recently means the terminal is logged in

Growth = collections.namedtuple("Growth", "start end percent slope")


def line_growth(xs, ys):
    """The least-squares line through the points: its values at the first and the last x, the
    rise between them in percent of the first (0 when the first is 0) and its slope."""
    fit = statistics.linear_regression(xs, ys)
    a, b = fit.intercept + fit.slope * xs[0], fit.intercept + fit.slope * xs[-1]
    return Growth(a, b, (b - a) / a * 100 if a else 0.0, fit.slope)


class Verdict:
    def __init__(self):
        self.ok = True
        self.lines = []

    def note(self, text):
        self.lines.append(text)

    def check(self, name, good, text):
        self.ok = self.ok and good
        self.lines.append(f"{'ok  ' if good else 'FAIL'} {name}: {text}")

    def text(self):
        return "\n".join(["PASS" if self.ok else "FAIL"] + self.lines)


def read_samples(run):
    with open(os.path.join(run, "samples.csv"), newline="") as f:
        return list(csv.DictReader(f))


def col(row, name):
    return int(row[name])


def total_pss(row):
    return col(row, "terminal_pss_kb") + col(row, "children_pss_kb")


def growth_from_minute(minutes):
    return 10 if minutes >= 20 else 2


def judge_samples(verdict, rows, minutes):
    from_min = growth_from_minute(minutes)
    after = [r for r in rows if int(r["t_s"]) >= from_min * 60]
    verdict.note(f"run of {minutes} min, {len(rows)} samples; growth from minute {from_min}"
                 + (" (run shorter than 20 min)" if from_min != 10 else "")
                 + ": memory by a least-squares line through the samples, counts by the highest of the"
                 + " first and of the last 5 minutes")
    if not (len(after) >= 10 and int(after[-1]["t_s"]) - int(after[0]["t_s"]) >= 2 * WINDOW_S):
        verdict.check("samples", False,
                      f"{len(after)} samples after minute {from_min}: at least 10 over 10 minutes needed")
        return
    first = [r for r in after if int(r["t_s"]) < int(after[0]["t_s"]) + WINDOW_S]
    last = [r for r in after if int(r["t_s"]) > int(after[-1]["t_s"]) - WINDOW_S]
    xs = [int(r["t_s"]) / 60 for r in after]
    for name, f in (("terminal PSS", lambda r: col(r, "terminal_pss_kb")), ("total PSS", total_pss)):
        g = line_growth(xs, [f(r) / 1024 for r in after])
        verdict.check(name, g.percent <= MEMORY_LIMIT_PCT,
                      f"{g.start:.1f} MB -> {g.end:.1f} MB ({g.percent:+.1f} %, limit +5 %; {g.slope:+.2f} MB/min); "
                      f"median {statistics.median(f(r) for r in first) / 1024:.1f} -> "
                      f"{statistics.median(f(r) for r in last) / 1024:.1f} MB")
    a, b = max(col(r, "fds") for r in first), max(col(r, "fds") for r in last)
    verdict.check("open fds", b <= a + FDS_LIMIT, f"highest {a} -> {b} (limit +{FDS_LIMIT})")
    a, b = max(col(r, "threads") for r in first), max(col(r, "threads") for r in last)
    verdict.check("threads", b <= a, f"highest {a} -> {b} (no growth)")
    verdict.note(f"     children PSS median {statistics.median(col(r, 'children_pss_kb') for r in first) / 1024:.1f} MB -> "
                 f"{statistics.median(col(r, 'children_pss_kb') for r in last) / 1024:.1f} MB; processes "
                 f"{max(col(r, 'processes') for r in first)} -> {max(col(r, 'processes') for r in last)}")


# The log: entries begin with "YYYY-MM-DD HH:MM:SS.mmm:[...]" on a line of their own, their text
# follows on the next lines; the texts are GBK, so the lines are matched as bytes.
STAMP = re.compile(rb"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3}:\[")


def last_connection_events(run):
    """The times of the last closed connection, login reply and PresentMsg in the run's logs."""
    last_close = last_login = last_present = None
    for path in sorted(glob.glob(os.path.join(run, "Log", "*.log"))):
        when = None
        with open(path, "rb") as f:
            for line in f:
                m = STAMP.match(line)
                if m:
                    when = datetime.datetime.strptime(m.group(1).decode(), "%Y-%m-%d %H:%M:%S")
                    continue
                if when is None:
                    continue
                if b"ClientSocket1Disconnect" in line:
                    last_close = when
                elif b'"key":"001"' in line and b'"success":true' in line:
                    last_login = when
                elif b"PresentMsg" in line:
                    last_present = when
    return last_close, last_login, last_present


def judge_run(verdict, run, pid, alive, now):
    crashes = sorted(os.path.basename(p) for p in glob.glob(os.path.join(run, "Log", "crash-*.txt")))
    verdict.check("crash reports", not crashes, ", ".join(crashes) if crashes else "none")
    verdict.check("terminal process", alive, f"pid {pid} " + ("still running" if alive else "has ended"))

    last_close, last_login, last_present = last_connection_events(run)
    fmt = lambda t: t.strftime("%H:%M:%S") if t else "never"
    logged_in = (last_login is not None and (last_close is None or last_login >= last_close)) or \
                (last_present is not None and (now - last_present).total_seconds() <= PRESENT_RECENT_S)
    verdict.check("logged in", logged_in,
                  f"last connection close {fmt(last_close)}, last login reply {fmt(last_login)}, "
                  f"last PresentMsg {fmt(last_present)}, now {fmt(now)}")


def judge(run, minutes, pid, alive, now=None):
    verdict = Verdict()
    judge_samples(verdict, read_samples(run), minutes)
    judge_run(verdict, run, pid, alive, now or datetime.datetime.now())
    return verdict


def main(argv):
    parser = argparse.ArgumentParser(prog="python3 -m soak.verdict", description=__doc__.splitlines()[0])
    parser.add_argument("run", help="the run folder")
    parser.add_argument("minutes", type=int, help="the run's length")
    parser.add_argument("pid", help="the terminal's process id")
    parser.add_argument("alive", help='"yes" if the terminal was still running at the end')
    args = parser.parse_args(argv)
    verdict = judge(args.run, args.minutes, args.pid, args.alive == "yes")
    print(verdict.text())
    return 0 if verdict.ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
