"""Maidenhead locators (JO62QM), as zarv-host computes them: a field of 20 by
10 degrees (two letters A to R), a square of 2 by 1 degrees (two digits), a
subsquare of 1/12 by 1/24 degree (two letters A to X), an extended square of
1/120 by 1/240 degree (two digits)."""
import math

_PAIRS = ((18, "A"), (10, "0"), (24, "A"), (10, "0"))


def from_position(latitude, longitude, characters=6):
    """The locator of 4, 6 or 8 characters, in capital letters, of the square
    that holds the position (longitude taken modulo 360). A position on a
    border belongs to the square east or north of it."""
    if characters not in (4, 6, 8):
        raise ValueError("a locator has 4, 6 or 8 characters, not %r" % (characters,))
    # A nanodegree more keeps a border that binary rounding put just below it.
    x = math.fmod(longitude + 180.0, 360.0)
    if x < 0:
        x += 360.0
    x += 1e-9
    y = latitude + 90.0 + 1e-9
    width, height, text = 360.0, 180.0, ""
    for parts, first in _PAIRS[:characters // 2]:
        width /= parts
        height /= parts
        column = min(max(int(x / width), 0), parts - 1)
        row = min(max(int(y / height), 0), parts - 1)
        text += chr(ord(first) + column) + chr(ord(first) + row)
        x -= column * width
        y -= row * height
    return text


def centre(text):
    """(latitude, longitude) of the centre of the square a locator of 4, 6 or 8
    characters names, in either case; None when text is not such a locator."""
    if len(text) not in (4, 6, 8) or not text.isascii():
        return None  # no letter of another script stands for one
    longitude, latitude, width, height = -180.0, -90.0, 360.0, 180.0
    for i, (parts, first) in enumerate(_PAIRS[:len(text) // 2]):
        column = ord(text[2 * i].upper()) - ord(first)
        row = ord(text[2 * i + 1].upper()) - ord(first)
        if not (0 <= column < parts and 0 <= row < parts):
            return None
        width /= parts
        height /= parts
        longitude += column * width
        latitude += row * height
    return latitude + height / 2, longitude + width / 2
