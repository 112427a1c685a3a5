"""What the speaker played, read back from the samples (48 kHz, mono)."""

from harness import AUDIO_RATE, TICK_SAMPLES

SILENT = 64      # below this a sample is silence (the tone's peak is about 8000)
LOUD = 1000      # above this it is a tone
RAMP = 160       # a tone's fade in or out with its band-limited edges, in samples


def first_loud(samples, start=0):
    for i in range(start, len(samples)):
        if abs(samples[i]) > LOUD:
            return i
    return None


def last_loud(samples):
    for i in range(len(samples) - 1, -1, -1):
        if abs(samples[i]) > LOUD:
            return i
    return None


def frequency(samples, start, end):
    """Hz from the rising zero crossings in [start, end), or 0.0 for silence."""
    part = samples[start:end]
    if max(abs(v) for v in part) < SILENT:
        return 0.0
    crossings = [i - 1 + part[i - 1] / (part[i - 1] - part[i])
                 for i in range(1, len(part)) if part[i - 1] < 0 <= part[i]]
    if len(crossings) < 3:
        return -1.0  # sound, but no tone
    return (len(crossings) - 1) * AUDIO_RATE / (crossings[-1] - crossings[0])


def ticks(samples, origin, count):
    """The tone of each of count timer ticks from origin, measured inside
    the tick, clear of the fades at its ends."""
    result = []
    for k in range(count):
        start = round(origin + k * TICK_SAMPLES)
        result.append(frequency(samples, start + RAMP, round(origin + (k + 1) * TICK_SAMPLES) - 16))
    return result


def onsets(samples, start, end):
    """Where a tone starts after a rest: first loud sample after silence."""
    found, quiet = [], RAMP
    for i in range(start, end):
        if abs(samples[i]) > LOUD:
            if quiet >= RAMP:
                found.append(i)
            quiet = 0
        elif abs(samples[i]) < SILENT:
            quiet += 1
    return found


def same_tone(measured, wanted):
    if wanted == 0:
        return measured == 0.0
    # The speaker plays 1193182 / (1193181 div hz).
    played = 1193182 / (1193181 // wanted)
    return abs(measured - played) <= 0.01 * played
