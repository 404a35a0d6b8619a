"""Numbers and positions as zarv-host reads them from a command line."""
import math
import re

# ASCII decimal digits with a point perhaps, a sign and an exponent perhaps;
# no spaces, no hexadecimal, no names like "inf", no digits of other scripts
# or widths (which float() would take).
_DECIMAL = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\Z", re.ASCII)


def number(text):
    """The finite number text stands for, or None."""
    value = float(text) if _DECIMAL.match(text) else math.nan
    return value if math.isfinite(value) else None


def position(text):
    """(latitude, longitude) for "LAT,LON" with a latitude of -90 to 90, or None."""
    latitude, comma, longitude = text.partition(",")
    latitude, longitude = number(latitude), number(longitude)
    if not comma or latitude is None or longitude is None or not -90 <= latitude <= 90:
        return None
    return latitude, longitude
