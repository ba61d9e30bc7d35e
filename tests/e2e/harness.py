"""What the end-to-end tests share: the backend service, the app in its real window
under Wine, and a runner that starts them, with the update server
(update_server.py), around a test's steps.

Every address a run uses is on loopback and chosen free when the run starts: the
service and the update server listen on ports that the system picks, and the app
under test (the test build of the app library, see app/src/endpoints.h) is told
both addresses in its environment. So two runs on one machine, or a run beside
`scripts/run`, never share a port, and nothing leaves the machine.

The app runs in the suite's own Wine prefix (wine_prefix.py) and starts signed out.
The update server answers 404 until a test serves a document, so no update dialog
covers the screens of a test that does not look for one.

A test script calls `main(flow)`; `flow` gets the `TestRun` and raises
AssertionError on a failure. Exit status 77 means the parts to test are not built
or there is no display (skipped).
"""
import argparse
import dataclasses
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import typing

from update_server import TestAuthority, UpdateServer
from wine_prefix import WinePrefix, windows_path

# A bound on each wait for the window, only a hang exceeds.
STEP_TIMEOUT = 120.0
LOOPBACK = "127.0.0.1"


def cache_value(cache, name):
    with open(cache, encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"^{name}:[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    raise SystemExit(f"{name} is not set in {cache}")


def stop_process(process):
    """Ends a process of ours: asked first, killed if it does not end within 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Backend:
    """The backend service on a fresh database, listening on loopback.

    The first start takes the port that the system picks; `stop` and `start` again
    (an outage) keep that port, so the app finds the service where it was.
    """

    def __init__(self, binary, project, api_key):
        self.binary = binary
        self.data = tempfile.mkdtemp(prefix="tovela-e2e-")
        self.port = 0
        self.process = None
        subprocess.run([binary, "add-project", "--data", self.data, "--id", project,
                        "--api-key", api_key], check=True, stdout=subprocess.DEVNULL)
        self.start()

    @property
    def address(self):
        return f"{LOOPBACK}:{self.port}"

    def start(self):
        self.process = subprocess.Popen(
            [self.binary, "serve", "--data", self.data, "--listen", f"{LOOPBACK}:{self.port}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        # The service says "listening on HOST:PORT" once it accepts connections.
        for line in self.process.stdout:
            m = re.match(r"listening on [^ ]+:(\d+)$", line.strip())
            if m:
                self.port = int(m.group(1))
                # Keep reading what it prints after, so that it never blocks on a full pipe.
                threading.Thread(target=self.process.stdout.read, daemon=True).start()
                return
        self.process.wait()
        raise SystemExit(f"the backend service did not start (status {self.process.returncode})")

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
            self.process = None

    def close(self):
        """Stops the service for good and removes its database."""
        self.stop()
        shutil.rmtree(self.data, ignore_errors=True)


class App:
    """The Windows app under Wine, started with the engine's test switch, which
    writes the visible texts and controls with their rectangles after every frame,
    and keeps the history of what they were (engine/src/semantics_writer.h).

    Something on screen for a moment only (the splash, a message that goes by
    itself) is looked for in that history, since a mark taken before the action
    that brings it: `find(..., since=app.mark())`. A poll of the last frame alone
    could miss it on a loaded machine.
    """

    def __init__(self, prefix, exe, out, environment):
        self.out = out
        self.semantics = os.path.join(out, "semantics.jsonl")
        self.history = []  # the entries of each frame that showed something new
        self.history_read = 0  # bytes of the history file taken into self.history
        for path in (self.semantics, self.semantics + ".history"):
            if os.path.exists(path):
                os.remove(path)
        env = dict(prefix.env, TOVELA_ENGINE_SEMANTICS_FILE=windows_path(self.semantics),
                   **environment)
        self.log = open(os.path.join(out, "app.log"), "w")
        self.process = subprocess.Popen([prefix.wine_run, exe], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.shots = 0

    def frame(self):
        """The header and the entries of the last frame written, or (None, [])."""
        try:
            with open(self.semantics, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f if line.strip()]
        except (OSError, ValueError):
            return None, []
        if not lines:
            return None, []
        return lines[0], lines[1:]

    def frames_since(self, mark):
        """The entries of each frame in the history from `mark` on, oldest first."""
        try:
            with open(self.semantics + ".history", "rb") as f:
                f.seek(self.history_read)
                added = f.read()
        except OSError:
            added = b""
        complete = added[:added.rfind(b"\n") + 1]  # a line is whole once its break is written
        self.history_read += len(complete)
        for line in complete.decode("utf-8").splitlines():
            self.history.append(json.loads(line)["entries"])
        return self.history[mark:]

    def mark(self):
        """A mark for `find(..., since=...)`: what the history holds so far."""
        return len(self.frames_since(0))

    def wait_for(self, description, predicate, timeout=STEP_TIMEOUT):
        """Waits until `predicate(entries)` of a frame gives a true value and returns it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"the app ended (status {self.process.returncode}) "
                                     f"while waiting for {description}")
            header, entries = self.frame()
            if header is not None:
                found = predicate(entries)
                if found:
                    return found
            time.sleep(0.2)
        header, entries = self.frame()
        labels = [e["label"] for e in entries]
        raise AssertionError(f"timed out waiting for {description}; visible: {labels}")

    def find(self, description, role=None, label=None, prefix=None, enabled=None, since=None):
        """Waits for an entry that matches every criterion given and returns it: in the
        last frame, or with `since` (a mark) in any frame shown from the mark on."""
        def match(entries):
            for e in entries:
                if role and e["role"] != role:
                    continue
                if label is not None and e["label"] != label:
                    continue
                if prefix is not None and not e["label"].startswith(prefix):
                    continue
                if enabled is not None and e.get("enabled") != enabled:
                    continue
                return e
            return None
        if since is None:
            return self.wait_for(description, match)
        return self.wait_for(description, lambda _: next(
            (e for e in map(match, self.frames_since(since)) if e), None))

    def absent(self, description, label):
        """Waits for a frame without an entry labelled `label`."""
        return self.wait_for(description,
                             lambda entries: all(e["label"] != label for e in entries) or None)

    def click(self, entry):
        header, _ = self.frame()
        x = header["screenX"] + entry["x"] + entry["width"] // 2
        y = header["screenY"] + entry["y"] + entry["height"] // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
        time.sleep(0.3)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
        time.sleep(0.3)

    def fill(self, field_label, text):
        field = self.find(f"the field '{field_label}'", role="textField", label=field_label)
        self.click(field)
        self.type(text)

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.out, f"{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], check=False)
        print(f"  screenshot {path}")

    def stop(self):
        stop_process(self.process)
        self.log.close()


@dataclasses.dataclass
class TestRun:
    args: argparse.Namespace
    backend: Backend
    # The version document's server; it answers 404 until the test says otherwise.
    updates: UpdateServer
    # Where the handler of LINK_SCHEME links writes the link it was given.
    link_record: str
    app: App
    # Starts the app once more, as `app` was started; the caller stops it.
    start_app: typing.Callable[[], App]


# Links of this scheme open the link-recording program (--link-target).
LINK_SCHEME = "tovela-e2e-download"


def step(name):
    print(f"step: {name}", flush=True)


def main(flow):
    """Parses the test's arguments, starts the service, the update server and the app,
    runs `flow(run)` and reports; returns the exit status."""
    parser = argparse.ArgumentParser()
    for name in ("app", "backend", "cache", "wine-run", "prefix", "trust-ca", "link-target",
                 "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for path in (args.app, args.backend, args.trust_ca, args.link_target):
        if not os.path.exists(path):
            print(f"skipped: {path} is not built")
            return 77
    if not os.environ.get("DISPLAY"):
        print("skipped: no display")
        return 77
    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        if name.endswith(".png"):
            os.remove(os.path.join(args.out, name))
    link_record = os.path.join(args.out, "opened-link.txt")
    if os.path.exists(link_record):
        os.remove(link_record)

    prefix = WinePrefix(args.wine_run, args.prefix)
    app = None
    cleanups = []
    try:
        prefix.start()
        cleanups.append(prefix.stop)
        prefix.forget_sessions()
        authority = TestAuthority()
        cleanups.append(authority.remove)
        backend = Backend(args.backend, cache_value(args.cache, "TOVELA_BACKEND_PROJECT_ID"),
                          cache_value(args.cache, "TOVELA_BACKEND_API_KEY"))
        cleanups.append(backend.close)
        updates = UpdateServer(authority)
        cleanups.append(updates.stop)
        prefix.trust_authority(args.trust_ca, authority.certificate_der)
        cleanups.append(lambda: prefix.distrust_authority(args.trust_ca, authority.certificate_der))
        prefix.register_link_scheme(LINK_SCHEME, args.link_target)
        cleanups.append(lambda: prefix.unregister_link_scheme(LINK_SCHEME))
        environment = {
            "TOVELA_E2E_BACKEND_ADDRESS": backend.address,
            "TOVELA_E2E_UPDATE_HOST": updates.host,
            # Inherited by the handler program that the app's link opens.
            "TOVELA_LINK_TARGET_OUT": windows_path(link_record),
        }
        start_app = lambda: App(prefix, args.app, args.out, environment)
        app = start_app()
        cleanups.append(app.stop)
        flow(TestRun(args, backend, updates, link_record, app, start_app))
        print("1 passed, 0 failed")
        return 0
    except AssertionError as failure:
        if app is not None:
            app.screenshot("failure")
        print(f"failed: {failure}")
        print("0 passed, 1 failed")
        return 1
    finally:
        for cleanup in reversed(cleanups):
            try:
                cleanup()
            except (OSError, subprocess.CalledProcessError) as error:
                print(f"warning: cleaning up failed: {error}")
