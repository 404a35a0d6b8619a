"""Index folders shared with someone hostile or unlucky: links, FIFOs and
folders planted at every name a build makes, a lock file planted or held by
another user, files of the user's that only look like a build's, a disk that
fills up, a folder that cannot be flushed, and a file system whose timestamps
have one-second steps."""
import fcntl
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from host_test_support import HOST, LIBRARY, SOURCE, FolderTest, run

FILE_FAULTS = os.environ.get("ZARV_FILE_FAULTS")
FORWARDING = os.environ.get("ZARV_FORWARDING_LIBRARY")
CI = os.environ.get("CI") == "true"


def calls_csv(mark, extra=0):
    rows = ["A%05d,W" % i for i in range(extra)]
    rows += ["K%05d,%s%05d" % (i, mark, i) for i in range(2000)]
    return ("\n".join(rows) + "\n").encode()


class Planted(FolderTest):
    """A link to the owner's private file, a FIFO or a folder at a name a build
    or map makes: the build passes the name over or stops, never writes
    through the link, never waits."""

    def setUp(self):
        super().setUp()
        self.outside = tempfile.mkdtemp(prefix="zarv-victim-")
        self.victim = os.path.join(self.outside, "private")
        with open(self.victim, "wb") as f:
            f.write(b"the owner's own bytes\n")
        os.chmod(self.victim, 0o600)
        self.old = self.write("old.csv", calls_csv("A"))
        self.new = self.write("new.csv", calls_csv("B", 300))
        self.assertEqual(run("build", self.old, self.path("calls"))[0], 0)

    def tearDown(self):
        shutil.rmtree(self.outside)
        super().tearDown()

    def plant(self, kind, name):
        path = self.path(name)
        if kind == "link":
            os.symlink(self.victim, path)
        elif kind == "fifo":
            os.mkfifo(path)
        else:
            os.mkdir(path)
        return path

    def victim_untouched(self, what):
        with open(self.victim, "rb") as f:
            self.assertEqual(f.read(), b"the owner's own bytes\n", what)
        self.assertEqual(stat.S_IMODE(os.stat(self.victim).st_mode), 0o600, what)

    def build(self, csv):
        started = time.monotonic()
        answer = run("build", csv, self.path("calls"), timeout=30)
        self.assertLess(time.monotonic() - started, 20)
        return answer

    def test_the_next_data_file_s_name_is_passed_over(self):
        for kind in ("link", "fifo", "folder"):
            planted = self.plant(kind, "calls.1.dat")
            code, out, err = self.build(self.new)
            self.assertEqual((code, err), (0, ""), kind)
            data = out.split(" and ")[1].split(":")[0]
            self.assertNotEqual(data, "calls.1.dat", kind)
            self.assertTrue(os.path.isfile(self.path(data)) and not os.path.islink(self.path(data)))
            self.assertEqual(run("lookup", "K01234", "--index", self.path("calls.idx"))[1],
                             "K01234: B01234\n", kind)
            self.victim_untouched(kind)
            self.assertTrue(os.path.lexists(planted), kind)  # not ours: it stays
            os.rmdir(planted) if kind == "folder" else os.remove(planted)
            self.assertEqual(self.build(self.old)[0], 0)

    def test_a_lock_file_that_is_not_one_stops_the_build_at_once(self):
        for kind in ("link", "fifo", "folder"):
            lock = self.path("calls.lock")
            os.remove(lock) if not os.path.isdir(lock) else os.rmdir(lock)
            self.plant(kind, "calls.lock")
            code, out, err = self.build(self.new)
            self.assertEqual((code, out), (3, ""), kind)
            self.assertIn(self.path("calls.lock"), err)
            self.victim_untouched(kind)
            self.assertEqual(run("lookup", "K01234", "--index", self.path("calls.idx"))[1],
                             "K01234: A01234\n", kind)
            (os.rmdir if kind == "folder" else os.remove)(self.path("calls.lock"))
            open(self.path("calls.lock"), "wb").close()

    def test_the_map_replaces_a_link_and_refuses_a_fifo(self):
        svg = self.plant("link", "beam-map.svg")
        code, _, _ = run("map", "--from", "JO62QM", "--out", svg)
        self.assertEqual(code, 0)
        self.assertFalse(os.path.islink(svg))
        self.victim_untouched("map")
        fifo = self.plant("fifo", "fifo.svg")
        started = time.monotonic()
        code, out, err = run("map", "--from", "JO62QM", "--out", fifo, timeout=30)
        self.assertLess(time.monotonic() - started, 20)
        self.assertEqual((code, out, err), (3, "", "zarv-host: cannot write %s: it is not a "
                                                  "regular file\n" % fifo))


COUNTRIES = b"Alpha:  14:  28:  EU:  50.00:  -10.00:  -1.0:  AA:\n    AA,=AA1AA;\n"


class SharedFolder(FolderTest):
    """A folder every user may write, sticky as the system's folder for
    temporary files is, where two users build: what one of them plants in a lock file never makes the other's
    build remove a file of his, and a record is trusted only in a lock file
    nobody else can have written."""

    VICTIM, OTHER, GROUP = 4242, 4243, 4244

    def setUp(self):
        super().setUp()
        reason = None
        if os.geteuid() != 0:
            reason = "not run as root: cannot run zarv-host as two other users"
        elif shutil.which("setpriv") is None:
            reason = "setpriv (util-linux) is missing: cannot run zarv-host as another user"
            self.assertFalse(CI, reason)
        if reason is not None:
            self.skipTest(reason)
        os.chmod(self.folder, 0o755)
        # zarv-host and the libraries where both users can run them.
        tools = self.path("tools")
        os.mkdir(tools)
        self.host = shutil.copy(HOST, tools)
        self.library = shutil.copy(LIBRARY, tools)
        shutil.copy(os.environ["ZARV_STATION_LIBRARY"], os.path.join(tools, "libzarv_station.so.1"))
        self.shared = self.path("shared")
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)

    def own(self, uid, name, data, mode=0o644):
        path = os.path.join(self.shared, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, uid, uid)
        os.chmod(path, mode)
        return path

    def run_as(self, uid, *args, umask=0o022):
        done = subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid,
                               "--clear-groups", "sh", "-c", 'umask %o && exec "$@"' % umask,
                               "sh", self.host, "--library", self.library, *args],
                              capture_output=True, timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def start(self, command):
        """The victim's input and the file of his that a planted record names."""
        if command == "build":
            self.own(self.VICTIM, "in.csv", calls_csv("A"))
            return "calls", "calls.2024.dat", ["build", "in.csv", "calls"]
        self.own(self.VICTIM, "cty.dat", COUNTRIES)
        return "countries", "countries.2023.dat", ["countries", "cty.dat", "countries"]

    def in_shared(self, name):
        return os.path.join(self.shared, name)

    def fresh(self):
        shutil.rmtree(self.shared)
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)

    def test_a_lock_planted_by_another_user_removes_nothing(self):
        # The other user's lock names the victim's file with "-", with its
        # device and inode (anyone may stat it), or with no identity; it is
        # writable by all, or by its owner only.
        cases = [("build", "NAME -", 0o666), ("build", "NAME DEV:INO", 0o666),
                 ("build", "NAME", 0o666), ("build", "NAME DEV:INO", 0o644),
                 ("countries", "NAME -", 0o666), ("countries", "NAME DEV:INO", 0o666),
                 ("countries", "NAME", 0o666)]
        for case in cases:
            command, record, mode = case
            self.fresh()
            name, victim, args = self.start(command)
            self.own(self.VICTIM, victim, b"a year's log")
            status = os.stat(self.in_shared(victim))
            line = record.replace("NAME", victim).replace(
                "DEV:INO", "%d:%d" % (status.st_dev, status.st_ino))
            planted = ("%s\n%s.idx.tmp123 -\n" % (line, name)).encode()
            self.own(self.OTHER, name + ".lock", planted, mode)
            args = [self.in_shared(a) for a in args[1:]]
            note = "zarv-host: %s.lock belongs to another user: its records are ignored\n" % args[1]
            for _ in range(3):
                code, out, err = self.run_as(self.VICTIM, command, *args)
                self.assertTrue(os.path.exists(self.in_shared(victim)), case)
                with open(self.in_shared(victim), "rb") as f:
                    self.assertEqual(f.read(), b"a year's log", case)
                self.assertEqual((code, err), (0, note), case)
                self.assertTrue(out.startswith("wrote " + args[1] + ".idx"), case)
            # Nothing of an earlier build can be proven his: all stay, and the
            # other user's file is not written.
            names = sorted(os.listdir(self.shared))
            self.assertEqual([n for n in names if n.startswith(name + ".") and
                              n.endswith(".dat") and n != victim],
                             [name + ".1.dat", name + ".2.dat", name + ".dat"], case)
            with open(self.in_shared(name + ".lock"), "rb") as f:
                self.assertEqual(f.read(), planted, case)

    def test_a_lock_file_others_could_write_is_not_trusted(self):
        def group_writable(lock):
            os.chmod(lock, 0o664)

        def world_writable(lock):
            os.chmod(lock, 0o646)

        def second_name(lock):
            os.link(lock, self.in_shared("elsewhere"))

        cases = [(group_writable, "can be written by other users"),
                 (world_writable, "can be written by other users"),
                 (second_name, "has more than one name (a hard link)")]
        for change, reason in cases:
            self.fresh()
            self.start("build")
            args = [self.in_shared("in.csv"), self.in_shared("calls")]
            self.assertEqual(self.run_as(self.VICTIM, "build", *args)[0], 0)
            lock = self.in_shared("calls.lock")
            self.assertEqual(os.stat(lock).st_uid, self.VICTIM)
            change(lock)
            code, _, err = self.run_as(self.VICTIM, "build", *args)
            self.assertEqual((code, err), (0, "zarv-host: %s %s: its records are ignored\n"
                                           % (lock, reason)), reason)
            self.assertEqual(sorted(n for n in os.listdir(self.shared) if n.endswith(".dat")),
                             ["calls.1.dat", "calls.dat"], reason)

    def test_the_user_s_own_lock_is_trusted_whatever_the_umask(self):
        self.start("build")
        args = [self.in_shared("in.csv"), self.in_shared("calls")]
        for _ in range(4):
            code, _, err = self.run_as(self.VICTIM, "build", *args, umask=0)
            self.assertEqual((code, err), (0, ""))
        lock = os.stat(self.in_shared("calls.lock"))
        self.assertEqual((lock.st_uid, stat.S_IMODE(lock.st_mode)), (self.VICTIM, 0o600))
        # The record was trusted: the builds before the last two are gone.
        self.assertEqual(sorted(os.listdir(self.shared)),
                         ["calls.2.dat", "calls.3.dat", "calls.idx", "calls.lock", "in.csv"])

    def attacker(self, lock):
        """Another user's process that opens lock for writing through the
        group now and writes into it what it is sent later: a line of JSON,
        the text, where SELF becomes the DEV:INO of the file it holds and NOW
        that of the file the lock's name stands for then."""
        script = ("import json, os, sys\n"
                  "fd = os.open(sys.argv[1], os.O_RDWR)\n"
                  "print('open', flush=True)\n"
                  "for line in sys.stdin:\n"
                  "    held, named = os.fstat(fd), os.stat(sys.argv[1])\n"
                  "    text = json.loads(line).replace('SELF', '%d:%d' % (held.st_dev, held.st_ino))\n"
                  "    text = text.replace('NOW', '%d:%d' % (named.st_dev, named.st_ino))\n"
                  "    os.ftruncate(fd, 0)\n"
                  "    os.pwrite(fd, text.encode(), 0)\n"
                  "    print('written', flush=True)\n")
        process = subprocess.Popen(["setpriv", "--reuid=%d" % self.OTHER,
                                    "--regid=%d" % self.GROUP, "--clear-groups",
                                    sys.executable, "-c", script, lock],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.assertEqual(process.stdout.readline(), "open\n")
        return process

    def write_through(self, attacker, text):
        attacker.stdin.write(json.dumps(text) + "\n")
        attacker.stdin.flush()
        self.assertEqual(attacker.stdout.readline(), "written\n")

    def test_a_descriptor_opened_while_others_could_write_removes_nothing(self):
        # A group member opens the user's calls.lock while it is group-
        # writable (an older build made it so under umask 002, or the user
        # opened his own lock to the group), keeps the descriptor through the
        # user's chmod, and writes records through it: as they are, or after
        # the mark of a build's lock naming the very file.
        mark = "#zarv build lock SELF\n"
        no_mark = "calls.lock has no mark of a lock file a build made for itself"
        written = "calls.lock has been written since a build last wrote it (its modification time)"
        cases = [("an older build's lock", 0o644, "", no_mark),
                 ("an older build's lock", 0o644, mark, written),
                 ("an older build's lock", 0o600, mark, written),
                 ("a build's lock opened to the group", 0o600, "", no_mark),
                 ("a build's lock opened to the group", 0o600, mark, written)]
        for case in cases:
            history, mode, marked, reason = case
            self.fresh()
            self.start("build")
            args = [self.in_shared("in.csv"), self.in_shared("calls")]
            mine = {"calls.2024.dat": b"a year's log", "calls.7.dat": b"bond"}
            for name, data in mine.items():
                self.own(self.VICTIM, name, data)
            lock = self.in_shared("calls.lock")
            if history == "an older build's lock":
                self.own(self.VICTIM, "calls.lock", b"", 0o664)
            else:
                self.assertEqual(self.run_as(self.VICTIM, "build", *args)[:1], (0,), case)
                os.chmod(lock, 0o660)
            os.chown(lock, self.VICTIM, self.GROUP)
            attacker = self.attacker(lock)
            try:
                os.chmod(lock, mode)
                records = "".join("%s %d:%d\n" % (name, os.stat(self.in_shared(name)).st_dev,
                                                    os.stat(self.in_shared(name)).st_ino)
                                  for name in mine)
                self.write_through(attacker, marked + records)
                for build in range(3):
                    code, out, err = self.run_as(self.VICTIM, "build", *args)
                    for name, data in mine.items():
                        self.assertTrue(os.path.exists(self.in_shared(name)), (case, build, name))
                        with open(self.in_shared(name), "rb") as f:
                            self.assertEqual(f.read(), data, (case, build, name))
                    self.assertEqual((code, err), (0, "zarv-host: %s/%s: its records are ignored\n"
                                                   % (self.shared, reason) if build == 0 else ""),
                                     (case, build))
                    # The descriptor now leads to a file no name stands for:
                    # what goes through it, marked as the lock the name
                    # stands for or as the file itself, is no build's record.
                    self.write_through(attacker, "#zarv build lock %s\n%s"
                                       % ("NOW" if build % 2 else "SELF", records))
            finally:
                attacker.stdin.close()
                attacker.wait()
                attacker.stdout.close()
            status = os.stat(lock)
            self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode)), (self.VICTIM, 0o600))
            # The user's own builds' records were obeyed all along: of the
            # data files they made, the last two stay.
            made = [n for n in os.listdir(self.shared)
                    if n.startswith("calls.") and n.endswith(".dat") and n not in mine]
            self.assertEqual(len(made), 2, (case, made))


class Waiting(FolderTest):
    """A lock that another process holds: the build says so after two
    seconds and gives up after --wait SECONDS, leaving the index as it was."""

    def test_a_held_lock_is_said_and_given_up(self):
        csv = self.write("calls.csv", calls_csv("A"))
        dat = self.write("cty.dat", COUNTRIES)
        for command, given, name in (("build", csv, "calls"), ("countries", dat, "countries")):
            self.assertEqual(run(command, given, self.path(name))[0], 0)
        cases = [("build", csv, "calls", "3", True), ("countries", dat, "countries", "3", True),
                 ("build", csv, "calls", "0", False)]
        for command, given, name, wait, says in cases:
            case = (command, wait)
            before = sorted(os.listdir(self.folder))
            index = self.read(name + ".idx")
            lock = self.path(name + ".lock")
            with open(lock, "rb") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                code, out, err = run(command, given, self.path(name), "--wait", wait, timeout=60)
            self.assertEqual((code, out), (3, ""), case)
            given_up = ("gave up after waiting %s s for it to finish" % wait if says
                        else "not waiting for it")
            lines = (["zarv-host: waiting for another build of %s to finish" % self.path(name)]
                     if says else [])
            lines.append("zarv-host: another build of %s holds %s: %s"
                         % (self.path(name), lock, given_up))
            self.assertEqual(err.splitlines(), lines, case)
            self.assertEqual(sorted(os.listdir(self.folder)), before, case)
            self.assertEqual(self.read(name + ".idx"), index, case)
            # Once it is let go of, the next build takes the lock at once.
            self.assertEqual(run(command, given, self.path(name), "--wait", "0")[:1], (0,), case)
        for wait in ("-1", "x", "1e9"):
            code, out, err = run("build", csv, self.path("calls"), "--wait", wait)
            self.assertEqual((code, out), (2, ""), wait)
            self.assertIn("--wait", err)


    def test_builds_at_once_take_turns(self):
        # Each build puts a new lock file in place of the one it waited on:
        # one that waited on the old file must wait again on the new one.
        csv = self.write("calls.csv", calls_csv("A"))
        for round in range(3):
            builds = [subprocess.Popen([HOST, "--library", LIBRARY, "build", csv,
                                        self.path("calls")], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE) for _ in range(8)]
            for build in builds:
                out, err = build.communicate(timeout=120)
                self.assertEqual((build.returncode, err), (0, b""), round)
            # Each obeyed the record of the one before: two data files stay.
            self.assertEqual(len([n for n in os.listdir(self.folder) if n.endswith(".dat")]), 2,
                             (round, os.listdir(self.folder)))
            self.assertEqual(run("lookup", "K01234", "--index", self.path("calls.idx"))[1],
                             "K01234: A01234\n")


class Inputs(FolderTest):
    """An input that is no regular file is refused before anything is opened:
    a FIFO with no writer never makes a build or a check wait, a device never
    makes a check read for ever."""

    def test_a_fifo_or_a_folder_as_input_is_refused(self):
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        cases = [("build", "fifo", "the input"), ("countries", "fifo", "the country file"),
                 ("build", "folder", "the input"), ("countries", "folder", "the country file")]
        for command, given, what in cases:
            code, out, err = run(command, self.path(given), self.path("out"), timeout=60)
            self.assertEqual((code, out, err),
                             (2, "", "zarv-host: %s %s is not a regular file\n"
                                     % (what, self.path(given))), (command, given))
            self.assertEqual(sorted(os.listdir(self.folder)), ["fifo", "folder"])

    def test_check_refuses_what_is_no_regular_file_at_once(self):
        # /dev/zero never ends and a FIFO without a writer never begins: each
        # was read (to 2 GB) or waited on for ever. (Python's Index.check:
        # tests/bindings/test_python_host.py.)
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        sample = os.path.join(SOURCE, "data", "sample.idx")
        for given in ("/dev/zero", self.path("fifo"), self.path("folder")):
            started = time.monotonic()
            code, out, err = run("check", given, "--index", sample, timeout=60)
            self.assertLess(time.monotonic() - started, 20, given)
            self.assertEqual((code, out, err),
                             (2, "", "zarv-host: the input %s is not a regular file\n" % given),
                             given)


class CleanUp(FolderTest):
    """A build removes only what this index's builds made."""

    def test_files_that_only_look_like_a_build_s_stay(self):
        mine = {"calls.2024.dat": b"a year's log", "calls.007.dat": b"bond",
                "a.idx.tmp.idx": b"another index", "a.idx.tmp.dat": b"its data",
                "a.idx.tmp.lock": b"", "calls.idx.tmp": b"a file of the user's",
                "calls.idx.tmp12ab": b"another"}
        for name, data in mine.items():
            self.write(name, data)
        csv = self.write("calls.csv", calls_csv("A"))
        for _ in range(4):
            self.assertEqual(run("build", csv, self.path("calls"))[0], 0)
            self.assertEqual(run("build", csv, self.path("a"))[0], 0)
        for name, data in mine.items():
            self.assertEqual(self.read(name), data, name)
        # The builds' own files: the data file each index names and the one
        # before it, and the lock that records them.
        ours = sorted(n for n in os.listdir(self.folder) if n not in mine and n != "calls.csv")
        self.assertEqual(ours, ["a.2.dat", "a.3.dat", "a.idx", "a.lock", "calls.2.dat",
                                "calls.3.dat", "calls.idx", "calls.lock"])
        # The lock records them, each with the identity of the file it made,
        # after the mark that names the lock file itself.
        lock = os.stat(self.path("calls.lock"))
        lines = self.read("calls.lock").splitlines()
        self.assertEqual(lines[0], b"#zarv build lock %d:%d" % (lock.st_dev, lock.st_ino))
        self.assertEqual([line.split()[0] for line in lines[1:]], [b"calls.3.dat", b"calls.2.dat"])

    def test_a_build_that_fails_leaves_nothing_and_the_old_index(self):
        if not FILE_FAULTS:
            self.skipTest("no preloaded fault library")
        old = self.write("old.csv", calls_csv("A"))
        self.assertEqual(run("build", old, self.path("calls"))[0], 0)
        before = sorted(os.listdir(self.folder))
        new = self.write("new.csv", calls_csv("B", 300))
        done = subprocess.run([HOST, "--library", LIBRARY, "build", new, self.path("calls")],
                              capture_output=True, timeout=60,
                              env=dict(os.environ, LD_PRELOAD=FILE_FAULTS,
                                       ZARV_DISK_FULL_AFTER="20000"))
        self.assertEqual(done.returncode, 3)
        self.assertIn(b"No space left on device", done.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(before + ["new.csv"]))
        self.assertEqual(run("lookup", "K01234", "--index", self.path("calls.idx"))[1],
                         "K01234: A01234\n")


class Faults(FolderTest):
    def faulty(self, *args, **faults):
        return subprocess.run([HOST, "--library", LIBRARY, *args], capture_output=True,
                              timeout=120, env=dict(os.environ, LD_PRELOAD=FILE_FAULTS, **faults))

    def test_a_full_disk_leaves_the_old_map_whole(self):
        if not FILE_FAULTS:
            self.skipTest("no preloaded fault library")
        svg = self.path("map.svg")
        self.assertEqual(run("map", "--from", "JO62QM", "--out", svg)[0], 0)
        before = self.read("map.svg")
        done = self.faulty("map", "--from", "FN31", "--out", svg, ZARV_DISK_FULL_AFTER="16384")
        self.assertEqual((done.returncode, done.stdout), (3, b""))
        self.assertIn(b"No space left on device", done.stderr)
        self.assertEqual(self.read("map.svg"), before)
        self.assertEqual(os.listdir(self.folder), ["map.svg"])

    def test_a_folder_that_cannot_be_flushed_is_said(self):
        if not FILE_FAULTS:
            self.skipTest("no preloaded fault library")
        csv = self.write("calls.csv", calls_csv("A"))
        done = self.faulty("build", csv, self.path("calls"), ZARV_FOLDER_SYNC_FAILS="1")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(),
                         "zarv-host: cannot flush the folder %s to the disk (Input/output "
                         "error): the new index may not outlast a power cut\n" % self.folder)


class CoarseTimestamps(unittest.TestCase):
    """One-second timestamps (ext4 with 128-byte inodes), a 9-byte index name
    (its data files come round every 9 builds), a reader paused between its
    search and its value read, and 18 rebuilds in that second: the answer is
    the key's own."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zarv-coarse-")
        self.mount = os.path.join(self.work, "mount")
        os.mkdir(self.mount)
        image = os.path.join(self.work, "ext4.img")
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        reason = None
        try:
            subprocess.run(["mkfs.ext4", "-q", "-F", "-I", "128", image], check=True,
                           capture_output=True, timeout=60)
            done = subprocess.run(["mount", "-o", "loop", image, self.mount],
                                  capture_output=True, timeout=60)
            if done.returncode != 0:
                reason = done.stderr.decode().strip()
        except (OSError, subprocess.CalledProcessError) as error:
            reason = str(error)
        if reason is not None:
            shutil.rmtree(self.work)
            self.skipTest("cannot loop-mount an ext4 with 128-byte inodes here: %s" % reason)

    def tearDown(self):
        subprocess.run(["umount", self.mount], capture_output=True, timeout=60)
        shutil.rmtree(self.work)

    def test_a_paused_reader_gets_its_key_s_value(self):
        if not FORWARDING:
            self.skipTest("no forwarding library")
        name = os.path.join(self.mount, "calls1234")  # 9 bytes
        versions = []
        for n, mark in enumerate("ABCDEFGHIJKLMNOPQRS"):
            versions.append(os.path.join(self.work, mark + ".csv"))
            # Every version has as many keys (the same size) and moves every K
            # key: n of its 18 other keys sort before them. Every value names
            # its key, so a value read for another position shows.
            keys = ["A%05d" % j for j in range(n)] + ["Z%05d" % j for j in range(18 - n)]
            keys += ["K%05d" % i for i in range(2000)]
            with open(versions[-1], "wb") as f:
                f.write("".join("%s,%s.%s\n" % (k, k, mark) for k in keys).encode())
        self.assertEqual(run("build", versions[0], name)[0], 0)
        rebuilds = " && ".join("%s --library %s build %s %s >/dev/null" % (HOST, LIBRARY, v, name)
                               for v in versions[1:])
        wrong = []
        for n in range(20):
            done = subprocess.run([HOST, "--library", FORWARDING, "lookup", "K01234", "--index",
                                   name + ".idx"], capture_output=True, timeout=120,
                                  env=dict(os.environ, ZARV_RUN_BEFORE_DATA_READ=rebuilds))
            out = done.stdout.decode()
            if done.returncode != 0 or not out.startswith("K01234: K01234."):
                wrong.append((done.returncode, out, done.stderr.decode()))
            subprocess.run([HOST, "--library", LIBRARY, "build", versions[0], name],
                           check=True, capture_output=True)
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
