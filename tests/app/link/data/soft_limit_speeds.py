# Works out the speeds the jog's soft limits send for the fixed case of
# link_jog_test.cpp: a slider tuned at 10 cm/s and 3 cm of carry-on at full
# speed, ends 0 and 80 (soft limits 0.4 and 79.6), standing at 70 cm with
# readings that repeat that position, jogged at +0.8 in ticks 0.1 s apart.
# Run with python3; its output is pasted into the test.

def rate(s):
    return 10.0 * s / 1.0

def coast(s):
    return max(0.005, 3.0 * max(0.5, s / 1.0))

def limit_travel(spd, queued, lag):
    r = rate(spd)
    return queued + r * (0.25 + 0.3) + max(0.0, coast(spd) - r * lag)

t0, p, v, high = 0.0, 70.0, 0.8, 80.0 - 0.4
lag = max(0.7, 0.5) + 0.3
hist = []
sent = []
for k in range(20):
    now = t0 + 0.1 * k
    room = high - p
    since = min(now - lag, t0 - 0.3 - lag)
    queued = 0.0
    for i, (t, sp) in enumerate(hist):
        t_next = hist[i + 1][0] if i + 1 < len(hist) else now
        a = max(t, since)
        if t_next > a and sp * v > 0:
            queued += rate(abs(sp)) * (t_next - a)
    speed = v
    if not limit_travel(abs(v), queued, lag) < room:
        lo, hi = 0.0, abs(v)
        for _ in range(20):
            mid = (lo + hi) / 2.0
            if limit_travel(mid, queued, lag) < room:
                lo = mid
            else:
                hi = mid
        speed = lo if lo >= 0.005 else 0.0
    hist.append((now, speed))
    hist = hist[-60:]
    sent.append(speed)
print(", ".join(repr(s) for s in sent))
