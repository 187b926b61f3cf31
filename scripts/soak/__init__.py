"""The soak run's Python parts (scripts/soak.sh runs them with PYTHONPATH=scripts):

  scenario  the stand-in platform's scenario for a run of a given length
  verdict   PASS or FAIL from the samples, the crash reports and the terminal's log
  plot      the samples drawn with gnuplot
"""
