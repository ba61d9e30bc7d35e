"""The end-to-end tests' own Wine prefix (<build>/e2e/wineprefix), apart from the
one that the build's other tests and `scripts/run` use: what the tests set up in it
(trust in a test certificate authority, a link scheme, a clean session) never
reaches a prefix that a person uses. It is made on first use and kept; while a test
runs, it has one wineserver of its own.
"""
import os
import shutil
import subprocess
import tempfile


def windows_path(path):
    """The path as a Windows program sees it under Wine (drive Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    def __init__(self, wine_run, folder):
        self.wine_run = wine_run
        self.folder = folder
        self.env = dict(os.environ, TOVELA_WINEPREFIX=folder)
        self._server_env = dict(os.environ, WINEPREFIX=folder, WINEDEBUG="-all")

    def start(self):
        """Makes the prefix if it is new, then keeps its wineserver and system
        processes running until `stop`, so that the test's many Wine programs do not
        start them each anew."""
        os.makedirs(os.path.dirname(self.folder), exist_ok=True)
        # First: scripts/wine-run waits for the wineserver to end after making a prefix.
        self.run("cmd", "/c", "exit")
        # Status 2 when the server is still up from that command; it then ends a few
        # seconds after the last program, and the next one starts it again.
        subprocess.run(["wineserver", "-p"], env=self._server_env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        """Ends every process of the prefix and its wineserver."""
        subprocess.run(["wineserver", "-k"], env=self._server_env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, *command):
        subprocess.run([self.wine_run, *command], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def forget_sessions(self):
        """Removes what the app remembers of a sign-in, so that it starts signed out."""
        users = os.path.join(self.folder, "drive_c", "users")
        for user in os.listdir(users) if os.path.isdir(users) else []:
            shutil.rmtree(os.path.join(users, user, "AppData", "Local", "Tovela", "sessions"),
                          ignore_errors=True)

    def trust_authority(self, helper, certificate_der):
        self.run(helper, "add", windows_path(certificate_der))

    def distrust_authority(self, helper, certificate_der):
        self.run(helper, "remove", windows_path(certificate_der))

    def register_link_scheme(self, scheme, handler):
        """Links "SCHEME:..." open `handler` with the link as its one argument."""
        command = f'"{windows_path(handler)}" "%1"'.replace("\\", "\\\\").replace('"', '\\"')
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as f:
            f.write("Windows Registry Editor Version 5.00\n\n"
                    f"[HKEY_CLASSES_ROOT\\{scheme}]\n"
                    f'@="URL:{scheme}"\n'
                    '"URL Protocol"=""\n\n'
                    f"[HKEY_CLASSES_ROOT\\{scheme}\\shell\\open\\command]\n"
                    f'@="{command}"\n')
        try:
            self.run("reg", "import", windows_path(f.name))
        finally:
            os.remove(f.name)

    def unregister_link_scheme(self, scheme):
        self.run("reg", "delete", f"HKEY_CLASSES_ROOT\\{scheme}", "/f")
