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



# The game beside its floor programs, measured in the same run.
floor_rows = []
FRAME_MS = 1000 / 60


def floor_row(figure, goal, floor, vusk, ratio, met, command):
    verdict = "-" if met is None else ("yes" if met else "NO")
    floor_rows.append((figure, goal, floor, vusk, ratio, verdict, command))


def presents(prefix, runs_):
    """Present lines of each run's log, cut to the run's measured time."""
    logs = []
    for n, run in enumerate(runs_, 1):
        path = out / f"presents-{prefix}-{n}"
        if not path.exists() or "from_ns" not in run:
            continue
        lines = [list(map(int, l.split()[1:])) for l in path.read_text().splitlines() if l.startswith("present ")]
        logs.append([l for l in lines if run["from_ns"] <= l[0] <= run["to_ns"]])
    return logs


def gap_figures(logs):
    """p50 and SD of the gaps, and refresh periods that got two presents:
    the periods laid around the presents' usual phase."""
    p50s, sds, doubles, counts = [], [], 0, 0
    frame = FRAME_MS * 1e6
    for log in logs:
        times = [l[0] for l in log]
        if len(times) < 10:
            continue
        gaps = [(b - a) / 1e6 for a, b in zip(times, times[1:])]
        p50s.append(statistics.median(gaps))
        sds.append(statistics.pstdev(gaps))
        import cmath
        mean = sum(cmath.exp(2j * cmath.pi * (t % frame) / frame) for t in times)
        phase = (cmath.phase(mean) / (2 * cmath.pi)) * frame - frame / 2
        slots = [int((t - phase) // frame) for t in times]
        doubles += len(slots) - len(set(slots))
        counts += max(slots) - min(slots) + 1
    if not p50s:
        return None
    return median(p50s), median(sds), doubles, counts


def pct_of(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100 * len(values)))]


vi, fi = probe("vusk-idle.txt"), probe("floor-idle.txt")
if vi and fi:
    v = median([x["cpu_pct_schedstat"] for x in vi])
    f = median([x["cpu_pct_schedstat"] for x in fi])
    floor_row("Idle settings page, CPU of a core (10 s)", "<= 0.05%", f"{f:.3f}%", f"{v:.3f}%",
              f"{v / f:.1f}x" if f > 0 else "-", v <= 0.05, "window_probe idle 10")
vs, fs = probe("vusk-startup.txt"), probe("floor-startup.txt")
if vs and fs:
    v = median([x["first_frame_ms"] for x in vs])
    f = median([x["first_frame_ms"] for x in fs])
    floor_row("Exec to the first frame", "<= 1.15x floor", f"{f:.1f} ms", f"{v:.1f} ms", f"{v / f:.2f}x",
              v <= 1.15 * f, "window_probe startup")
for speed, players, ms in ((1, 2, 10), (1, 4, 15), (3, 2, 1), (3, 4, 5)):
    vp = probe(f"vusk-play-{speed}-{players}.txt")
    ft = probe(f"floor-tick-{speed}-{players}.txt")
    fr = probe(f"floor-refresh-{speed}-{players}.txt")
    if not vp or not ft or not fr:
        continue
    v = median([x["cpu_pct"] for x in vp])
    t = median([x["cpu_pct_schedstat"] for x in ft])
    r = median([x["cpu_pct_schedstat"] for x in fr])
    if (speed, players) == (3, 2):
        goal, met = "<= 2x per-refresh floor", v <= 2 * r
    else:
        goal, met = "<= 1.3x per-tick floor", v <= 1.3 * t
    floor_row(f"Play CPU, speed {speed}, {players} computers ({ms} ms ticks)", goal,
              f"{t:.2f}% per tick, {r:.2f}% per refresh", f"{v:.2f}%", f"{v / t:.2f}x tick, {v / r:.2f}x refresh",
              met, f"window_probe play 4 {speed} {players}")
    vg = gap_figures(presents(f"vusk-play-{speed}-{players}", vp))
    # The floor of the gaps: a program woken at each refresh and nothing else.
    fg = gap_figures(presents(f"floor-refresh-{speed}-{players}", fr))
    if vg and fg:
        floor_row(f"Present gaps, speed {speed}, {players} computers", "no period with two, SD <= 0.3 ms",
                  f"p50 {fg[0]:.2f} ms, SD {fg[1]:.2f} ms, {fg[2]} of {fg[3]} periods with two",
                  f"p50 {vg[0]:.2f} ms, SD {vg[1]:.2f} ms, {vg[2]} of {vg[3]} periods with two",
                  f"{vg[1] / fg[1]:.2f}x SD" if fg[1] > 0 else "-", vg[2] == 0 and vg[1] <= 0.3,
                  "present_log.so during that play")
    if (speed, players) == (3, 4):
        vd = [l[1] / 1e3 for log in presents("vusk-play-3-4", vp) for l in log]
        fd = [l[1] / 1e3 for log in presents("floor-tick-3-4", ft) for l in log]
        if vd and fd:
            floor_row("SDL's present call in play (speed 3, 4 computers)", "-",
                      f"p50 {pct_of(fd, 50) / 1e3:.3f} ms, p99 {pct_of(fd, 99) / 1e3:.3f} ms",
                      f"p50 {pct_of(vd, 50) / 1e3:.3f} ms, p99 {pct_of(vd, 99) / 1e3:.3f} ms",
                      f"{pct_of(vd, 50) / pct_of(fd, 50):.2f}x p50", None, "present_log.so during that play")

vt = []
for n in range(1, 10):
    r = runs(f"floor-present-vusk-{n}.json")
    if r and "Present/Tick" in r:
        vt += r["Present/Tick"]
fp = probe("floor-present.txt")
if vt and fp:
    v50, v99 = median([x["p50_us"] for x in vt]) / 1e3, median([x["p99_us"] for x in vt]) / 1e3
    f50, f99 = median([x["p50_us"] for x in fp]) / 1e3, median([x["p99_us"] for x in fp]) / 1e3
    floor_row("Present of a tick's 4 pixels, scale 1", "p50 <= 0.03 ms, p99 <= 0.2 ms",
              f"p50 {f50:.3f} ms, p99 {f99:.3f} ms", f"p50 {v50:.3f} ms, p99 {v99:.3f} ms", f"{v50 / f50:.2f}x p50",
              v50 <= 0.03 and v99 <= 0.2, "bench_present --benchmark_filter=Tick; floor_window present 200")


def audio(prefix):
    lines = []
    for path in sorted(out.glob(f"audio-{prefix}-*")):
        for l in path.read_text().splitlines():
            if l.startswith("audio "):
                _, frames, _, mean_gap, max_gap = map(int, l.split()[1:])
                if max_gap < 500e6:  # a stream's start on the null sink stalls for a second or two
                    lines.append((frames, mean_gap, max_gap))
    return lines


va, fa = audio("vusk"), audio("floor")
if va and fa:
    def summary(lines):
        frames = lines[0][0]
        buffer_ms = frames / 48
        gap = median([l[1] for l in lines]) / 1e6
        worst = max(l[2] for l in lines) / 1e6
        return frames, buffer_ms, gap, worst
    v, f = summary(va), summary(fa)
    floor_row("Audio buffer, and timer tick to sound (callback period + the device's)",
              "<= 6 ms buffer, no underrun",
              f"{f[0]} frames = {f[1]:.2f} ms; ~{2 * f[2]:.1f} ms; calls every {f[2]:.2f} ms, worst gap {f[3]:.1f} ms",
              f"{v[0]} frames = {v[1]:.2f} ms; ~{2 * v[2]:.1f} ms; calls every {v[2]:.2f} ms, worst gap {v[3]:.1f} ms",
              f"{v[1] / f[1]:.1f}x buffer", v[1] <= 6 and v[3] < 2 * v[1] + 10,
              "bench_audio 6 system; floor_audio 6 128 (PulseAudio null sink)")

width = [max(len(r[i]) for r in rows + [("Figure", "Goal", "Measured", "Met")]) for i in range(4)]
for r in [("Figure", "Goal", "Measured", "Met"), tuple("-" * w for w in width)] + rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, width)) + " |")

if floor_rows:
    print()
    header = ("Figure", "Goal", "Floor", "VUSK", "Ratio", "Met", "Command")
    width = [max(len(r[i]) for r in floor_rows + [header]) for i in range(7)]
    for r in [header, tuple("-" * w for w in width)] + floor_rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, width)) + " |")
