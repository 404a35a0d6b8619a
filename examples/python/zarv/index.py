"""The rules of the reference index layout (docs/index-format.md of the
zarv_dll sources) and the look-up that follows them, with zarv-host's checks
and messages: every answer comes from one whole version of the index, and an
index that is damaged is said to be so, never read as if it were not.

A look-up object (zarv.Index, zarv.Countries) keeps what it has read of one
version of the index, in one of two modes:

live      every look-up answers from the version the index's name stands for
          when the look-up begins (one os.stat of the name tells whether what
          is kept still belongs to it): a rebuild or replace that finished
          before a look-up began is always seen; for programs that run long.
snapshot  every look-up answers from the version of the first look-up, kept
          whatever happens to the name meanwhile; replaced() tells at the end
          whether the index was rebuilt during the run.

On Linux a version holds its two files open (O_PATH) and the library reads
them through /proc/self/fd, so nothing done to the names can mix two
versions; elsewhere the files are held open while they are read (on Windows
sharing reading and writing but not deletion, so a rebuild waits for them).
"""
import errno
import os
import stat
import threading
import time

HEADER_SIZE = 48
KEY_WIDTH = 6
VALUE_WIDTH = 20
VERSION = b"1"
INT32_MAX = 2 ** 31 - 1

# Tries before a look-up that keeps seeing the index change gives up.
TRIES = 10


class UnusableIndex(ValueError):
    """The index or its data file cannot be used: missing, not a regular file,
    damaged, or rebuilt during every try. The message says which."""


def quoted(data, most=40):
    """Bytes from a file, fit for one line of a message: control bytes, bytes of
    0x80 and above and the backslash as \\xNN, cut after `most` bytes and
    marked with "..."."""
    shown = "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else "\\x%02X" % b
                    for b in data[:most])
    return shown + ("..." if len(data) > most else "")


def upper_case(call):
    """Call signs are upper case, however they were typed: a-z become A-Z."""
    return call.upper() if isinstance(call, bytes) else os.fsdecode(os.fsencode(call).upper())


def regular_file(path, what):
    """The identity of the regular file at path; never opens it, so a FIFO never
    makes it wait. Raises UnusableIndex naming `what`."""
    try:
        status = os.stat(path)
    except OSError as error:
        raise UnusableIndex("cannot open %s %s: %s" % (what, path, error.strerror)) from None
    if not stat.S_ISREG(status.st_mode):
        raise UnusableIndex("%s %s is not a regular file" % (what, path))
    if not os.access(path, os.R_OK):
        raise UnusableIndex("cannot open %s %s: %s" % (what, path, os.strerror(13)))
    return status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns


def _number(text, field):
    if not 1 <= len(text) <= 7 or not all(0x30 <= b <= 0x39 for b in text):
        raise UnusableIndex("index header damaged: %s is '%s', not a number of 1 to 7 digits"
                            % (field, quoted(text)))
    return int(text)


def checked_header(position, texts, index):
    """(DataName, BytesPerKey, NumKeys, KeyLen) of a header read through the
    library, once it meets every rule; raises UnusableIndex."""
    dataname, bytesperkey, numkeys, keylen, version = texts
    if position == 0:
        raise UnusableIndex("cannot read the index header of %s" % index)
    # A data file, a CSV or anything else given as the index: its first 48
    # bytes are no header of text fields.
    if position != HEADER_SIZE:
        raise UnusableIndex("%s is not an index of this layout: its header is not 48 plain"
                            " bytes" % index)
    if not 1 <= len(version) <= 7 or not version.isdigit():
        raise UnusableIndex("%s is not an index of this layout: its header has no version"
                            " number" % index)
    stride = _number(bytesperkey, "BytesPerKey")
    count = _number(numkeys, "NumKeys")
    width = _number(keylen, "KeyLen")
    if version != VERSION:
        raise UnusableIndex("index version '%s' is not supported (this host reads version 1)"
                            % quoted(version))
    if not 1 <= width <= KEY_WIDTH or stride < width:
        raise UnusableIndex("index header damaged: KeyLen %d, BytesPerKey %d" % (width, stride))
    # The data file lies in the index's folder; its name comes from the file,
    # so it must never lead anywhere else.
    if not dataname or dataname in (b".", b"..") or any(c in dataname for c in b"/\\:"):
        raise UnusableIndex("index header damaged: DataName '%s' is not a plain file name"
                            % quoted(dataname))
    if HEADER_SIZE + count * stride > INT32_MAX or count * VALUE_WIDTH > INT32_MAX:
        raise UnusableIndex("index too large for 32-bit positions")
    return os.fsdecode(dataname), stride, count, width


class _Pinned:
    """A regular file held so that it stays the file it is, whatever happens to
    its name (on Linux an O_PATH descriptor, on Windows a handle that shares
    reading and writing but not deletion). read_path is the path the library
    reads it by: its name, or after read_through_descriptor() the
    descriptor's link in /proc, which costs more to open."""

    # Whether holding the file keeps its name from standing for another file.
    keeps_name = os.name == "nt"

    def __init__(self, path, what):
        self.fd = None
        self.by_descriptor = False
        o_path = getattr(os, "O_PATH", None)
        try:
            if o_path is not None:
                # Opens nothing for reading: a FIFO or a device never waits.
                self.fd = os.open(path, o_path | os.O_CLOEXEC)
                status = os.fstat(self.fd)
            else:
                status = os.stat(path)
        except OSError as error:
            self.close()
            raise UnusableIndex("cannot open %s %s: %s" % (what, path, error.strerror)) from None
        if not stat.S_ISREG(status.st_mode):
            self.close()
            raise UnusableIndex("%s %s is not a regular file" % (what, path))
        self.identity = _identity(status)
        self.read_path = path
        try:
            if os.name == "nt":
                # Python's open shares reading and writing, not deletion.
                self.fd = os.open(path, os.O_RDONLY | getattr(os, "O_BINARY", 0))
            elif not os.access(path, os.R_OK):
                raise OSError(errno.EACCES, os.strerror(errno.EACCES))
        except OSError as error:
            self.close()
            raise UnusableIndex("cannot open %s %s: %s" % (what, path, error.strerror)) from None

    def read_through_descriptor(self):
        """Has the library read the held file through /proc/self/fd/N from now
        on; False where the system cannot."""
        if self.by_descriptor:
            return True
        if self.fd is None or os.name == "nt":
            return False
        through = "/proc/self/fd/%d" % self.fd
        try:
            os.close(os.open(through, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC))
        except OSError as error:
            if error.errno != errno.EWOULDBLOCK:  # a lease: the library waits for it
                return False
        self.read_path, self.by_descriptor = through, True
        return True

    def named_by(self, path):
        """Whether path names this file now, as it was when held."""
        try:
            return _identity(os.stat(path)) == self.identity
        except OSError:
            return False

    def held(self):
        return os.name != "nt" or self.fd is not None

    def release(self):
        """Lets go of the file where holding it would keep a rebuild waiting
        (Windows); on Linux the descriptor stays, keeping the inode's number."""
        if os.name == "nt" and self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __del__(self):
        self.close()


def _identity(status):
    return status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns


class Version:
    """One version of an index: its index file and data file as one build wrote
    them, held, its header checked, and every key and value read from it kept.
    Each read raises UnusableIndex when the index is damaged."""

    def __init__(self, qrz, path, index_file, data_file, stride, count, width):
        self._qrz, self.path = qrz, path
        self.index_file, self.data_file = index_file, data_file
        self._stride, self.keys, self._width = stride, count, width
        self.key_reads = 0
        self._keys, self._values = {}, {}  # kept, by position

    def forget_kept(self):
        """Forgets every key and value read."""
        self._keys, self._values = {}, {}

    def key_at(self, k):
        """The key at position k (0 to keys - 1), as bytes."""
        key = self._keys.get(k)
        if key is not None:
            return key
        if not 0 <= k < self.keys:
            raise UnusableIndex("index damaged: it has no key %d" % k)
        position = HEADER_SIZE + k * self._stride
        key, after = self._qrz.key(self.index_file.read_path, self._width, position)
        self.key_reads += 1
        if after != position + self._width:
            raise UnusableIndex("index damaged: key %d at byte %d is cut short or holds a CR or"
                                " 0x1A byte" % (k, position))
        self._keys[k] = key
        return key

    def value_at(self, k):
        """The value of the key at position k, as bytes."""
        value = self._values.get(k)
        if value is not None:
            return value
        value = self._qrz.value(self.data_file.read_path, k * VALUE_WIDTH)
        if value is None:
            raise UnusableIndex("cannot read the data file of %s" % self.path)
        self._values[k] = value
        return value

    def floor(self, wanted):
        """(position, key, equal) of the greatest key that sorts at or before
        wanted in the library's order (bytes as unsigned values, a prefix
        first); position -1 when every key sorts after. The same positions
        for every search: the upper levels are read once and kept."""
        best = (-1, b"", False)
        low, high = 0, self.keys - 1
        keys, key_at = self._keys, self.key_at
        while low <= high:
            middle = (low + high) // 2
            key = keys.get(middle)
            if key is None:
                key = key_at(middle)
            if wanted < key:
                high = middle - 1
            elif wanted == key:
                return middle, key, True
            else:
                best = (middle, key, False)
                low = middle + 1
        return best


class _State:
    """What a look-up object keeps: the version it answers from."""

    def __init__(self, qrz, path, mode):
        if mode not in ("live", "snapshot"):
            raise ValueError("mode is 'live' or 'snapshot', not %r" % (mode,))
        self.qrz, self.path, self.mode = qrz, path, mode
        self.current = None
        self.generation = 0
        self.key_reads = 0
        self.lock = threading.Lock()

    def _open_version(self):
        """The version the name stands for now, or None when it moved on."""
        index_file = _Pinned(self.path, "the index")
        try:
            first, texts = self.qrz.header(index_file.read_path)
            dataname, stride, count, width = checked_header(first, texts, self.path)
            keys_end = HEADER_SIZE + count * stride
            if index_file.identity[2] < keys_end:
                raise UnusableIndex("index damaged: %s holds %d bytes, its header promises %d"
                                    " keys, %d bytes" % (self.path, index_file.identity[2], count,
                                                         keys_end))
            data = os.path.join(os.path.dirname(self.path), dataname)
            data_file = _Pinned(data, "the data file")
            if data_file.identity[2] < count * VALUE_WIDTH:
                raise UnusableIndex("data file damaged: %s holds %d bytes, the index needs %d"
                                    % (data, data_file.identity[2], count * VALUE_WIDTH))
            # The data file is this version's only while the name still stands
            # for the index read: a build never touches the current index's.
            if not index_file.named_by(self.path):
                return None
            self.generation += 1
            return Version(self.qrz, self.path, index_file, data_file, stride, count, width)
        except UnusableIndex:
            if not index_file.named_by(self.path):  # only a stable index is damaged
                return None
            raise

    def _begin(self, attempt):
        if attempt >= TRIES:
            self.current = None
            raise UnusableIndex("the index %s kept changing: it was rebuilt during each of %d"
                                " tries; try again" % (self.path, TRIES))
        if attempt:
            time.sleep(min(2 ** attempt, 100) / 1000.0)  # a rebuild is under way
        current = self.current
        if current is not None and self.mode == "live":
            if current.index_file.held():
                if not current.index_file.named_by(self.path):
                    self.current = None
            else:
                index_file = _Pinned(self.path, "the index")
                data_file = _Pinned(current.data_file.read_path, "the data file")
                if (index_file.identity, data_file.identity) != (
                        current.index_file.identity, current.data_file.identity):
                    self.current = None
                else:
                    current.index_file, current.data_file = index_file, data_file
        if self.current is None:
            self.current = self._open_version()
        return self.current

    def _finish(self, reads, failed):
        version = self.current
        stands = True
        if failed and self.mode == "live" and not version.index_file.named_by(self.path):
            stands = False  # damaged, but no longer the index's: the new one may answer
        if stands and reads and not version.index_file.by_descriptor and \
                not _Pinned.keeps_name and not version.index_file.named_by(self.path):
            # The library read by the name, which no longer stands for this
            # version: what it read may be another's.
            stands = False
            if self.mode == "snapshot":
                # The run goes on with the version it began with, read through
                # the files held, and what this look-up read is forgotten.
                if not (version.index_file.read_through_descriptor() and
                        version.data_file.read_through_descriptor()):
                    raise UnusableIndex("the index %s was replaced during the run, and this"
                                        " system cannot read the version the run began with"
                                        " any more" % self.path)
                version.forget_kept()
                self.generation += 1
                return False
        if self.mode == "live":
            version.index_file.release()
            version.data_file.release()
        if not stands:
            self.current = None
        return stands

    def read(self, task):
        """task(version) on one whole version of the index (see the modes);
        returns what it returns. Raises UnusableIndex."""
        with self.lock:
            self.key_reads = 0
            attempt = 0
            while True:
                version = self._begin(attempt)
                attempt += 1
                if version is None:
                    continue
                before = version.key_reads
                try:
                    result = task(version)
                except UnusableIndex:
                    self.key_reads += version.key_reads - before
                    if self._finish(True, True):
                        raise
                    continue
                self.key_reads += version.key_reads - before
                if self._finish(version.key_reads != before, False):
                    return result

    def replaced(self):
        with self.lock:
            return self.current is not None and not self.current.index_file.named_by(self.path)


class _LookUpObject:
    """What an Index and the Countries share: the version held (self._state),
    the library's object that reads it (self._qrz), and closing them."""

    @property
    def key_reads(self):
        """Keys read through the library by the last look-up."""
        return self._state.key_reads

    @property
    def path(self):
        return self._state.path

    def replaced(self):
        """Whether the index's name stands for another file now than the
        version this object answers from."""
        return self._state.replaced()

    def close(self):
        self._state.current = None
        self._qrz.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Index(_LookUpObject):
    """An index of the reference layout, looked up through the library, keeping
    what it has read (see the modes above).

    path: NAME.idx. lib: a library zarv.load() gave (default: zarv.load()).
    mode: "live" (default) or "snapshot"."""

    def __init__(self, path, lib=None, mode="live"):
        from . import UoQrz, load
        self._qrz = UoQrz(lib if lib is not None else load())
        self._state = _State(self._qrz, os.fspath(path), mode)

    def lookup(self, key):
        """The value stored for key (str or bytes, as stored: upper case for an
        index zarv-host built) as str, or None. Raises UnusableIndex."""
        wanted = key if isinstance(key, bytes) else os.fsencode(key)
        if b"\0" in wanted:
            raise ValueError("the key holds a NUL byte")

        def exact(version):
            position, _, equal = version.floor(wanted)
            return version.value_at(position) if equal else None
        value = self._state.read(exact)
        return None if value is None else value.decode("latin-1")



def read(qrz, index, task):
    """(task's result, key reads): task(version) runs on one whole version of
    the index, held as a live look-up object holds it. Raises UnusableIndex
    for an index that cannot be read, is damaged or changed during every
    try."""
    state = _State(qrz, index, "live")
    return state.read(task), state.key_reads


def find(qrz, index, call):
    """(value bytes or None, key reads) for call (bytes) in index, through a
    UoQrz object, from one whole version of the index."""
    def exact(version):
        position, _, equal = version.floor(call)
        return version.value_at(position) if equal else None
    return read(qrz, index, exact)
