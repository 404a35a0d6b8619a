"""examples/python/zarv.py, the Python host, gives what zarv-host gives."""
import os
import subprocess
import sys
import unittest

from host_test_support import LIBRARY, SOURCE, run


class PythonHost(unittest.TestCase):
    def python(self, *args):
        script = os.path.join(SOURCE, "examples", "python", "zarv.py")
        done = subprocess.run([sys.executable, script, "--library", LIBRARY, *args],
                              capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_bearing_matches_zarv_host(self):
        for points in (("52.52", "13.405", "48.8566", "2.3522"), ("0", "0", "0", "-90")):
            self.assertEqual(self.python("bearing", *points), run("bearing", *points))

    def test_lookup_matches_zarv_host(self):
        for call in ("QA1AA", "QK0XYZ", "QF2RS", "QX0", ""):
            py = self.python("lookup", call)
            host = run("lookup", call)
            self.assertEqual(py[:2], host[:2], call)


if __name__ == "__main__":
    unittest.main()
