"""What the suites of zarv-host and the bindings share: where the built programs are, and
running them."""
import os
import subprocess
import tempfile
import time
import unittest

# The user's data folder of every run here: a fresh one, so that nothing of the
# user's is read or written, with the note on an old country file already
# given today (the shipped file is old; the note's own suite starts without).
_USER_DATA = tempfile.TemporaryDirectory(prefix="zarv-user-data-")
os.environ["ZARV_DATA_DIR"] = _USER_DATA.name
with open(os.path.join(_USER_DATA.name, "age-noted"), "w") as _stamp:
    _stamp.write("%d\n" % time.time())

HOST = os.environ["ZARV_HOST"]
LIBRARY = os.environ["ZARV_LIBRARY"]
SOURCE = os.environ["ZARV_SOURCE"]


def run(*args, cwd=None, timeout=300):
    """Runs zarv-host; returns (exit code, stdout, stderr) as text."""
    done = subprocess.run([HOST, "--library", LIBRARY, *args], cwd=cwd, capture_output=True,
                          timeout=timeout)
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


class FolderTest(unittest.TestCase):
    """A test with a temporary folder of its own."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="zarv-host-")
        self.folder = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()
