"""The Python host (the package in examples/python), run from the sources,
gives what zarv-host gives."""
import os
import subprocess
import sys
import unittest

from host_test_support import LIBRARY, SOURCE, run


class PythonHost(unittest.TestCase):
    def python(self, *args, env=None):
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "examples", "python"),
                           **(env or {}))
        done = subprocess.run([sys.executable, "-m", "zarv", *args], capture_output=True,
                              timeout=60, env=environment)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_bearing_matches_zarv_host(self):
        for points in (("52.52", "13.405", "48.8566", "2.3522"), ("0", "0", "0", "-90"),
                       ("50", "10", "10", "10"), ("-81.6", "0", "81.6", "180")):
            self.assertEqual(self.python("--library", LIBRARY, "bearing", *points),
                             run("bearing", *points))

    def test_lookup_matches_zarv_host(self):
        for call in ("QA1AA", "QK0XYZ", "QF2RS", "QX0", ""):
            py = self.python("lookup", call, env={"ZARV_DLL_LIBRARY": LIBRARY})
            host = run("lookup", call)
            self.assertEqual(py[:2], host[:2], call)

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["lookup", "--help"], ["bearing", "-h"]):
            code, out, _ = self.python(*args)
            self.assertEqual(code, 0, args)
            self.assertIn("usage: zarv", out, args)
        code, out, _ = self.python("--version")
        self.assertEqual((code, out), (0, "zarv 1.0.0\n"))

    def test_a_library_that_cannot_be_found_is_named_clearly(self):
        code, out, err = self.python("bearing", "1", "2", "3", "4",
                                     env={"ZARV_DLL_LIBRARY": "/nonexistent/libzarv_dll.so.1"})
        self.assertEqual((code, out), (3, ""))
        self.assertIn("cannot load the zarv_dll library (/nonexistent/libzarv_dll.so.1:", err)
        self.assertNotIn("Traceback", err)

    def test_a_missing_index_gets_its_own_message(self):
        code, out, err = self.python("--library", LIBRARY, "lookup", "QA1", "--index",
                                     "/nonexistent/calls.idx")
        self.assertEqual((code, out), (3, ""))
        self.assertEqual(err, "zarv: cannot open the index /nonexistent/calls.idx:"
                         " No such file or directory\n")


if __name__ == "__main__":
    unittest.main()
