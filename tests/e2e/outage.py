#!/usr/bin/env python3
"""The real Windows app under Wine lives through outages of the backend service.

Round after round the service is stopped and started again while the screens run:
the live list reconnects by itself and shows a family that another device of the
same person added meanwhile; a creation sent as the service stops, a join and a
sign-in while it is down each end with their message; signing out while it is down
still leads to the login screen; once the service is back, signing in brings the
home screen and the list again. The app's process must live through every round:
its screens are full of spinners while the service is down.
The service, the update server and the app are started by the harness (harness.py).
"""
import json
import sys
import time
import urllib.request

from harness import cache_value, main, step

ROUNDS = 4
PASSWORD = "correct horse"


class OtherDevice:
    """The same person signed in elsewhere, speaking the service's protocol directly."""

    def __init__(self, run, email):
        self.address = run.backend.address
        self.headers = {"X-Tovela-Project": cache_value(run.args.cache, "TOVELA_BACKEND_PROJECT_ID"),
                        "X-Tovela-Api-Key": cache_value(run.args.cache, "TOVELA_BACKEND_API_KEY"),
                        "Content-Type": "application/json"}
        session = self.call("/v1/accounts/sign-in", {"email": email, "password": PASSWORD})
        self.uid = session["user"]["uid"]
        self.headers["Authorization"] = "Bearer " + session["token"]

    def call(self, path, body):
        request = urllib.request.Request(f"http://{self.address}{path}", method="POST",
                                         data=json.dumps(body).encode(), headers=self.headers)
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.load(answer)

    def add_family(self, name, invite_code):
        text = lambda value: {"text": value}
        self.call("/v1/collections/families/documents", {
            "fields": {"name": text(name), "ownerId": text(self.uid),
                       "members": {"array": [text(self.uid)]},
                       "memberCount": {"integer": "1"}, "inviteCode": text(invite_code)},
            "transforms": [{"field": "createdAt", "serverTimestamp": True}]})


def message(app, since, *prefixes):
    """A message shown from the mark `since` on that starts with one of `prefixes`."""
    def match(entries):
        return next((e["label"] for e in entries
                     if any(e["label"].startswith(p) for p in prefixes)), None)
    return app.wait_for(" or ".join(map(repr, prefixes)),
                        lambda _: next(filter(None, map(match, app.frames_since(since))), None))


def press(app, description, label):
    """Presses the enabled button `label`; returns the history mark taken before."""
    button = app.find(description, role="button", label=label, enabled=True)
    shown = app.mark()
    app.click(button)
    return shown


def check_alive(run, when):
    assert run.app.process.poll() is None, f"the app ended {when}"


def outage_flow(run):
    app, backend = run.app, run.backend

    step("register and create a family")
    app.find("the login screen", role="textField", label="Email")
    email = f"outage-{int(time.time())}@example.com"
    app.fill("Email", email)
    app.fill("Password", PASSWORD)
    press(app, "the registration button", "Register")
    app.find("the home screen", label="Welcome back")
    app.fill("Family name", "Outage Family")
    shown = press(app, "the create button", "Create Family")
    code = message(app, shown, "Family created. Invite code: ").split(": ", 1)[1]
    app.find("the family in the live list", label="Outage Family")
    other_device = OtherDevice(run, email)

    for round in range(1, ROUNDS + 1):
        step(f"round {round}: the live list reconnects by itself after a short outage")
        backend.stop()
        time.sleep(1)
        backend.start()
        other_device.add_family(f"Round {round}", f"TVL-RNDAA{round + 1}")
        app.find("the family added meanwhile", label=f"Round {round}")

        step(f"round {round}: create as the service stops, then join and sign in while it is down")
        app.fill("Family name", f"Created {round}")
        shown = press(app, "the create button", "Create Family")
        backend.stop()  # the creation may or may not have reached it
        message(app, shown, "Family created. Invite code: ", "Create family failed: ")
        app.fill("Invite code", code)
        shown = press(app, "the join button", "Join Family")
        message(app, shown, "Join family failed: ")
        press(app, "the sign-out button", "Logout")
        app.find("the login screen", role="textField", label="Email")
        app.fill("Email", email)
        app.fill("Password", PASSWORD)
        shown = press(app, "the sign-in button", "Login")
        message(app, shown, "Login failed: ")
        check_alive(run, "while the service was down")

        step(f"round {round}: the service is back")
        backend.start()
        press(app, "the sign-in button", "Login")
        app.find("the home screen", label="Welcome back")
        newest = {f"Round {round}", f"Created {round}"}
        app.wait_for("the newest family in the list",
                     lambda entries: any(e["label"] in newest for e in entries))
        check_alive(run, "after the outage")
    app.screenshot("after-outages")


if __name__ == "__main__":
    sys.exit(main(outage_flow))
