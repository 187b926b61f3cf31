"""The soak run's samples drawn by gnuplot into RUN/soak.png, the verdict in the title.

usage: python3 -m soak.plot RUN MINUTES

The exit status is gnuplot's.
"""
import os
import subprocess
import sys


def script(run, minutes, status):
    """The gnuplot script: PSS in MB on the left axis, descriptors and threads on the right."""
    samples = os.path.join(run, "samples.csv")
    return f"""\
set terminal pngcairo size 1200,650 font ",10"
set output "{os.path.join(run, "soak.png")}"
set datafile separator ","
set key outside bottom center horizontal
set title "Vireo soak, {minutes} min ({status})"
set xlabel "minutes"
set ylabel "PSS (MB)"
set y2label "count"
set ytics nomirror
set y2tics
set xrange [0:{minutes}]
set yrange [0:*]
set y2range [0:*]
set grid
plot "{samples}" skip 1 using ($1/60):(($4+$6)/1024) with lines lw 2 lc rgb "#7b1fa2" title "PSS total", \\
     "" skip 1 using ($1/60):($4/1024) with lines lw 2 lc rgb "#2e7d32" title "terminal PSS", \\
     "" skip 1 using ($1/60):($6/1024) with lines lw 2 lc rgb "#1565c0" title "children PSS", \\
     "" skip 1 using ($1/60):7 axes x1y2 with lines dt 2 lw 1.5 lc rgb "#e65100" title "fds", \\
     "" skip 1 using ($1/60):8 axes x1y2 with lines dt 3 lw 1.5 lc rgb "#424242" title "threads"
"""


def verdict_status(run):
    """The first line of the run's verdict ("PASS" or "FAIL"), empty if there is none."""
    try:
        with open(os.path.join(run, "verdict.txt")) as f:
            return f.readline().rstrip("\n")
    except OSError:
        return ""


def main(argv):
    if len(argv) != 2:
        print("usage: python3 -m soak.plot RUN MINUTES", file=sys.stderr)
        return 2
    run, minutes = argv
    try:
        return subprocess.run(["gnuplot"], input=script(run, minutes, verdict_status(run)),
                              text=True).returncode
    except OSError as e:
        print(f"soak: gnuplot: {e.strerror}", file=sys.stderr)
        return 127


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
