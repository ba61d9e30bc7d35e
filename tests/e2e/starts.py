#!/usr/bin/env python3
"""The real Windows app under Wine starts many times in a row, and every start gets
from the splash screen to the login screen.

A start that does not get there within the harness's bound fails the test, which then
says whether the window was frozen (two screenshots a second apart alike) or still
moving, and keeps where each of the process's threads was then. The splash and the
sign-in gate's waiting page both show a spinner, whose arcs once ended the UI thread
at random inside Wine's GDI+: about one start in fifty then froze on its splash, its
window left as it was by the threads that lived on.
The service, the update server and the app are started by the harness (harness.py).
"""
import os
import subprocess
import sys
import time

from harness import main, step

STARTS = 10


def window_frozen(app, name):
    """True when two screenshots of the screen a second apart are alike."""
    shots = [os.path.join(app.out, f"{name}-{i}.png") for i in (1, 2)]
    for i, shot in enumerate(shots):
        if i:
            time.sleep(1)
        subprocess.run(["import", "-window", "root", shot], check=False)
    compared = subprocess.run(["compare", "-metric", "AE", *shots, "null:"],
                              capture_output=True, text=True)
    return compared.stderr.strip().split()[:1] == ["0"]


def thread_backtraces(run, name):
    """Writes where each thread of the prefix's processes is (winedbg's "bt all") to a
    file of the test's output, and returns its path."""
    path = os.path.join(run.app.out, f"{name}-threads.txt")
    # scripts/wine-run keeps Wine's debugger from starting on a crash; here it is wanted.
    env = dict(os.environ, TOVELA_WINEPREFIX=run.args.prefix, WINEDLLOVERRIDES="mscoree,mshtml=")
    with open(path, "w") as f:
        subprocess.run([run.args.wine_run, "winedbg", "--command", "bt all"], env=env, stdout=f,
                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, check=False)
    return path


def starts_flow(run):
    app = run.app
    seconds = []
    for start in range(1, STARTS + 1):
        if start > 1:
            app = run.start_app()
        try:
            step(f"start {start}: from the splash to the login screen")
            began = time.monotonic()
            try:
                app.find("the login screen", role="textField", label="Email")
            except AssertionError as failure:
                state = "frozen" if window_frozen(app, f"start-{start}") else "still moving"
                threads = thread_backtraces(run, f"start-{start}")
                raise AssertionError(f"start {start}: {failure} (the window was {state}; "
                                     f"its threads: {threads})")
            seconds.append(time.monotonic() - began)
        finally:
            app.stop()
    print(f"  {STARTS} starts reached the login screen, the slowest after {max(seconds):.1f} s")


if __name__ == "__main__":
    sys.exit(main(starts_flow))
