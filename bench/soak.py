"""The soak: the player left running for a long while against the demo content
service, whose document changes every few minutes, sampled from outside once a
minute. Used by pantalla_bench.py (`--only soak`); standard library only.
"""

import os
import shutil
import statistics
import subprocess
import time
from pathlib import Path

SOAK_VARY_S = 120  # the demo service's document changes this often
SOAK_FORMS = ("full", "shortened", "split", "flipped")  # its order of forms
SOAK_SAMPLE_S = 5.0
SOAK_WARM_UP_MIN = 5  # growth is fitted from this minute on
MEMORY_GROWTH_MIB_PER_H = 5.0
# Each section writes its second counter and cycle length every second, and each
# visible overlay its two colours: a few lines per section per second, with at
# most five sections on show.
CONSOLE_LINES_PER_MIN = 2000
# A twentieth of a core on average, videos included.
CPU_S_PER_MIN = 3.0
TICKS = os.sysconf("SC_CLK_TCK")


class Sample:
    """One look at a process from /proc; None fields when it had gone."""

    def __init__(self, pid):
        self.at = time.monotonic()
        self.rss_mib = self.pss_mib = self.cpu_s = None
        self.fds = self.threads = None
        try:
            self.rss_mib = _status_kib(pid, "VmRSS:") / 1024
            self.pss_mib = _rollup_kib(pid, "Pss:") / 1024
            self.fds = len(os.listdir(f"/proc/{pid}/fd"))
            self.threads = len(os.listdir(f"/proc/{pid}/task"))
            with open(f"/proc/{pid}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
            self.cpu_s = (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime
        except (FileNotFoundError, ProcessLookupError):
            pass

    def complete(self):
        return None not in (self.rss_mib, self.pss_mib, self.cpu_s, self.fds, self.threads)


def _status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(key))


def _rollup_kib(pid, key):
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        return next(int(line.split()[1]) for line in rollup if line.startswith(key))


class Minute:
    """The samples of one minute, summed up: memory as the minute's mean, descriptors
    and threads as the minute's floor (a request in flight is no growth) and peak."""

    def __init__(self, number, samples, cpu_before, lines, form, documents):
        self.number = number
        self.rss = statistics.mean(s.rss_mib for s in samples)
        self.pss = statistics.mean(s.pss_mib for s in samples)
        self.fds = min(s.fds for s in samples)
        self.fds_max = max(s.fds for s in samples)
        self.threads = min(s.threads for s in samples)
        self.threads_max = max(s.threads for s in samples)
        self.cpu = samples[-1].cpu_s - cpu_before
        self.cpu_total = samples[-1].cpu_s
        self.lines = lines
        self.form = form
        self.documents = documents
        self.load = os.getloadavg()[0]  # the machine is shared: CPU figures depend on it


def per_hour(minutes, value):
    """Least-squares slope of `value` over the minutes, per hour."""
    xs = [m.number for m in minutes]
    ys = [value(m) for m in minutes]
    if len(set(xs)) < 2:
        return None
    return statistics.linear_regression(xs, ys).slope * 60


def start_demo_service(bench, folders):
    """The real demo service on a free port, varying its document, with the bench's
    display already paired through its remember file."""
    service = Path(bench.build) / "bin" / "pantalla-demo-service"
    if not service.is_file():
        raise bench.error(f"no demo service at {service}")
    paired = folders["home"] / "paired-screens.txt"
    paired.write_text(bench.display_id + "\n")
    cache = Path(bench.build) / "bench-demo-cache"  # keeps the encoded demo video between runs
    argv = [str(service), "--port", "0", "--no-auto-pair", "--remember", str(paired),
            "--cache", str(cache), "--vary-every", str(SOAK_VARY_S)]
    env = {key: os.environ[key] for key in ("PATH", "LANG", "TZ") if key in os.environ}
    env.update({"HOME": str(folders["home"]), "TMPDIR": str(folders["tmp"]),
                "XDG_CACHE_HOME": str(folders["cache"]), "XDG_RUNTIME_DIR": str(folders["runtime"])})
    program = bench.programs.start("pantalla-demo-service", argv, env)
    prefix = "pantalla-demo-service: listening on "
    # The first start encodes the demo video.
    base = bench.wait_for(
        lambda: next((text[len(prefix):].strip() for _, kind, text in program.snapshot()
                      if kind == "out" and text.startswith(prefix)), None),
        300, program, "the demo service")
    return program, base.rstrip("/"), time.monotonic()


def screen_check(bench, shot, splash):
    """Whether the screenshot shows content: not mostly black, many colours, not
    the error splash, no pairing code. Returns (ok, why)."""
    pixels = _small_rgb(shot)
    if pixels is None:
        return False, "no screenshot"
    grey = [(pixels[i] * 299 + pixels[i + 1] * 587 + pixels[i + 2] * 114) // 1000
            for i in range(0, len(pixels), 3)]
    lit = sum(1 for g in grey if g >= 16) / len(grey)
    colours = len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)})
    why = f"{lit:.0%} not black, {colours} colours"
    splash_pixels = _small_rgb(splash) if splash.is_file() else None
    if splash_pixels is not None:
        difference = statistics.mean(abs(a - b) for a, b in zip(pixels, splash_pixels))
        why += f", {difference:.0f} from the error splash"
        if difference < 12:
            return False, why + " (the error splash)"
    if shutil.which("zbarimg"):
        code = subprocess.run(["zbarimg", "--quiet", "--raw", str(shot)], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60)
        if code.returncode == 0 and code.stdout.strip():
            return False, why + ", a QR code (the pairing view)"
    return lit >= 0.25 and colours >= 8, why


def _small_rgb(picture):
    """The picture scaled to 96 x 54, as RGB bytes."""
    result = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(picture), "-vf",
                             "scale=96:54", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            stdout=subprocess.PIPE, timeout=60, check=False)
    return result.stdout if result.returncode == 0 and len(result.stdout) == 96 * 54 * 3 else None


def run(bench, minutes):
    """The whole soak, its table and its figures through bench.record."""
    bench.heading("soak", f"soak: the player for {minutes} min against the demo content service, its "
                  f"document changing every {SOAK_VARY_S} s ({', '.join(SOAK_FORMS)}); sampled every "
                  f"{SOAK_SAMPLE_S:.0f} s, growth fitted from minute {SOAK_WARM_UP_MIN}")
    folders = bench.player_folders()
    service, base, service_started = start_demo_service(bench, folders)
    player = bench.start_player(folders, addresses=base, frame_log=False)
    bench.wait_for(lambda: bench.document_answered(player), 120, player, "the player's document request")
    documents_request = f"GET /device/{bench.display_id}/devices -> 200"

    rows = []
    began = player.started
    cpu_before = Sample(player.pid).cpu_s or 0.0
    lines_before = 0
    documents_before = 0
    print(f"  {'min':>4} {'RSS MiB':>8} {'PSS MiB':>8} {'fds (max)':>10} {'threads (max)':>14} "
          f"{'CPU s':>6} {'lines':>6} {'docs':>5} {'load':>5}  document", flush=True)
    for number in range(1, minutes + 1):
        samples = []
        while True:
            end_of_minute = began + number * 60
            wait = min(SOAK_SAMPLE_S, end_of_minute - time.monotonic())
            if wait > 0:
                time.sleep(wait)
            if not player.alive():
                raise bench.error(f"the player stopped in minute {number}:\n{player.tail()}")
            sample = Sample(player.pid)
            if sample.complete():
                samples.append(sample)
            if time.monotonic() >= end_of_minute:
                break
        lines = len(player.snapshot())
        documents = sum(1 for _, _, text in service.snapshot() if text.strip() == documents_request)
        form = SOAK_FORMS[int((time.monotonic() - service_started) // SOAK_VARY_S) % len(SOAK_FORMS)]
        row = Minute(number, samples, cpu_before, lines - lines_before, form, documents - documents_before)
        cpu_before, lines_before, documents_before = row.cpu_total, lines, documents
        rows.append(row)
        print(f"  {row.number:>4} {row.rss:>8.1f} {row.pss:>8.1f} {row.fds:>4} ({row.fds_max:>3}) "
              f"{row.threads:>7} ({row.threads_max:>3}) {row.cpu:>6.2f} {row.lines:>6} {row.documents:>5} "
              f"{row.load:>5.2f}  "
              f"{row.form}", flush=True)

    bench.screenshot("soak-player")
    shown, why = screen_check(bench, bench.shots / "soak-player.png",
                              Path(bench.build) / "share" / "pantalla" / "assets" / "torvaned.png")
    bench.programs.stop(player)
    bench.programs.stop(service)
    report(bench, rows, shown, why)


def report(bench, rows, shown, why):
    bench.record("screen at the end shows content", why, "content", shown)
    asked = sum(m.documents for m in rows)
    bench.record("documents fetched (200) over the run", f"{asked}", f">= {len(rows) - 1}", asked >= len(rows) - 1)
    fitted = [row for row in rows if row.number >= SOAK_WARM_UP_MIN]
    if len(fitted) < 3:
        raise bench.error(f"too short to fit growth: {len(fitted)} minutes from minute {SOAK_WARM_UP_MIN}")
    span_h = (fitted[-1].number - fitted[0].number) / 60
    label = f"minutes {fitted[0].number}-{fitted[-1].number}"
    for name, value in (("RSS", lambda m: m.rss), ("PSS", lambda m: m.pss)):
        slope = per_hour(fitted, value)
        bench.record(f"{name} growth, MiB per hour ({label})", f"{slope:+.2f}",
                     f"<= {MEMORY_GROWTH_MIB_PER_H:.1f}", slope <= MEMORY_GROWTH_MIB_PER_H)
    # A count grows when its fitted line rises by one or more over the window.
    for name, value in (("open descriptors", lambda m: m.fds), ("threads", lambda m: m.threads)):
        slope = per_hour(fitted, value)
        bench.record(f"{name} growth (floor), per hour ({label})", f"{slope:+.2f}",
                     "0 (< 1 over the window)", slope * span_h < 1)
    cpu = statistics.mean(m.cpu for m in fitted)
    bench.record(f"CPU s per minute, mean ({label})", f"{cpu:.2f}", f"<= {CPU_S_PER_MIN:.1f}",
                 cpu <= CPU_S_PER_MIN)
    bench.record("CPU s per minute, growth per hour", f"{per_hour(fitted, lambda m: m.cpu):+.2f}")
    busiest = max(m.lines for m in fitted)
    bench.record(f"console lines per minute, most ({label})", f"{busiest}",
                 f"<= {CONSOLE_LINES_PER_MIN}", busiest <= CONSOLE_LINES_PER_MIN)
    bench.record("console lines per minute, growth per hour", f"{per_hour(fitted, lambda m: m.lines):+.0f}")
