"""zarv-host from Python: `python -m zarv ARGS...` and the console script
`zarv-host ARGS...` run the zarv-host program with the same arguments,
standard streams and exit status; a Ctrl+C or a SIGTERM ends it as it ends
zarv-host. Every command, option, message and exit code is zarv-host's
(docs/commands.md).

The program is the one a wheel carries in this package's folder, beside the
libraries and the data it finds there; from a source tree without one, the
file the environment variable ZARV_HOST names, else the zarv-host on PATH.
With none, a message and exit code 3, the code of a library that cannot be
used.
"""
import os
import signal
import subprocess
import sys

EXIT_UNUSABLE = 3
NAME = "zarv-host.exe" if os.name == "nt" else "zarv-host"
# What pip's console scripts of this package hold: a zarv-host on PATH that
# holds it is this entry point again, not the program.
ENTRY_POINT = b"zarv.__main__"


def bundled():
    """The zarv-host of a wheel, beside this package's files; None in a source tree."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), NAME)
    return path if os.path.isfile(path) else None


def is_entry_point(path):
    """Whether a zarv-host found on PATH is this package's console script (as
    pip installs it from the sources, with no program of its own), which
    would only come back here."""
    try:
        if sys.argv and sys.argv[0] and os.path.samefile(path, sys.argv[0]):
            return True
        with open(path, "rb") as f:
            return ENTRY_POINT in f.read(1 << 20)
    except OSError:
        return False


def on_path():
    """The first zarv-host on PATH that is a program, or None. An empty entry
    names no folder here (not the current one)."""
    for folder in os.environ.get("PATH", os.defpath).split(os.pathsep):
        path = os.path.join(folder, NAME)
        if folder and os.path.isfile(path) and os.access(path, os.X_OK) and \
                not is_entry_point(path):
            return path
    return None


def program():
    """The zarv-host to run, or None."""
    return bundled() or os.environ.get("ZARV_HOST") or on_path()


def fail(message):
    sys.stderr.write("zarv: %s\n" % message)
    sys.stderr.flush()
    return EXIT_UNUSABLE


def run_posix(host, words):
    """Becomes zarv-host: the same process, so its streams, signals and exit
    status are the caller's without a go-between. Python ignores SIGPIPE and
    SIGXFSZ, which a program inherits across exec; zarv-host gets them as
    any program does."""
    for name in ("SIGPIPE", "SIGXFSZ"):
        number = getattr(signal, name, None)
        if number is not None:
            signal.signal(number, signal.SIG_DFL)
    sys.stdout.flush()
    sys.stderr.flush()
    try:
        os.execv(host, [host] + list(words))
    except OSError as error:
        return fail("cannot run %s: %s" % (host, error.strerror or error))


def run_windows(host, words):
    """zarv-host as a child that shares the console and the standard handles;
    its exit code is returned. Ctrl+C and Ctrl+Break reach both processes:
    zarv-host answers them, this one waits for it to end. A job ties the
    child to this process, so that terminating this one (what a SIGTERM is
    on Windows) ends zarv-host too."""
    kept = {}
    for name in ("SIGINT", "SIGBREAK"):
        number = getattr(signal, name, None)
        if number is not None:
            kept[number] = signal.signal(number, signal.SIG_IGN)
    try:
        sys.stdout.flush()
        sys.stderr.flush()
        try:
            child = subprocess.Popen([host] + list(words))
        except OSError as error:
            return fail("cannot run %s: %s" % (host, error.strerror or error))
        ended_with_this_process(child.pid)
        code = child.wait()
        # An exit code is 32 bits (0xC000013A: ended by Ctrl+C); sys.exit
        # passes it on whole as a C int.
        return code - (1 << 32) if code >= 1 << 31 else code
    finally:
        for number, handler in kept.items():
            signal.signal(number, handler)


def ended_with_this_process(pid):
    """Puts a process into a job that ends its processes when its last handle
    closes: this process's, which the system closes as this process ends,
    however it ends. Where the system refuses, the child runs untied."""
    try:
        import ctypes
        from ctypes import wintypes

        class Basic(ctypes.Structure):
            _fields_ = [("per_process_user_time", ctypes.c_int64),
                        ("per_job_user_time", ctypes.c_int64), ("flags", wintypes.DWORD),
                        ("minimum_working_set", ctypes.c_size_t),
                        ("maximum_working_set", ctypes.c_size_t),
                        ("active_processes", wintypes.DWORD), ("affinity", ctypes.c_size_t),
                        ("priority_class", wintypes.DWORD), ("scheduling_class", wintypes.DWORD)]

        class Extended(ctypes.Structure):
            _fields_ = [("basic", Basic), ("io", ctypes.c_uint64 * 6),
                        ("process_memory", ctypes.c_size_t), ("job_memory", ctypes.c_size_t),
                        ("peak_process_memory", ctypes.c_size_t),
                        ("peak_job_memory", ctypes.c_size_t)]

        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
        kernel32.CreateJobObjectW.restype = wintypes.HANDLE
        kernel32.CreateJobObjectW.argtypes = (ctypes.c_void_p, wintypes.LPCWSTR)
        kernel32.SetInformationJobObject.argtypes = (wintypes.HANDLE, ctypes.c_int,
                                                     ctypes.c_void_p, wintypes.DWORD)
        kernel32.OpenProcess.restype = wintypes.HANDLE
        kernel32.OpenProcess.argtypes = (wintypes.DWORD, wintypes.BOOL, wintypes.DWORD)
        kernel32.AssignProcessToJobObject.argtypes = (wintypes.HANDLE, wintypes.HANDLE)
        kernel32.CloseHandle.argtypes = (wintypes.HANDLE,)
        job = kernel32.CreateJobObjectW(None, None)
        if not job:
            return
        limits = Extended()
        limits.basic.flags = 0x2000  # JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
        # JobObjectExtendedLimitInformation; PROCESS_SET_QUOTA | PROCESS_TERMINATE.
        if kernel32.SetInformationJobObject(job, 9, ctypes.byref(limits), ctypes.sizeof(limits)):
            child = kernel32.OpenProcess(0x0100 | 0x0001, False, pid)
            if child:
                kernel32.AssignProcessToJobObject(job, child)
                kernel32.CloseHandle(child)
        # The job's handle stays open for as long as this process lives.
    except (AttributeError, OSError, ValueError):
        pass


def main(argv=None):
    """Runs zarv-host with argv (sys.argv[1:] unless given). On POSIX this
    process becomes zarv-host and main() does not return; on Windows it
    returns zarv-host's exit code. Without a zarv-host it says so and returns 3."""
    words = sys.argv[1:] if argv is None else list(argv)
    host = program()
    if host is None:
        return fail("no zarv-host to run: this package holds none (a wheel of a release "
                    "archive does), ZARV_HOST names none, and there is none on PATH")
    if os.name == "nt":
        return run_windows(host, words)
    return run_posix(host, words)


if __name__ == "__main__":
    sys.exit(main())
