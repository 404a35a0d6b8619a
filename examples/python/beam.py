"""The country of a call sign and the short path to it from the station's
locator, through the Python package (pip install the wheel of a release
archive, then: python3 beam.py)."""
import zarv

b = zarv.beam("dl1abc/p", "JO62QM")
print("%s: %s degrees, %.0f km" % (b.country.name, zarv.bearing_text(b.short_path.bearing),
                                   b.short_path.distance))
