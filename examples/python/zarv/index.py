"""The rules of the reference index layout (docs/index-format.md of the
zarv_dll sources) and the look-up that follows them, with zarv-host's checks
and messages: every answer comes from one whole version of the index, and an
index that is damaged is said to be so, never read as if it were not.
"""
import os
import stat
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


def _version(qrz, index):
    """What a look-up compares before and after: the file the name stands for
    and its header's texts."""
    identity = regular_file(index, "the index")
    return identity, qrz.header(index)


class Version:
    """One version of an index as a task sees it, inside read(): key and
    value reads through a UoQrz object. Each read raises UnusableIndex when
    the index is damaged."""

    def __init__(self, qrz, index, data, stride, count, width):
        self._qrz, self._index, self._data = qrz, index, data
        self.path = index
        self._stride, self.keys, self._width = stride, count, width
        self.key_reads = 0
        self._seen = {}  # keys read, by position

    def key_at(self, k):
        """The key at position k (0 to keys - 1), as bytes."""
        if not 0 <= k < self.keys:
            raise UnusableIndex("index damaged: it has no key %d" % k)
        if k in self._seen:
            return self._seen[k]
        position = HEADER_SIZE + k * self._stride
        key, after = self._qrz.key(self._index, self._width, position)
        self.key_reads += 1
        if after != position + self._width:
            raise UnusableIndex("index damaged: key %d at byte %d is cut short or holds a CR or"
                                " 0x1A byte" % (k, position))
        self._seen[k] = key
        return key

    def value_at(self, k):
        """The value of the key at position k, as bytes."""
        value = self._qrz.value(self._data, k * VALUE_WIDTH)
        if value is None:
            raise UnusableIndex("cannot read the data file %s" % self._data)
        return value

    def compare(self, a, b):
        """The library's comparison of two byte texts: -1, 0 or 1."""
        return self._qrz.compare(a, b)

    def floor(self, wanted):
        """(position, key, equal) of the greatest key that sorts at or before
        wanted in the library's order; position -1 when every key sorts after.
        Keys read before in this version are not read again: they narrow the
        search, so a second search near the first costs a few reads."""
        best = (-1, b"", False)
        low, high = 0, self.keys - 1
        for position in sorted(self._seen):
            order = self.compare(wanted, self._seen[position])
            if order < 0:
                high = position - 1
                break
            best = (position, self._seen[position], order == 0)
            low = position + 1
        if best[2]:
            return best
        while low <= high:
            middle = (low + high) // 2
            key = self.key_at(middle)
            order = self.compare(wanted, key)
            if order < 0:
                high = middle - 1
                continue
            best = (middle, key, order == 0)
            if order == 0:
                break
            low = middle + 1
        return best


def _version_of(qrz, index, first, texts, size):
    """The Version a header read through the library describes, once it and
    the files meet every rule."""
    dataname, stride, count, width = checked_header(first, texts, index)
    keys_end = HEADER_SIZE + count * stride
    if size < keys_end:
        raise UnusableIndex("index damaged: %s holds %d bytes, its header promises %d keys,"
                            " %d bytes" % (index, size, count, keys_end))
    data = os.path.join(os.path.dirname(index), dataname)
    data_size = regular_file(data, "the data file")[2]
    if data_size < count * VALUE_WIDTH:
        raise UnusableIndex("data file damaged: %s holds %d bytes, the index needs %d"
                            % (data, data_size, count * VALUE_WIDTH))
    return Version(qrz, index, data, stride, count, width)


def read(qrz, index, task):
    """(task's result, key reads of every try): task(version) runs on one whole
    version of the index; when the index changed while it ran, it runs again.
    Raises UnusableIndex for an index that cannot be read, is damaged (what
    the task raised, once the index is seen to have stayed the same) or
    changed during every try."""
    reads = 0
    for attempt in range(TRIES):
        if attempt:
            time.sleep(min(2 ** attempt, 100) / 1000.0)  # a rebuild is under way
        before = _version(qrz, index)
        trouble = result = version = None
        try:
            version = _version_of(qrz, index, before[1][0], before[1][1], before[0][2])
            result = task(version)
        except UnusableIndex as error:
            trouble = error
        reads += version.key_reads if version is not None else 0
        # Only an index that stayed the same the whole time gives an answer,
        # or is called damaged.
        if _version(qrz, index) == before:
            if trouble is not None:
                raise trouble
            return result, reads
    raise UnusableIndex("the index %s kept changing: it was rebuilt during each of %d tries;"
                        " try again" % (index, TRIES))


def find(qrz, index, call):
    """(value bytes or None, key reads) for call (bytes) in index, through a
    UoQrz object, from one whole version of the index."""
    def exact(version):
        position, _, equal = version.floor(call)
        return version.value_at(position) if equal else None
    return read(qrz, index, exact)
