"""An index rebuilt while it is read, and builds that are killed or told to
stop: zarv-host and the Python package answer from one whole version of the
index or say that it kept changing, never with another key's value, and a
build leaves the old index or the new one, never a mixed pair."""
import ctypes
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

from host_test_support import HOST, LIBRARY, SOURCE, FolderTest, run

sys.path.insert(0, os.path.join(SOURCE, "bindings", "python"))
import zarv  # noqa: E402

FILE_FAULTS = os.environ.get("ZARV_FILE_FAULTS")
# A stand-in for zarv_dll that runs a hook just before a chosen key read.
FORWARDING = os.environ.get("ZARV_FORWARDING_LIBRARY")
HOOK = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def calls_csv(count, extra):
    """K00000... with values V00000...; the extra keys A00000... sort first, so
    that every K key sits elsewhere in the index with them than without."""
    rows = ["A%05d,W%05d" % (i, i) for i in range(extra)]
    rows += ["K%05d,V%05d" % (i, i) for i in range(count)]
    return ("\n".join(rows) + "\n").encode()


def names(folder):
    return sorted(os.listdir(folder))


class Rebuilds(FolderTest):
    """Look-ups of a key that every version holds, run while the index is
    rebuilt over and over with and without the extra keys."""
    ROUNDS = 40

    def setUp(self):
        super().setUp()
        self.small = self.write("small.csv", calls_csv(20000, 0))
        self.large = self.write("large.csv", calls_csv(20000, 3000))
        self.assertEqual(run("build", self.small, self.path("calls"))[0], 0)
        self.index = self.path("calls.idx")

    def rebuild_while(self, look_up):
        """Runs look_up() in two threads until ROUNDS rebuilds are done; returns
        every answer."""
        answers, done = [], threading.Event()

        def reader():
            while not done.is_set():
                answers.append(look_up())

        readers = [threading.Thread(target=reader) for _ in range(2)]
        for r in readers:
            r.start()
        try:
            for round_number in range(self.ROUNDS):
                csv = self.large if round_number % 2 == 0 else self.small
                code, _, err = run("build", csv, self.path("calls"))
                self.assertEqual(code, 0, err)
        finally:
            done.set()
            for r in readers:
                r.join()
        return answers

    def assert_all_right(self, answers, right):
        wrong = [a for a in answers if a != right]
        print("\n%d look-ups during %d rebuilds, %d wrong" % (len(answers), self.ROUNDS,
                                                              len(wrong)))
        self.assertGreater(len(answers), self.ROUNDS)
        self.assertEqual(wrong[:5], [])
        data_files = [n for n in names(self.folder) if n.endswith(".dat")]
        self.assertEqual(len(data_files), 2, names(self.folder))

    def test_zarv_host_answers_from_one_version(self):
        answers = self.rebuild_while(lambda: run("lookup", "K15000", "--index", self.index)[:2])
        self.assert_all_right(answers, (0, "K15000: V15000\n"))

    def test_the_python_host_answers_from_one_version(self):
        lib = zarv.load(LIBRARY)

        def look_up():
            try:
                return zarv.lookup(lib, "K15000", self.index)
            except ValueError as error:
                return str(error)

        self.assert_all_right(self.rebuild_while(look_up), "V15000")


class LookUpObjects(FolderTest):
    """zarv.Index in both modes, the index rebuilt between two look-ups and at
    every key read of one; a rebuild changes every value and moves every key,
    so a mixed answer would show another value or none. The index reads
    through the forwarding stand-in for zarv_dll, which runs the rebuild
    inside the library's look-up."""

    def setUp(self):
        super().setUp()
        self.assertTrue(FORWARDING, "ZARV_FORWARDING_LIBRARY is not set")
        self.old = self.write("old.csv", calls_csv(2000, 0))
        self.new = self.write("new.csv", calls_csv(2000, 300).replace(b",V", b",B"))
        self.lib = zarv.load(FORWARDING)
        self.index = self.path("calls.idx")
        self.build(self.old)

    def tearDown(self):
        self.lib.zarv_before_key_read(-1, HOOK(0), None)
        super().tearDown()

    def build(self, csv):
        self.assertEqual(run("build", csv, self.path("calls"))[0], 0)

    def rebuild_before_read(self, n):
        """Rebuilds as the new version just before the nth key read through
        the library from now; returns a list that holds True once it ran."""
        ran = []

        def rebuild(_):
            self.build(self.new)
            ran.append(True)
        self.hook = HOOK(rebuild)  # kept while the library may call it
        self.lib.zarv_before_key_read(n, self.hook, None)
        return ran

    def test_between_two_look_ups(self):
        live, snapshot = zarv.Index(self.index, self.lib), zarv.Index(self.index, self.lib,
                                                                      "snapshot")
        self.assertEqual((live.lookup("K01000"), snapshot.lookup("K01000")), ("V01000", "V01000"))
        self.build(self.new)
        self.assertEqual(live.lookup("K01000"), "B01000")
        self.assertEqual(snapshot.lookup("K01000"), "V01000")
        self.assertEqual(snapshot.lookup("K01999"), "V01999")  # never read before
        self.assertEqual((live.replaced(), snapshot.replaced()), (False, True))

    def test_at_every_key_read_of_a_look_up(self):
        for mode, answers in (("live", ("V01234", "B01234")), ("snapshot", ("V01234",))):
            points = 0
            for n in range(1, 40):
                self.build(self.old)
                index = zarv.Index(self.index, self.lib, mode)
                index.lookup("K00000")
                ran = self.rebuild_before_read(n)
                value = index.lookup("K01234")
                if True not in ran:
                    break
                points += 1
                self.assertIn(value, answers, (mode, n))
                self.assertEqual(index.lookup("K01500"),
                                 "B01500" if mode == "live" else "V01500", (mode, n))
            self.assertGreaterEqual(points, 5, mode)


class KeepsChanging(FolderTest):
    """An index that changes between any two looks: zarv-host gives up after
    its tries, says why, and exits with 3."""

    def test_zarv_host_gives_up_and_says_why(self):
        csv = self.write("calls.csv", calls_csv(2000, 0))
        self.assertEqual(run("build", csv, self.path("calls"))[0], 0)
        index = self.path("calls.idx")
        changing = dict(os.environ, LD_PRELOAD=FILE_FAULTS, ZARV_CHANGING_FILE=index)
        done = subprocess.run([HOST, "--library", LIBRARY, "lookup", "K00001", "--index", index],
                              capture_output=True, timeout=60, env=changing)
        self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                         (3, b"", "zarv-host: the index %s kept changing: it was rebuilt during"
                                  " each of 10 tries; try again\n" % index))


class StoppedBuilds(FolderTest):
    """A build stopped by a signal at each of its steps on files (each fsync,
    rename and removal, before and after it)."""

    def setUp(self):
        super().setUp()
        self.old = self.write("old.csv", calls_csv(2000, 0))
        self.new = self.write("new.csv", calls_csv(2000, 300))

    def build_stopped(self, step, signal_number, when):
        done = subprocess.run(
            [HOST, "--library", LIBRARY, "build", self.new, self.path("calls")],
            capture_output=True, timeout=60,
            env=dict(os.environ, LD_PRELOAD=FILE_FAULTS, ZARV_STOP_AT=str(step),
                     ZARV_STOP_SIGNAL=str(signal_number), ZARV_STOP_WHEN=when))
        return done.returncode

    def version(self):
        """'old' or 'new' when every key answers as that version says; fails
        the test otherwise."""
        index = self.path("calls.idx")
        got = {call: run("lookup", call, "--index", index)[:2]
               for call in ("A00000", "A00299", "K00000", "K01000", "K01999")}
        new = got["A00000"][0] == 0
        for call, answer in got.items():
            if call.startswith("K"):
                self.assertEqual(answer, (0, "%s: V%s\n" % (call, call[1:])), got)
            else:
                self.assertEqual(answer, (0, "%s: W%s\n" % (call, call[1:])) if new
                                 else (1, "%s: not found\n" % call), got)
        return "new" if new else "old"

    def each_step(self, signal_number, check):
        """Stops a build at every step in turn, before and after it, until a
        build runs to its end; check(exit code, files before) after each."""
        steps = 0
        for step in range(1, 50):
            for when in ("before", "after"):
                # Each stop starts from the old index.
                self.assertEqual(run("build", self.old, self.path("calls"))[0], 0)
                before = names(self.folder)
                code = self.build_stopped(step, signal_number, when)
                if code == 0:
                    self.assertGreater(steps, 3)
                    return
                steps += 1
                self.assertEqual(code, -signal_number, (step, when))
                check((step, when), before)
        self.fail("the build never ran to its end")

    def test_a_killed_build_leaves_one_whole_version(self):
        def check(where, _):
            self.version()
            # The next build is not disturbed by what the killed one left,
            # and leaves no temporary file.
            self.assertEqual(run("build", self.new, self.path("calls"))[0], 0, where)
            self.assertEqual(self.version(), "new", where)
            self.assertEqual([n for n in names(self.folder) if ".tmp" in n], [], where)
        self.each_step(signal.SIGKILL, check)

    def test_an_interrupted_build_removes_its_temporary_files(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT):
            def check(where, before):
                # Stopped before the new index was in place: the folder as it
                # was. After: nothing new but the data file the index names.
                now = names(self.folder)
                if self.version() == "old":
                    self.assertEqual(now, before, (signal_number, where))
                else:
                    self.assertEqual(set(now) - set(before), {self.read("calls.idx")[:16].rstrip(b"\0").decode()},
                                     (signal_number, where))
            self.each_step(signal_number, check)


class NotRegularFiles(FolderTest):
    """A FIFO as index or data file never makes zarv-host wait."""

    def test_a_fifo_is_named_and_refused_at_once(self):
        csv = self.write("calls.csv", b"QF2RS,47.498,19.040\n")
        self.assertEqual(run("build", csv, self.path("calls"))[0], 0)
        os.mkfifo(self.path("fifo.idx"))
        os.remove(self.path("calls.dat"))
        os.mkfifo(self.path("calls.dat"))
        cases = [
            (self.path("fifo.idx"), "the index %s is not a regular file" % self.path("fifo.idx")),
            (self.path("calls.idx"),
             "the data file %s is not a regular file" % self.path("calls.dat")),
        ]
        for index, message in cases:
            started = time.monotonic()
            code, out, err = run("lookup", "QF2RS", "--index", index, timeout=20)
            self.assertLess(time.monotonic() - started, 5, index)
            self.assertEqual((code, out, err), (3, "", "zarv-host: %s\n" % message))


if __name__ == "__main__":
    unittest.main()
