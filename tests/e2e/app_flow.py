#!/usr/bin/env python3
"""Drives the real Windows app under Wine as a person would.

Starts the backend service on a fresh database, starts the app with the engine's
test switch (which writes the visible texts and controls with their rectangles
after every frame), and then registers, creates a family, switches to Persian and
back, signs out and signs in again, checking what the window shows at each step and
taking a screenshot of each. Needs a display (the test command's virtual one).
Exit status 77 means the parts to test are not built (skipped).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

STEP_TIMEOUT = 60.0


def cache_value(cache, name):
    with open(cache, encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"^{name}:[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    raise SystemExit(f"{name} is not set in {cache}")


class Backend:
    def __init__(self, binary, data, project, api_key, listen):
        subprocess.run([binary, "add-project", "--data", data, "--id", project,
                        "--api-key", api_key], check=True, stdout=subprocess.DEVNULL)
        self.process = subprocess.Popen([binary, "serve", "--data", data, "--listen", listen],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        deadline = time.time() + 30
        while time.time() < deadline:
            line = self.process.stdout.readline()
            if line.startswith("listening on"):
                return
            if self.process.poll() is not None:
                break
        raise SystemExit("the backend service did not start")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class App:
    def __init__(self, wine_run, exe, out):
        self.out = out
        self.semantics = os.path.join(out, "semantics.jsonl")
        if os.path.exists(self.semantics):
            os.remove(self.semantics)
        env = dict(os.environ, TOVELA_ENGINE_SEMANTICS_FILE="Z:" + self.semantics.replace("/", "\\"))
        self.log = open(os.path.join(out, "app.log"), "w")
        self.process = subprocess.Popen([wine_run, exe], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.shots = 0

    def frame(self):
        try:
            with open(self.semantics, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f if line.strip()]
        except (OSError, ValueError):
            return None, []
        if not lines:
            return None, []
        return lines[0], lines[1:]

    def wait_for(self, description, predicate, timeout=STEP_TIMEOUT):
        deadline = time.time() + timeout
        while time.time() < deadline:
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

    def find(self, description, role=None, label=None, prefix=None, enabled=None):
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
        return self.wait_for(description, match)

    def absent(self, description, label):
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

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.out, f"{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], check=False)
        print(f"  screenshot {path}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()


def fill(app, field_label, text):
    field = app.find(f"the field '{field_label}'", role="textField", label=field_label)
    app.click(field)
    app.type(text)


def run_flow(app):
    step = lambda name: print(f"step: {name}", flush=True)

    step("the splash screen")
    app.find("the splash title", label="Tovela")
    app.screenshot("splash")

    step("the login screen after the splash")
    app.find("the e-mail field", role="textField", label="Email")
    app.screenshot("login")

    step("an empty form is refused")
    app.click(app.find("the sign-in button", role="button", label="Login"))
    app.find("the complaint", label="Please fill all fields")

    step("register a new account")
    email = f"e2e-{int(time.time())}@example.com"
    fill(app, "Email", email)
    fill(app, "Password", "correct horse")
    app.click(app.find("the registration button", role="button", label="Register"))
    app.find("the home screen", label="Welcome back")
    app.find("the signed-in address", label=f"Logged in as: {email}")
    app.find("the empty list", label="No families yet")
    app.screenshot("home")

    step("create a family")
    fill(app, "Family name", "  E2E Family  ")
    app.click(app.find("the create button", role="button", label="Create Family"))
    created = app.find("the confirmation", prefix="Family created. Invite code: TVL-")
    code = created["label"].split(": ", 1)[1]
    assert re.fullmatch(r"TVL-[A-HJ-NP-Z2-9]{6}", code), code
    app.find("the new family in the live list", label="E2E Family")
    app.find("the owner badge", label="Owner")
    app.screenshot("family-created")

    step("switch to Persian and back")
    app.click(app.find("the language toggle", role="button", label="Change language"))
    app.find("the Persian home screen", label="خانه توولا")
    app.find("the family in the Persian list", label="E2E Family")
    app.screenshot("home-persian")
    app.click(app.find("the language toggle in Persian", role="button", label="تغییر زبان"))
    app.find("the English home screen", label="Tovela Home")

    step("sign out and sign in again")
    app.click(app.find("the sign-out button", role="button", label="Logout"))
    app.find("the login screen", role="textField", label="Email")
    fill(app, "Email", email.upper())
    fill(app, "Password", "correct horse")
    app.click(app.find("the sign-in button", role="button", label="Login"))
    app.find("the home screen again", label="Welcome back")
    app.find("the family after signing in", label="E2E Family")
    app.screenshot("signed-in-again")


def main():
    parser = argparse.ArgumentParser()
    for name in ("app", "backend", "cache", "wine-run", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for path in (args.app, args.backend):
        if not os.path.exists(path):
            print(f"skipped: {path} is not built")
            return 77
    if not os.environ.get("DISPLAY"):
        print("skipped: no display")
        return 77
    os.makedirs(args.out, exist_ok=True)

    backend = Backend(args.backend, tempfile.mkdtemp(prefix="tovela-e2e-"),
                      cache_value(args.cache, "TOVELA_BACKEND_PROJECT_ID"),
                      cache_value(args.cache, "TOVELA_BACKEND_API_KEY"),
                      cache_value(args.cache, "TOVELA_BACKEND_AUTH_DOMAIN"))
    app = App(args.wine_run, args.app, args.out)
    try:
        run_flow(app)
        print("1 passed, 0 failed")
        return 0
    except AssertionError as failure:
        app.screenshot("failure")
        print(f"failed: {failure}")
        print("0 passed, 1 failed")
        return 1
    finally:
        app.stop()
        backend.stop()


if __name__ == "__main__":
    sys.exit(main())
