#!/usr/bin/env python3
"""Makes data/land.txt, the land that zarv-host map draws, from
Natural Earth's 1:110m land as the npm package world-atlas ships it
(land-110m.json, TopoJSON).

    npm pack world-atlas              # once: world-atlas-2.0.2.tgz
    tar xzf world-atlas-2.0.2.tgz
    python3 scripts/land.py package/land-110m.json > data/land.txt

The file: comment lines with '#'; a line "P" begins a polygon, the next
lines are its rings (the first its outline, the rest its holes), one a
line: "LON,LAT LON,LAT ...", in degrees (east and north positive), two
decimals, without the first point again at the end. Rings are as the atlas
has them: clockwise seen from outside the globe, holes anticlockwise (the
interior on the right of the way round).
"""
import json
import sys


def decoded_arcs(topology):
    """The arcs' points in degrees: TopoJSON keeps them quantized and each
    point as the difference from the one before."""
    scale_x, scale_y = topology["transform"]["scale"]
    shift_x, shift_y = topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * scale_x + shift_x, y * scale_y + shift_y))
        arcs.append(points)
    return arcs


def ring(arcs, indexes):
    """A ring from its arcs (~i: arc i backwards), each arc after the first
    without the point it shares with the one before."""
    points = []
    for index in indexes:
        arc = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
        points.extend(arc if not points else arc[1:])
    if len(points) > 1 and points[0] == points[-1]:
        points.pop()
    shown = []
    for lon, lat in points:
        text = "%.2f,%.2f" % (lon, lat)
        if not shown or shown[-1] != text:
            shown.append(text)
    return shown


def main():
    with open(sys.argv[1]) as f:
        topology = json.load(f)
    arcs = decoded_arcs(topology)
    out = ["# The land of the world for zarv-host map: Natural Earth's 1:110m land (public",
           "# domain), as the npm package world-atlas 2.0.2 ships it (land-110m.json, ISC",
           "# license), made by scripts/land.py. A line P begins a polygon; then its rings,",
           "# outline first, holes after, one a line of LON,LAT points (clockwise seen",
           "# from outside the globe; holes the other way)."]
    for geometry in topology["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            rings = [ring(arcs, r) for r in polygon]
            rings = [r for r in rings if len(r) >= 3]
            if rings:
                out.append("P")
                out.extend(" ".join(r) for r in rings)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
