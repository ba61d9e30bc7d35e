#!/usr/bin/env python3
"""Drives the real Windows app under Wine as a person would.

Registers, creates a family, switches to Persian and back, signs out and signs in
again, checking what the window shows at each step and taking a screenshot of each.
The service and the app are started by the harness (harness.py).
"""
import re
import sys
import time

from harness import main, step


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

    step("register a new account")
    email = f"e2e-{int(time.time())}@example.com"
    app.fill("Email", email)
    app.fill("Password", "correct horse")
    app.click(app.find("the registration button", role="button", label="Register"))
    app.find("the home screen", label="Welcome back")
    app.find("the signed-in address", label=f"Logged in as: {email}")
    app.find("the empty list", label="No families yet")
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
    app.fill("Email", email.upper())
    app.fill("Password", "correct horse")
    app.click(app.find("the sign-in button", role="button", label="Login"))
    app.find("the home screen again", label="Welcome back")
    app.find("the family after signing in", label="E2E Family")
    app.screenshot("signed-in-again")


if __name__ == "__main__":
    sys.exit(main(run_flow))
