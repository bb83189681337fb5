#!/usr/bin/env python3
"""The top and bottom titles of an OTIO timeline ribbonfall wrote at 1080
lines with the default line spacing: how many there are, how many pairs on
screen at once come closer than their rows' room (they are centred, so rows
decide), and whether they lie on tracks above every scrolling title.

    bench/recording_file.py 100000 rec.xml
    ribbonfall generate --import rec.xml -o rec.otio
    bench/fixed_titles.py rec.otio
"""
import json, re, sys
doc = json.load(open(sys.argv[1]))
tracks = doc["tracks"]["children"]
fixed = []; top_scroll = -1; low_fixed = 10**9
for t, track in enumerate(tracks):
    at = 0
    for c in track["children"]:
        n = c["source_range"]["duration"]["value"]
        if c["OTIO_SCHEMA"] != "Gap.1":
            p = c["effects"][0]["metadata"]["Resolve_OTIO"]["Parameters"]
            pan = p[0]; tilt = p[1]
            def keys(x): return x.get("Key Frames") or x.get("KeyFrames") or {}
            pk = keys(pan)
            moving = len(pk) == 2
            html = c["media_reference"]["parameters"]["Resolve_OTIO"][0]["Parameters"][1]["Title HTML"]
            size = int(re.search(r"font-size:(\d+)pt", html).group(1))
            tv = list(keys(tilt).values())[0]["Value"] if keys(tilt) else tilt.get("Default Parameter Value")
            if moving: top_scroll = max(top_scroll, t)
            else:
                low_fixed = min(low_fixed, t)
                em = size * 1.0
                cy = 540 - tv * 1080
                fixed.append((at, at + n, cy - (em + 2) / 2, cy + (em + 2) / 2, em))
        at += n
fixed.sort()
bad = 0
for i, a in enumerate(fixed):
    for b in fixed[i + 1:]:
        if b[0] >= a[1]: break
        s = 0.15 * max(a[4], b[4])
        if a[2] < b[3] + s - 1e-6 and b[2] < a[3] + s - 1e-6: bad += 1
print(f"fixed shown {len(fixed)}, touching fixed pairs {bad}, fixed above scrolling: {low_fixed > top_scroll}")
