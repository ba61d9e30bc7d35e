#!/usr/bin/env python3
"""Drives the real Windows app under Wine as a person would.

Registers, creates a family, switches to Persian and back, signs out and signs in
again, checking what the window shows at each step and taking a screenshot of each.
Along the way every new home screen checks for an update against the run's own
HTTPS server: a 404, a document naming the installed version, a body that is not
JSON, one nested thirty thousand deep (which a parser without a bound leaves to
overflow the stack) and one longer than a version document needs give no dialog, and
the app lives on; a newer version gives the dialog, in English and, after a change of
language, in Persian, and its download button opens the link through the handler
that the harness registered for the link's scheme.
The service, the update server and the app are started by the harness (harness.py).
"""
import json
import re
import sys
import time

from harness import LINK_SCHEME, main, step

INSTALLED = "1.0.0"  # the product version of the program's version resource, up to its "+"
DOWNLOAD_LINK = f"{LINK_SCHEME}:tovela-1.1.0?from=update-dialog"
OFFER = json.dumps({"version": "1.1.0", "apk_url": DOWNLOAD_LINK})

# The update dialog's texts, and the chip once the check has ended, per language.
ENGLISH = {"title": "New update available", "later": "Later", "download": "Download update",
           "content": f"New version: 1.1.0\nCurrent version: {INSTALLED}", "ready": "App ready"}
PERSIAN = {"title": "نسخه جدید در دسترس است", "later": "بعدا\u064B",
           "download": "دانلود به\u200Cروزرسانی",
           "content": f"نسخه جدید: 1.1.0\nنسخه فعلی: {INSTALLED}", "ready": "اپ آماده استفاده است"}


def labelled(entries, label, role=None):
    return next((e for e in entries if e["label"] == label and role in (None, e["role"])), None)


def check_ended_without_offer(run, requests_before, texts):
    """The home screen's update check asked the run's server (so the secure connection
    held) and ended: its chip reads ready, and no dialog came with it."""
    run.app.wait_for("the update check's request",
                     lambda _: run.updates.requests > requests_before)
    entries = run.app.wait_for("the chip after the check",
                               lambda entries: labelled(entries, texts["ready"]) and entries)
    titles = [t["title"] for t in (ENGLISH, PERSIAN) if labelled(entries, t["title"])]
    assert not titles, f"an update dialog came: {titles}"


def find_offer(app, texts):
    """The update dialog with its texts in the language of `texts`, and the chip
    already ready behind it; returns its two buttons."""
    app.find("the update dialog's title", label=texts["title"])
    app.find("the offered and the installed version", label=texts["content"])
    app.find("the chip behind the dialog", label=texts["ready"])
    return (app.find("the later button", role="button", label=texts["later"]),
            app.find("the download button", role="button", label=texts["download"]))


def toggle_language(app, toggle_label, home_title):
    app.click(app.find("the language toggle", role="button", label=toggle_label))
    app.find("the home screen in the new language", label=home_title)


def read_link_record(run):
    try:
        with open(run.link_record, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def run_flow(run):
    app = run.app

    step("the splash screen")
    app.find("the splash title", label="Tovela", since=0)
    app.screenshot("splash")

    step("the login screen after the splash")
    app.find("the e-mail field", role="textField", label="Email")
    app.screenshot("login")

    step("an empty form is refused")
    shown = app.mark()
    app.click(app.find("the sign-in button", role="button", label="Login"))
    app.find("the complaint", label="Please fill all fields", since=shown)

    step("register a new account; the update server answers 404: no dialog")
    requests = run.updates.requests
    email = f"e2e-{int(time.time())}@example.com"
    app.fill("Email", email)
    app.fill("Password", "correct horse")
    app.click(app.find("the registration button", role="button", label="Register"))
    app.find("the home screen", label="Welcome back")
    app.find("the signed-in address", label=f"Logged in as: {email}")
    app.find("the empty list", label="No families yet")
    check_ended_without_offer(run, requests, ENGLISH)
    app.screenshot("home")

    step("create a family")
    app.fill("Family name", "  E2E Family  ")
    shown = app.mark()
    app.click(app.find("the create button", role="button", label="Create Family"))
    created = app.find("the confirmation", prefix="Family created. Invite code: TVL-",
                       since=shown)
    code = created["label"].split(": ", 1)[1]
    assert re.fullmatch(r"TVL-[A-HJ-NP-Z2-9]{6}", code), code
    app.find("the new family in the live list", label="E2E Family")
    app.find("the owner badge", label="Owner")
    app.screenshot("family-created")

    step("switch to Persian; the document names the installed version: no dialog")
    run.updates.answer(200, json.dumps({"version": INSTALLED, "apk_url": DOWNLOAD_LINK}))
    requests = run.updates.requests
    toggle_language(app, "Change language", "خانه توولا")
    app.find("the family in the Persian list", label="E2E Family")
    check_ended_without_offer(run, requests, PERSIAN)
    app.screenshot("home-persian")

    step("switch back to English; the body is not JSON: no dialog")
    run.updates.answer(200, "<html>not a version document</html>")
    requests = run.updates.requests
    toggle_language(app, "تغییر زبان", "Tovela Home")
    check_ended_without_offer(run, requests, ENGLISH)

    step("switch to Persian; a document nested thirty thousand deep: no dialog, the app lives")
    run.updates.answer(200, '{"version":' + "[" * 30000 + "]" * 30000 + ',"apk_url":"u"}')
    requests = run.updates.requests
    toggle_language(app, "Change language", "خانه توولا")
    check_ended_without_offer(run, requests, PERSIAN)
    app.find("the family in the list as before", label="E2E Family")

    step("switch back to English; an offer padded beyond what a version document needs: "
         "no dialog")
    run.updates.answer(200, json.dumps({"version": "1.1.0", "apk_url": DOWNLOAD_LINK,
                                        "padding": " " * (64 * 1024)}))
    requests = run.updates.requests
    toggle_language(app, "تغییر زبان", "Tovela Home")
    check_ended_without_offer(run, requests, ENGLISH)

    step("sign out and sign in again; a newer version is offered")
    run.updates.answer(200, OFFER)
    app.click(app.find("the sign-out button", role="button", label="Logout"))
    app.find("the login screen", role="textField", label="Email")
    app.fill("Email", email.upper())
    app.fill("Password", "correct horse")
    app.click(app.find("the sign-in button", role="button", label="Login"))
    app.find("the home screen again", label="Welcome back")
    later, download = find_offer(app, ENGLISH)
    assert later["x"] < download["x"], "in English, Later stands left of Download update"
    app.screenshot("update-offer")

    step("Later closes the dialog and does nothing else")
    app.click(later)
    app.absent("the dialog gone", ENGLISH["title"])
    app.find("the family behind it", label="E2E Family")
    app.find("the chip", label=ENGLISH["ready"])
    app.screenshot("signed-in-again")

    step("switch to Persian: the check runs again and the dialog comes right to left")
    toggle_language(app, "Change language", "خانه توولا")
    later, download = find_offer(app, PERSIAN)
    assert later["x"] > download["x"], "right to left, Later stands right of Download update"
    app.screenshot("update-offer-persian")
    assert read_link_record(run) is None, "Later opened the link"

    step("Download update closes the dialog and opens the link with the system's handler")
    app.click(download)
    app.absent("the dialog gone", PERSIAN["title"])
    app.wait_for("the link handler's record", lambda _: read_link_record(run))
    assert read_link_record(run) == DOWNLOAD_LINK, read_link_record(run)
    app.find("the Persian home screen", label="خانه توولا")


if __name__ == "__main__":
    sys.exit(main(run_flow))
