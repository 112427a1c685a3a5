#!/usr/bin/env python3
"""Prints the figures that scripts/bench measured, as a table with the goals.

Reads the Google Benchmark JSON files and the window_probe lines that the
script left in the directory given; a figure whose files are missing is left
out. Repeated runs are summarised by their median (peaks by their maximum).
"""
import json
import statistics
import sys
from pathlib import Path

out = Path(sys.argv[1])
rows = []


def row(figure, goal, measured, met):
    verdict = "-" if met is None else ("yes" if met else "NO")
    rows.append((figure, goal, measured, verdict))


def runs(name):
    """Google Benchmark runs of one file, by benchmark name (no aggregates)."""
    path = out / name
    if not path.exists():
        return None
    by_name = {}
    for b in json.loads(path.read_text())["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        key = b["run_name"].split("/iterations")[0].replace("BM_", "")
        by_name.setdefault(key, []).append(b)
    return by_name


def median(values):
    return statistics.median(values)


def probe(name):
    """window_probe lines of one file, as dicts of numbers."""
    path = out / name
    if not path.exists():
        return []
    result = []
    for line in path.read_text().splitlines():
        words = line.split()
        if len(words) < 3:
            continue
        result.append({words[i]: float(words[i + 1]) for i in range(1, len(words) - 1, 2)})
    return result


peaks = []

tick = runs("tick.json")
if tick:
    b = tick["TickAndFloor"]
    rate = median([x["ticks_per_s"] for x in b])
    tick_ns = median([x["tick_ns"] for x in b])
    floor_ns = median([x["floor_ns"] for x in b])
    ratio = median([x["tick_over_floor"] for x in b])
    reads = b[0]["reads_per_tick"]
    row("Headless ticks per second (4 computers, level 4)", "-", f"{rate / 1e6:.2f} M/s ({tick_ns:.0f} ns a tick)", None)
    row("Tick over its pixel reads alone", "<= 2x",
        f"{ratio:.2f}x ({reads:.0f} GetPixel a tick = {floor_ns:.0f} ns)", ratio <= 2)

for name, label in (("delay.json", "no window"), ("delay-window.json", "window, tick-like")):
    delay = runs(name)
    if not delay:
        continue
    for key in sorted(delay, key=lambda k: int(k.split("/")[1][:-2])):
        b = delay[key]
        p50 = median([x["err_p50_us"] for x in b]) / 1e3
        p99 = median([x["err_p99_us"] for x in b]) / 1e3
        worst = max(x["err_max_us"] for x in b) / 1e3
        cpu = median([x["cpu_us_per_wait"] for x in b])
        ms = key.split("/")[1]
        row(f"Delay({ms[:-2]}) late by, {label}", "p50 <= 0.2 ms, p99 <= 1 ms",
            f"p50 {p50:.3f} ms, p99 {p99:.3f} ms, max {worst:.2f} ms; CPU {cpu:.0f} us a wait",
            p50 <= 0.2 and p99 <= 1)

inp = runs("input.json")
if inp:
    b = inp["KeyPressedIdle"]
    p50 = median([x["p50_ms"] for x in b])
    p99 = median([x["p99_ms"] for x in b])
    worst = max(x["max_ms"] for x in b)
    row("Key event to idle KeyPressed (SDL_PushEvent)", "<= 5 ms",
        f"p50 {p50:.2f} ms, p99 {p99:.2f} ms, max {worst:.2f} ms", p99 <= 5)
    b = inp["IdlePollCpu"]
    cpu = median([x["cpu_pct"] for x in b])
    polls = median([x["polls_per_s"] for x in b])
    row("Bare idle KeyPressed loop, no page drawn", "-", f"{cpu:.2f}% CPU, {polls:.0f} polls a second", None)
    b = inp["SettingsPageEnter"]
    p50 = median([x["p50_ms"] for x in b])
    p99 = median([x["p99_ms"] for x in b])
    row("Key event to the settings page's return (ENTER)", "-",
        f"p50 {p50:.2f} ms, p99 {p99:.2f} ms", None)

for name in ("present-1.json", "present-2.json"):
    present = runs(name)
    if not present:
        continue
    for key in ("Present/FullFrame", "Present/Tick", "Present/Unchanged"):
        b = present.get(key)
        if not b:
            continue
        us = median([x["real_time"] for x in b])
        label = b[0].get("label", "")
        scale1 = "scale 1" in label
        goal = "<= 1 ms" if scale1 and key != "Present/Unchanged" else "-"
        row(f"{key.split('/')[1]} present, {label}", goal, f"{us / 1e3:.2f} ms",
            us <= 1000 if goal != "-" else None)

startup = probe("startup.txt")
if startup:
    frame = median([x["first_frame_ms"] for x in startup])
    window = median([x["window_ms"] for x in startup])
    poll = median([x["poll_us"] for x in startup])
    row("Exec to the first frame of the settings page", "<= 150 ms",
        f"{frame:.0f} ms (window at {window:.0f} ms; range {min(x['first_frame_ms'] for x in startup):.0f}-"
        f"{max(x['first_frame_ms'] for x in startup):.0f}; screen read every {poll:.0f} us)", frame <= 150)
    peaks += [x["peak_rss_kb"] for x in startup]

idle = probe("idle.txt")
if idle:
    cpu = median([x["cpu_pct_stat"] for x in idle])
    server = median([x["xserver_cpu_pct"] for x in idle])
    row("Idle settings page, CPU of one core over 10 s", "<= 3%",
        f"{cpu:.2f}% (runs {', '.join('%.2f' % x['cpu_pct_stat'] for x in idle)}; X server {server:.2f}%)",
        cpu <= 3)
    peaks += [x["peak_rss_kb"] for x in idle]

keys = probe("keys.txt")
if keys:
    p50 = median([x["p50_ms"] for x in keys])
    p99 = median([x["p99_ms"] for x in keys])
    worst = max(x["max_ms"] for x in keys)
    row("Key press (XTest) to the changed pixel, settings page", "<= 5 ms",
        f"p50 {p50:.2f} ms, p99 {p99:.2f} ms, max {worst:.2f} ms", p99 <= 5)
    peaks += [x["peak_rss_kb"] for x in keys]

pace = probe("pace.txt")
if pace:
    rate = median([x["px_per_s"] for x in pace])
    off = median([x["off_pct"] for x in pace])
    row("Pace at speed 1, two players (tick delay 10 ms: 100 px/s)", "within 2%",
        f"{rate:.2f} px/s ({off:+.2f}%; runs {', '.join('%.2f' % x['px_per_s'] for x in pace)})", abs(off) <= 2)
    cpu = median([x["cpu_pct"] for x in pace])
    row("CPU of the program during that play", "-", f"{cpu:.1f}% of one core", None)
    peaks += [x["peak_rss_kb"] for x in pace]

if peaks:
    peak = max(peaks) / 1024
    row("Peak memory (VmHWM), over every start above", "<= 40 MB", f"{peak:.1f} MB", peak <= 40)

width = [max(len(r[i]) for r in rows + [("Figure", "Goal", "Measured", "Met")]) for i in range(4)]
for r in [("Figure", "Goal", "Measured", "Met"), tuple("-" * w for w in width)] + rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, width)) + " |")
