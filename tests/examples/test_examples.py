"""The examples of examples/ in the languages this build makes no program of,
built and run as their first lines tell a user to, over the built libraries:
each prints the line the README shows (ZARV_EXAMPLE_LINE). Python runs the
package in the sources, C# is built with Mono's mcs and run with mono, Pascal
with Free Pascal; VB runs nowhere here, so its example is checked against
the VB module it uses: every function, Type, field and constant it names is
one the module declares."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["ZARV_SOURCE"]
STATION = os.environ["ZARV_STATION_LIBRARY"]
LIBRARY = os.environ["ZARV_LIBRARY"]
LINE = os.environ["ZARV_EXAMPLE_LINE"] + "\n"
EXAMPLES = os.path.join(SOURCE, "examples")
BINDINGS = os.path.join(SOURCE, "bindings")


class Examples(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zarv-examples-")
        # The libraries by the names the loader searches for, as installed
        # in a folder it searches; the station finds its data beside itself.
        self.env = dict(os.environ, LD_LIBRARY_PATH=os.pathsep.join(
            (os.path.dirname(STATION), os.path.dirname(LIBRARY))))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def assertPrintsTheLine(self, command, cwd=None, env=None):
        done = subprocess.run(command, capture_output=True, timeout=120, cwd=cwd,
                              env=env or self.env)
        self.assertEqual((done.returncode, done.stdout.decode(), done.stderr.decode()),
                         (0, LINE, ""), command)

    def test_python(self):
        env = dict(os.environ, PYTHONPATH=os.path.join(BINDINGS, "python"))
        self.assertPrintsTheLine([sys.executable, os.path.join(EXAMPLES, "python", "beam.py")],
                                 cwd=self.folder, env=env)

    def test_csharp(self):
        program = os.path.join(self.folder, "Beam.exe")
        subprocess.run(["mcs", "-nologo", "-warnaserror", "-out:" + program,
                        os.path.join(EXAMPLES, "csharp", "Beam.cs"),
                        os.path.join(BINDINGS, "csharp", "Zarv.cs")], check=True, timeout=300)
        self.assertPrintsTheLine(["mono", program], cwd=self.folder)

    def test_pascal(self):
        subprocess.run(["fpc", "-vewn", "-Sew", "-Fu" + os.path.join(BINDINGS, "pascal"),
                        "-FE" + self.folder, "-Fl" + os.path.dirname(STATION),
                        "-Fl" + os.path.dirname(LIBRARY),
                        os.path.join(EXAMPLES, "pascal", "beam.pas")],
                       check=True, timeout=300, stdout=subprocess.DEVNULL)
        self.assertPrintsTheLine([os.path.join(self.folder, "beam")], cwd=self.folder)

    def test_vb_names_only_what_the_module_declares(self):
        with open(os.path.join(BINDINGS, "vb", "zarv_station.bas")) as f:
            module = f.read()
        with open(os.path.join(EXAMPLES, "vb", "Beam.bas"), "rb") as f:
            raw = f.read()
        # VB6 imports a module only with CR LF line ends, as the checkout gives.
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""))
        example = re.sub(r"'.*", "", raw.decode("ascii").replace("\r\n", "\n"))  # comments go
        declared = set(re.findall(r"^Public (?:Declare (?:PtrSafe )?)?(?:Function|Sub) (\w+)",
                                  module, re.M))
        constants = set(re.findall(r"^Public Const (\w+)", module, re.M))
        types = {name: set(re.findall(r"^\s+(\w+) As ", body, re.M))
                 for name, body in re.findall(r"^Public Type (\w+)\n(.*?)^End Type", module,
                                              re.M | re.S)}
        used = set(re.findall(r"\b((?:zarv|Zarv)\w+)\b", example))
        self.assertEqual(used - declared - constants - set(types), set())
        self.assertEqual({u for u in used if u.startswith("ZARV_")} - constants, set())
        self.assertTrue({"zarv_countries_open", "zarv_countries_resolve", "zarv_beam",
                         "zarv_countries_close"} <= used)
        # Each field read of a variable of a module's Type is one of its fields.
        variables = dict(re.findall(r"\bDim (\w+) As (zarv_\w+)", example))
        self.assertEqual(set(variables.values()), {"zarv_country", "zarv_paths"})
        for variable, field in re.findall(r"\b(\w+)\.(\w+)", example):
            if variable in variables:
                self.assertIn(field, types[variables[variable]], variable + "." + field)
        # And each call passes as many arguments as its declaration takes.
        for name, args in re.findall(r"\b(zarv_\w+)\(([^()]*)\)", example):
            declaration = re.search(r"Declare (?:PtrSafe )?(?:Function|Sub) %s Lib \"[^\"]+\" "
                                    r"\(([^)]*)\)" % name, module)
            taken = [p for p in declaration.group(1).replace("_\n", "").split(",") if p.strip()]
            given = [a for a in args.split(",") if a.strip()]
            self.assertEqual(len(given), len(taken), name)


if __name__ == "__main__":
    unittest.main()
