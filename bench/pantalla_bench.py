#!/usr/bin/env python3
"""The player's benchmarks against its peers, on one virtual screen.

    bench/pantalla_bench.py --build build/bench [--only steady,video,startup,hang,pacing,download,wayland,soak]
                            [--soak-minutes N]

Starts one Xvfb (1920x1080x24, no window manager) and a loopback content service
that serves fixed documents, media and the peers' pages, then measures one program
at a time: the steady state (player, Chromium), video (player, Chromium, ffplay),
start-up per renderer and frame pacing during a 1 GiB download, the steady state
again under headless Wayland compositors (no target); and, only when asked for, a
soak of the player against the demo content service. Prints every figure
beside its target and exits 1 when a target is missed. Every process it starts is
stopped when it ends, however it ends. Standard library only.
"""

import argparse
import http.server
import json
import os
import re
import select
import shutil
import signal
import socketserver
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import soak
import wayland_steady

# How the player under test is started, apart from the bench's own settings
# (addresses, folders, logging): as deployed, full screen, no PANTALLA_WINDOW.
PLAYER_START_ENV = {}

# The renderers measured beside the default start.
RENDERERS = {
    "gpu": {"PANTALLA_RENDERER": "gpu"},
    "software": {"PANTALLA_RENDERER": "software"},
}

SCREEN = (1920, 1080)
WARM_UP_S = 10.0
STEADY_S = 60.0
PSS_SAMPLE_S = 5.0
VIDEO_WARM_UP_S = 5.0
VIDEO_S = 30.0
VIDEO_FPS = 30
STARTUP_ROUNDS = 3
# With the media store hanging: how long a start may wait for its canvas, and a
# round beyond which no more rounds are run (a figure that far off needs no median).
HANG_CANVAS_TIMEOUT_S = 180.0
HANG_LAST_ROUND_S = 10.0
BIG_FILE_BYTES = 1 << 30
DISPLAY_ID = "5e7b3a1c-0d4e-4f6a-9b2c-be7c00000001"
HERE = Path(__file__).resolve().parent

# One line per rendered frame from Qt Quick's render loops, stamped with the
# monotonic clock the bench reads too.
FRAME_LOG_ENV = {
    "QT_LOGGING_RULES": "qt.scenegraph.time.renderloop=true;qt.scenegraph.general=true",
    "QT_MESSAGE_PATTERN": "@bench %{time boot} %{category}: %{message}",
}
# The video benchmarks count the pictures each video item draws from its debug lines.
VIDEO_DEBUG_ENV = {
    "QT_LOGGING_RULES": FRAME_LOG_ENV["QT_LOGGING_RULES"] + ";pantalla.video.debug=true",
}
# The colour of every overlay in the bench's documents: the player writes it on
# standard output as it draws the overlay, so its first such line says the canvas is built.
OVERLAY_COLOR = "#FFFFFF"
QT_LINE = re.compile(r"^@bench\s+(\d+\.\d+)\s+([\w.]+): (.*)$")
FRAME_MESSAGE = re.compile(r"frame rendered", re.IGNORECASE)


class BenchError(Exception):
    """A benchmark that could not run; the others still do."""


class OutOfTime(Exception):
    """The whole run took too long: everything stops."""


# ---------------------------------------------------------------- processes

class Program:
    """A started process, its output lines stamped with time.monotonic() on arrival."""

    def __init__(self, name, argv, env, pass_fds=()):
        self.name = name
        self.lines = []  # (monotonic time, "out" | "err", text)
        self._lock = threading.Lock()
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, pass_fds=pass_fds, start_new_session=True)
        self._readers = [
            threading.Thread(target=self._read, args=(self.process.stdout, "out"), daemon=True),
            threading.Thread(target=self._read, args=(self.process.stderr, "err"), daemon=True),
        ]
        for reader in self._readers:
            reader.start()

    def _read(self, stream, kind):
        pending = b""
        while True:
            chunk = stream.read1(65536)
            if not chunk:
                break
            now = time.monotonic()
            pending += chunk
            # ffplay ends its status line with a carriage return.
            parts = re.split(rb"[\r\n]", pending)
            pending = parts.pop()
            with self._lock:
                for part in parts:
                    if part:
                        self.lines.append((now, kind, part.decode("utf-8", "replace")))
        if pending:
            with self._lock:
                self.lines.append((time.monotonic(), kind, pending.decode("utf-8", "replace")))

    def snapshot(self):
        with self._lock:
            return list(self.lines)

    @property
    def pid(self):
        return self.process.pid

    def alive(self):
        return self.process.poll() is None

    def tail(self, count=12):
        said = [text for _, _, text in self.snapshot() if "qt.scenegraph.time" not in text]
        return "\n".join(said[-count:])


class Programs:
    """Every process the bench starts, so each one and its children can be stopped."""

    def __init__(self):
        self._all = []

    def start(self, name, argv, env, pass_fds=()):
        program = Program(name, argv, env, pass_fds)
        self._all.append(program)
        return program

    def stop(self, program, grace=5.0):
        if program.process.poll() is None:
            tree = process_tree(program.pid)
            signal_group(program.pid, signal.SIGTERM)
            for pid in tree:
                send(pid, signal.SIGTERM)
            try:
                program.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass
            for pid in process_tree(program.pid) | tree:
                send(pid, signal.SIGKILL)
            signal_group(program.pid, signal.SIGKILL)
            program.process.wait()
        else:
            signal_group(program.pid, signal.SIGKILL)  # children left behind

    def stop_all(self, keep=()):
        for program in reversed(self._all):
            if program not in keep:
                self.stop(program, grace=2.0)


def send(pid, signum):
    try:
        os.kill(pid, signum)
    except (ProcessLookupError, PermissionError):
        pass


def signal_group(pgid, signum):
    try:
        os.killpg(pgid, signum)
    except (ProcessLookupError, PermissionError):
        pass


# ---------------------------------------------------------------- /proc

TICKS = os.sysconf("SC_CLK_TCK")


def read_stat(pid):
    """(ppid, CPU ticks of the process and its reaped children) or None."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None
    # After the command: state ppid ... utime(12) stime(13) cutime(14) cstime(15).
    return int(fields[1]), sum(int(value) for value in fields[11:15])


def all_stats():
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read_stat(int(entry))
            if stat:
                stats[int(entry)] = stat
    return stats


def process_tree(root, stats=None):
    stats = stats if stats is not None else all_stats()
    children = {}
    for pid, (ppid, _) in stats.items():
        children.setdefault(ppid, []).append(pid)
    tree, todo = set(), [root]
    while todo:
        pid = todo.pop()
        if pid in stats and pid not in tree:
            tree.add(pid)
            todo.extend(children.get(pid, []))
    return tree


def tree_cpu_seconds(root):
    """CPU seconds used so far by the process tree, reaped children included."""
    stats = all_stats()
    return sum(stats[pid][1] for pid in process_tree(root, stats)) / TICKS


def tree_pss_mib(root):
    total_kib = 0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total_kib += int(line.split()[1])
                        break
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total_kib / 1024


# ---------------------------------------------------------------- content service

class ContentService:
    """Loopback HTTP: display documents in turn, media with ranges, pages, reports."""

    def __init__(self, media_dir):
        self.media_dir = Path(media_dir)
        self.documents = []  # served in turn; the last one from then on
        self.document_requests = 0
        self.document_times = []
        self.events = []  # (monotonic time, what, name)
        self.reports = []  # (monotonic time, dict)
        self.media_hangs = False  # media requests are read and never answered
        self._release = threading.Event()  # lets the held media requests go
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if re.fullmatch(r"/device/[\w-]+/devices", path):
                    self._document()
                elif path.startswith("/media/") and service.media_hangs:
                    self._hold(Path(path).name)
                elif path.startswith("/media/"):
                    self._file(service.media_dir / Path(path[len("/media/"):]).name, "media")
                elif path.startswith("/page/"):
                    self._file(HERE / "pages" / Path(path[len("/page/"):]).name, "page")
                else:
                    self._send(404, b"not found\n", "text/plain")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if self.path == "/report":
                    try:
                        service.reports.append((time.monotonic(), json.loads(body)))
                    except ValueError:
                        pass
                self._send(204, b"", "text/plain")

            def _send(self, status, body, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def _hold(self, name):
                """Keeps the connection open without a word until released, then drops it."""
                service.events.append((time.monotonic(), "media-held", name))
                service._release.wait()
                self.close_connection = True

            def _document(self):
                if not service.documents:
                    self._send(404, b"not paired\n", "text/plain")
                    return
                index = min(service.document_requests, len(service.documents) - 1)
                service.document_requests += 1
                service.document_times.append(time.monotonic())
                self._send(200, json.dumps(service.documents[index]).encode(), "application/json")

            def _file(self, path, what):
                if not path.is_file():
                    self._send(404, b"not found\n", "text/plain")
                    return
                stat = path.stat()
                size = stat.st_size
                # As a real media store does: an ETag, and 304 for a copy that still matches it.
                etag = f'"{size:x}-{stat.st_mtime_ns:x}"'
                if etag in self.headers.get("If-None-Match", ""):
                    self.send_response(304)
                    self.send_header("ETag", etag)
                    self.end_headers()
                    service.events.append((time.monotonic(), what + "-304", path.name))
                    return
                start, end = 0, size - 1
                ranged = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
                if ranged and (ranged.group(1) or ranged.group(2)):
                    if ranged.group(1):
                        start = int(ranged.group(1))
                        end = min(int(ranged.group(2)), size - 1) if ranged.group(2) else size - 1
                    else:
                        start = max(0, size - int(ranged.group(2)))
                    if start > end:
                        self.send_response(416)
                        self.send_header("Content-Range", f"bytes */{size}")
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
                    self.send_response(206)
                    self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
                else:
                    self.send_response(200)
                kinds = {".jpg": "image/jpeg", ".mp4": "video/mp4", ".html": "text/html; charset=utf-8"}
                self.send_header("Content-Type", kinds.get(path.suffix, "application/octet-stream"))
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("ETag", etag)
                self.send_header("Content-Length", str(end - start + 1))
                self.end_headers()
                service.events.append((time.monotonic(), what + "-start", path.name))
                try:
                    with open(path, "rb") as source:
                        self.wfile.flush()
                        self.connection.sendfile(source, start, end - start + 1)
                    service.events.append((time.monotonic(), what + "-end", path.name))
                except (BrokenPipeError, ConnectionResetError):
                    service.events.append((time.monotonic(), what + "-cut", path.name))

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self._server = Server(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def hang_media(self, hangs):
        """A media store that accepts and never answers, or one that answers again
        (the held requests are then dropped). The address stays the same, so the
        player's cached copies stay its own."""
        if hangs:
            self._release.clear()
        self.media_hangs = hangs
        if not hangs:
            self._release.set()

    def reset(self, documents=()):
        self.hang_media(False)
        self.documents = list(documents)
        self.document_requests = 0
        self.document_times = []
        self.events = []
        self.reports = []

    def close(self):
        self.hang_media(False)
        self._server.shutdown()
        self._server.server_close()


# ---------------------------------------------------------------- documents

class Document:
    def __init__(self):
        self._count = 0

    def _id(self, prefix):
        self._count += 1
        return f"{prefix}-{self._count}"

    def element(self, kind, value, seconds):
        code = {"picture": 0, "video": 1, "clock": 2, "weather": 3}[kind]
        return {"playlist_element_type": code, "id": self._id("e"), "name": value or None,
                "value": value, "duration_in_secs": seconds}

    def overlay(self, text, x, y, size, bold=False):
        return {"id": self._id("o"), "text": text, "start": 0, "end": 3600, "x": x, "y": y,
                "font_size": size, "font_family": "DejaVu Sans", "bold": bold, "italic": False,
                "strike": False, "color": OVERLAY_COLOR, "background_color": "#0B1D2ECC",
                "transition": "none", "is_active": True}

    def section(self, box, elements, overlays=()):
        number = self._count = self._count + 1
        return {"id": f"s-{number}", "x": box[0], "y": box[1], "width": box[2], "height": box[3],
                "position": number, "active": True,
                "playlist": {"id": f"p-{number}", "active": True, "elements": elements,
                             "overlays": list(overlays)}}

    def display(self, name, sections):
        return {"id": DISPLAY_ID, "name": name, "active": True, "template_id": "bench",
                "template": {"id": "bench", "name": name, "sections": sections, "is_vertical": False}}


def steady_document(slides):
    d = Document()
    return d.display("steady", [
        d.section((0, 0, 1920, 1080), [d.element("picture", name, 5) for name in slides],
                  [d.overlay("Bienvenidos a la sala de espera", 50, 90, 48, bold=True)]),
        d.section((1440, 40, 440, 200), [d.element("clock", "", 60)], [d.overlay("Hora local", 50, 15, 24)]),
        d.section((1440, 260, 440, 200), [d.element("weather", "", 60)]),
    ])


def large_document(slides):
    """200 sections of 50 elements each: pictures of 1 to 3 s and a clock in every tenth place;
    on top, one clock that is always on, so the screen changes every second. (The 200 sections
    change together, and may all hold one picture for 3 s: a frame gap alone then says nothing.)"""
    d = Document()
    sections = []
    for row in range(10):
        for column in range(20):
            elements = [d.element("clock", "", 2) if n % 10 == 9
                        else d.element("picture", slides[n % len(slides)], 1 + n % 3) for n in range(50)]
            sections.append(d.section((column * 96, row * 108, 96, 108), elements))
    sections.append(d.section((1632, 972, 288, 108), [d.element("clock", "", 3600)]))
    return d.display("large", sections)


def video_document(name, count=1):
    """`count` sections side by side over the screen, each playing `name`."""
    d = Document()
    width = SCREEN[0] // count
    return d.display("video", [d.section((n * width, 0, width, SCREEN[1]), [d.element("video", name, 10)])
                               for n in range(count)])


def clock_document(extra=None):
    d = Document()
    sections = [d.section((0, 0, 960, 1080), [d.element("clock", "", 60)])]
    if extra:
        sections.append(d.section((960, 0, 960, 1080), [extra(d)]))
    return d.display("pacing", sections)


# ---------------------------------------------------------------- media

def make_media(media_dir):
    """The slides, the 1080p30 and 2160p30 loops and the 1 GiB video, made once per build folder."""
    media_dir.mkdir(parents=True, exist_ok=True)
    sources = ["testsrc2=size=1920x1080", "mandelbrot=size=1920x1080", "smptehdbars=size=1920x1080",
               "gradients=size=1920x1080:speed=0.05"]
    slides = []
    for number, source in enumerate(sources, 1):
        path = media_dir / f"slide{number}.jpg"
        if not path.exists():
            ffmpeg(["-f", "lavfi", "-i", source, "-frames:v", "1", "-q:v", "3", str(path)])
        slides.append(path.name)
    loop = media_dir / "loop1080p30.mp4"
    if not loop.exists():
        ffmpeg(["-f", "lavfi", "-i", f"testsrc2=size=1920x1080:rate={VIDEO_FPS}", "-t", "10",
                "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60",
                "-movflags", "+faststart", str(loop)])
    loop4k = media_dir / "loop2160p30.mp4"
    if not loop4k.exists():
        ffmpeg(["-f", "lavfi", "-i", f"testsrc2=size=3840x2160:rate={VIDEO_FPS}", "-t", "10",
                "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60",
                "-movflags", "+faststart", str(loop4k)])
    big = media_dir / "big1gib.mp4"
    if not big.exists() or big.stat().st_size != BIG_FILE_BYTES:
        # The same playable loop, then one MP4 'free' box up to 1 GiB: demuxers
        # skip it, so the section plays the loop once the file is committed.
        with open(loop, "rb") as source, open(big, "wb") as target:
            shutil.copyfileobj(source, target)
            target.write(struct.pack(">I4s", BIG_FILE_BYTES - target.tell(), b"free"))
            target.truncate(BIG_FILE_BYTES)
    return slides, loop.name, loop4k.name, big.name


def ffmpeg(arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *arguments], check=True,
                   timeout=300)


# ---------------------------------------------------------------- bench

class Bench:
    error = BenchError
    display_id = DISPLAY_ID

    def __init__(self, build, work, programs):
        self.build = Path(build).resolve()
        self.work = Path(work)
        self.programs = programs
        self.player = self.build / "bin" / "pantalla"
        if not self.player.is_file():
            raise BenchError(f"no player at {self.player}; build the bench preset first")
        self.shots = self.build / "bench-shots"
        self.shots.mkdir(exist_ok=True)
        self.xvfb, self.display = self._start_xvfb()
        self.service = ContentService(self.build / "bench-media")
        self.slides, self.loop, self.loop4k, self.big = make_media(self.build / "bench-media")
        self.results = []  # (figure, value text, target text, met or None)
        self.current = ""
        self.notes = []

    # --- the screen

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        program = self.programs.start(
            "Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                     "-nolisten", "tcp", "-noreset", "-s", "0", "-dpms"],
            os.environ.copy(), pass_fds=(write_end,))
        os.close(write_end)
        process = program.process
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if time.monotonic() > deadline or process.poll() is not None:
                raise BenchError("Xvfb did not start")
            if not ready:
                continue
            chunk = os.read(read_end, 16)
            if not chunk:
                raise BenchError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        return program, ":" + number.decode().strip()

    def screenshot(self, name):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                        "-video_size", f"{SCREEN[0]}x{SCREEN[1]}", "-i", self.display, "-frames:v", "1",
                        str(self.shots / f"{name}.png")], timeout=30, check=False)

    def xvfb_cpu(self):
        return tree_cpu_seconds(self.xvfb.pid)

    # --- the programs

    def _folders(self, name):
        root = Path(tempfile.mkdtemp(prefix=name + "-", dir=self.work))
        folders = {key: root / key for key in ("config", "cache", "tmp", "home", "runtime")}
        for folder in folders.values():
            folder.mkdir(mode=0o700)
        return root, folders

    def _base_env(self, folders):
        env = {key: os.environ[key] for key in ("PATH", "LANG", "TZ") if key in os.environ}
        env.update({"DISPLAY": self.display, "HOME": str(folders["home"]),
                    "XDG_CONFIG_HOME": str(folders["config"]), "XDG_CACHE_HOME": str(folders["cache"]),
                    "XDG_RUNTIME_DIR": str(folders["runtime"]), "TMPDIR": str(folders["tmp"])})
        return env

    def player_folders(self):
        """A fresh, paired configuration with an empty media cache."""
        root, folders = self._folders("player")
        (folders["config"] / "pantalla").mkdir()
        (folders["config"] / "pantalla" / "pantalla.ini").write_text(f"[General]\ndisplay_id={DISPLAY_ID}\n")
        return folders

    def start_player(self, folders, renderer_env=None, addresses=None, frame_log=True):
        """The player against the bench's service, or the one at `addresses`; with
        frame_log, writing a line per rendered frame."""
        env = self._base_env(folders)
        base = addresses or self.service.base
        env.update({"PANTALLA_CONTENT_SERVICE_URL": f"{base}/device/",
                    "PANTALLA_MEDIA_BASE_URL": f"{base}/media/",
                    "PANTALLA_PAIRING_BASE_URL": f"{base}/device/"})
        if frame_log:
            env.update(FRAME_LOG_ENV)
        env.update(PLAYER_START_ENV)
        env.update(renderer_env or {})
        env = {key: value for key, value in env.items() if value is not None}  # None: left out
        return self.programs.start("pantalla", [str(self.player)], env)

    def start_chromium(self, page):
        _, folders = self._folders("chromium")
        argv = ["chromium", "--kiosk", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic", "--no-sandbox",
                f"--user-data-dir={folders['cache'] / 'profile'}", "--enable-logging=stderr", "--v=0",
                "--no-default-browser-check", "--noerrdialogs", "--password-store=basic",
                "--window-position=0,0", f"--window-size={SCREEN[0]},{SCREEN[1]}",
                "--autoplay-policy=no-user-gesture-required", "--disable-features=Translate",
                f"{self.service.base}/page/{page}"]
        return self.programs.start("chromium", argv, self._base_env(folders))

    def start_ffplay(self, video):
        _, folders = self._folders("ffplay")
        argv = ["ffplay", "-hide_banner", "-fs", "-loop", "0", "-an", "-stats", "-loglevel", "info",
                str(self.service.media_dir / video)]
        return self.programs.start("ffplay", argv, self._base_env(folders))

    # --- what a player says

    @staticmethod
    def frame_lines(program, drawn_only=False):
        """(monotonic time, the scene graph's own line) of each frame the player
        rendered. The threaded loop also reports a frame, all its timings zero,
        while the window has no surface yet; drawn_only leaves those out."""
        lines = []
        for _, _, text in program.snapshot():
            match = QT_LINE.match(text)
            if not match or match.group(2) != "qt.scenegraph.time.renderloop":
                continue
            said = FRAME_MESSAGE.search(match.group(3))
            if said:
                timings = [int(n) for n in re.findall(r"\d+", match.group(3)[said.end():])]
                if not drawn_only or any(timings):
                    lines.append((float(match.group(1)), match.group(3).strip()))
        return lines

    @staticmethod
    def frame_cost(line):
        """Milliseconds of polish, sync and render in a frame's line; 0 when it says none."""
        parts = dict(re.findall(r"(polish|sync|render)=(\d+)", line))
        return sum(int(value) for value in parts.values())

    @classmethod
    def frames(cls, program, drawn_only=False):
        """Monotonic times of the frames the player's scene graph rendered."""
        return [time for time, _ in cls.frame_lines(program, drawn_only)]

    @staticmethod
    def render_setup(program):
        """What the player and its scene graph say at start about the renderer."""
        said = []
        for _, kind, text in program.snapshot():
            if kind == "out" and re.search(r"render", text, re.IGNORECASE):
                said.append(text.strip())
            match = QT_LINE.match(text)
            if match and match.group(2) == "qt.scenegraph.general":
                message = match.group(3)
                if re.search(r"render loop|GL_RENDERER|backend", message, re.IGNORECASE):
                    said.append(message.strip())
        return said

    @staticmethod
    def document_answered(program):
        """Arrival time of the status line after "responde", when it is 200."""
        lines = [(when, text.strip()) for when, kind, text in program.snapshot() if kind == "out"]
        for index, (when, text) in enumerate(lines[:-1]):
            if text == "responde" and lines[index + 1][1] == "200":
                return lines[index + 1][0]
        return None

    @staticmethod
    def canvas_line(program, after):
        """Arrival time of the first line the canvas itself writes after `after`:
        an overlay's colour, written as its section draws it. The loading view
        draws frames of its own, so a frame after the document is not yet the canvas."""
        return next((when for when, kind, text in program.snapshot()
                     if kind == "out" and when > after and text.strip() == OVERLAY_COLOR), None)

    def wait_for(self, condition, timeout, program, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            if program and not program.alive():
                raise BenchError(f"{program.name} stopped while waiting for {what}:\n{program.tail()}")
            time.sleep(0.05)
        raise BenchError(f"{what}: not within {timeout:.0f} s" + (f"\n{program.tail()}" if program else ""))

    def wait_for_canvas(self, program, timeout=60):
        answered = self.wait_for(lambda: self.document_answered(program), timeout, program,
                                 "the player's document request")
        return self.wait_for(lambda: next((t for t in self.frames(program) if t > answered), None), timeout,
                             program, "the canvas")

    # --- recording

    def record(self, figure, value, target=None, met=None):
        self.results.append((f"{self.current}: {figure}", value, target or "", met))
        mark = "" if met is None else ("MET" if met else "MISSED")
        print(f"  {figure:<52} {value:>24}  {target or '':<22} {mark}", flush=True)

    def heading(self, name, text):
        self.current = name
        print(f"\n== {text}", flush=True)

    # --- steady state

    def steady_cpu_pss(self, program, wait_ready, server_cpu=None):
        """CPU and PSS of `program`'s tree, and CPU of the display server (Xvfb, or server_cpu's)."""
        server_cpu = server_cpu or self.xvfb_cpu
        wait_ready()
        start = program.started + WARM_UP_S
        time.sleep(max(0.0, start - time.monotonic()))
        cpu0, x0, t0 = tree_cpu_seconds(program.pid), server_cpu(), time.monotonic()
        # PSS moves with the pictures held at the moment, so it is sampled across the window.
        pss = []
        while time.monotonic() < t0 + STEADY_S:
            time.sleep(min(PSS_SAMPLE_S, max(0.0, t0 + STEADY_S - time.monotonic())))
            pss.append(tree_pss_mib(program.pid))
        cpu1, x1, t1 = tree_cpu_seconds(program.pid), server_cpu(), time.monotonic()
        if not program.alive():
            raise BenchError(f"{program.name} stopped during the measurement:\n{program.tail()}")
        return {"cpu": (cpu1 - cpu0) * STEADY_S / (t1 - t0), "x": (x1 - x0) * STEADY_S / (t1 - t0),
                "pss": statistics.mean(pss), "pss_max": max(pss), "window": (t0, t1),
                "processes": len(process_tree(program.pid))}

    def steady_player(self, renderer_env, shot):
        self.service.reset([steady_document(self.slides)])
        player = self.start_player(self.player_folders(), renderer_env)
        measured = self.steady_cpu_pss(player, lambda: self.wait_for_canvas(player))
        t0, t1 = measured["window"]
        measured["redraws"] = len([t for t in self.frames(player) if t0 <= t <= t1]) / (t1 - t0)
        measured["setup"] = self.render_setup(player)
        fetched = sorted({name for _, what, name in self.service.events if what == "media-end"})
        self.screenshot(shot)
        self.programs.stop(player)
        if len(fetched) < len(self.slides):
            raise BenchError(f"the player fetched only {fetched}")
        return measured

    def steady(self):
        self.heading("steady", f"steady state: full-screen slideshow of {len(self.slides)} 1920x1080 JPEGs "
                     f"(5 s each), clock, weather, 2 overlays; {STEADY_S:.0f} s after a {WARM_UP_S:.0f} s warm-up")
        measured = self.steady_player({}, "steady-player")
        by_renderer = {name: self.steady_player(env, f"steady-player-{name}") for name, env in RENDERERS.items()}

        self.service.reset()
        chromium = self.start_chromium("steady.html?slides=" + ",".join(self.slides))
        ready = lambda: any(r.get("kind") == "steady" for _, r in self.service.reports)
        peer = self.steady_cpu_pss(chromium, lambda: self.wait_for(ready, 60, chromium, "Chromium's page"))
        loaded = [r for _, r in self.service.reports if r.get("kind") == "steady"][0]
        self.screenshot("steady-chromium")
        self.programs.stop(chromium)

        print(f"  player (default start): {'; '.join(measured['setup'])}")
        self.record("player CPU s per 60 s", f"{measured['cpu']:.2f}")
        self.record("Chromium CPU s per 60 s", f"{peer['cpu']:.2f} ({peer['processes']} processes)")
        ratio = measured["cpu"] / peer["cpu"]
        self.record("player / Chromium CPU", f"{ratio:.2f}", "<= 0.25", ratio <= 0.25)
        self.record("player PSS MiB, mean (max)", f"{measured['pss']:.0f} ({measured['pss_max']:.0f})")
        self.record("Chromium PSS MiB (whole tree), mean (max)", f"{peer['pss']:.0f} ({peer['pss_max']:.0f})")
        ratio = measured["pss"] / peer["pss"]
        self.record("player / Chromium PSS", f"{ratio:.2f}", "<= 0.25", ratio <= 0.25)
        self.record("player redraws per second", f"{measured['redraws']:.2f}")
        self.record("X server CPU s per 60 s, player / Chromium", f"{measured['x']:.2f} / {peer['x']:.2f}")
        for name, other in by_renderer.items():
            print(f"  [{name}] {'; '.join(other['setup'])}")
            self.record(f"{name} renderer: CPU s, mean PSS MiB, redraws/s",
                        f"{other['cpu']:.2f}, {other['pss']:.0f}, {other['redraws']:.2f}")
            self.record(f"{name} renderer: CPU, PSS / Chromium",
                        f"{other['cpu'] / peer['cpu']:.2f}, {other['pss'] / peer['pss']:.2f}")
        if loaded.get("pictures") != loaded.get("of"):
            self.notes.append(f"Chromium decoded {loaded.get('pictures')} of {loaded.get('of')} pictures")

    # --- video

    def video_window(self, program, wait_ready):
        wait_ready()
        time.sleep(VIDEO_WARM_UP_S)
        cpu0, x0, t0 = tree_cpu_seconds(program.pid), self.xvfb_cpu(), time.monotonic()
        time.sleep(VIDEO_S)
        cpu1, x1, t1 = tree_cpu_seconds(program.pid), self.xvfb_cpu(), time.monotonic()
        if not program.alive():
            raise BenchError(f"{program.name} stopped during the measurement:\n{program.tail()}")
        scale = VIDEO_S / (t1 - t0)
        return (cpu1 - cpu0) * scale, (x1 - x0) * scale, t0, t1

    @staticmethod
    def video_rates(program, t0, t1):
        """Per video item, the frames per second that reached it and that the scene
        graph drew, from its reports in (t0 + 1, t1] ("pictures of <item>: received R
        drawn D in T ms", about once a second with pantalla.video.debug)."""
        sums = {}
        for _, _, text in program.snapshot():
            match = QT_LINE.match(text)
            if not match or match.group(2) != "pantalla.video" or not t0 + 1 < float(match.group(1)) <= t1:
                continue
            said = re.match(r"pictures of (\S+): received (\d+) drawn (\d+) in (\d+) ms", match.group(3))
            if said:
                received, drawn, ms = sums.get(said.group(1), (0, 0, 0))
                sums[said.group(1)] = (received + int(said.group(2)), drawn + int(said.group(3)),
                                       ms + int(said.group(4)))
        return {item: (r * 1000 / ms, d * 1000 / ms) for item, (r, d, ms) in sums.items() if ms}

    def video_player(self, video, count):
        """The player on `count` copies of `video` side by side: CPU, X server CPU,
        the frames per second its slowest video drew, and received from the decoder."""
        self.service.reset([video_document(video, count)])
        player = self.start_player(self.player_folders(), VIDEO_DEBUG_ENV)
        cpu, x, t0, t1 = self.video_window(player, lambda: self.wait_for_canvas(player))
        self.screenshot(f"video-player-{video}-{count}")
        time.sleep(3)  # the diagnostic log writes its lines at a bounded rate: they may trail
        rates = self.video_rates(player, t0, t1)
        self.programs.stop(player)
        if len(rates) != count:
            raise BenchError(f"the player reported {len(rates)} videos of {count}")
        return cpu, x, min(d for _, d in rates.values()), min(r for r, _ in rates.values())

    def video_chromium(self, video, count):
        """The same in a Chromium page: CPU, X server CPU, the frames per second of
        its slowest video and the frames it dropped."""
        self.service.reset()
        chromium = self.start_chromium(f"video.html?src={video}&count={count}")
        playing = lambda: any(r.get("kind") == "video" and r.get("presented", 0) > 0 for _, r in self.service.reports)
        cpu, x, t0, t1 = self.video_window(chromium, lambda: self.wait_for(playing, 60, chromium, "Chromium's video"))
        self.screenshot(f"video-chromium-{video}-{count}")
        self.programs.stop(chromium)
        inside = [r for when, r in self.service.reports if r.get("kind") == "video" and t0 <= when <= t1]
        if len(inside) < 2 or any(r.get("error") for r in inside):
            raise BenchError(f"Chromium's video did not report while playing: {inside[-3:]}")
        first, last = inside[0], inside[-1]
        fps = (last["presented"] - first["presented"]) / (last["t"] - first["t"])
        return cpu, x, fps, last["dropped"] - first["dropped"]

    def video(self):
        self.heading("video", f"video: 1080p{VIDEO_FPS} and 2160p{VIDEO_FPS} H.264 loops (10 s, testsrc2) on the "
                     f"1080p screen; {VIDEO_S:.0f} s after a {VIDEO_WARM_UP_S:.0f} s warm-up")
        every_frame = VIDEO_FPS - 0.5
        cases = [("1080p30 full screen", self.loop, 1, 0.8),
                 ("two 1080p30 side by side", self.loop, 2, 1.0),
                 ("2160p30 full screen", self.loop4k, 1, 1.0)]
        for name, video, count, cpu_target in cases:
            cpu, x, fps, received = self.video_player(video, count)
            c_cpu, c_x, c_fps, c_dropped = self.video_chromium(video, count)
            self.record(f"{name}: player / Chromium CPU s per 30 s", f"{cpu:.2f} / {c_cpu:.2f}")
            self.record(f"{name}: player / Chromium CPU", f"{cpu / c_cpu:.2f}", f"<= {cpu_target:.2f}",
                        cpu <= cpu_target * c_cpu)
            if video == self.loop4k:
                self.record(f"{name}: frames/s, player vs Chromium", f"{fps:.1f} / {c_fps:.1f}",
                            ">= Chromium's", fps >= c_fps - 0.1)
            else:
                self.record(f"{name}: frames/s of the slowest video, player", f"{fps:.1f}",
                            f">= {every_frame:.1f}", fps >= every_frame)
                self.record(f"{name}: frames/s, Chromium", f"{c_fps:.1f} ({c_dropped} dropped)")
            self.record(f"{name}: frames/s the player's slowest video received", f"{received:.1f}")
            self.record(f"{name}: X server CPU s, player / Chromium", f"{x:.2f} / {c_x:.2f}")

        ffplay = self.start_ffplay(self.loop)
        started = lambda: self._ffplay_status(ffplay)
        f_cpu, _, f0, f1 = self.video_window(ffplay, lambda: self.wait_for(started, 30, ffplay, "ffplay's playback"))
        self.screenshot("video-ffplay")
        self.programs.stop(ffplay)
        status0 = self._ffplay_status(ffplay, before=f0)
        status1 = self._ffplay_status(ffplay, before=f1)
        ffplay_dropped = status1["dropped"] - status0["dropped"]
        ffplay_fps = (VIDEO_FPS * (f1 - f0) - ffplay_dropped) / (f1 - f0)
        self.record("1080p30 full screen: ffplay CPU s per 30 s", f"{f_cpu:.2f}")
        self.record("1080p30 full screen: ffplay frames/s", f"{ffplay_fps:.1f} ({ffplay_dropped} dropped)")

    @staticmethod
    def _ffplay_status(program, before=None):
        """ffplay's last status line (clock, frames dropped) before a time."""
        pattern = re.compile(r"^\s*(-?\d+\.\d+)\s.*\bfd=\s*(\d+)")
        found = None
        for when, _, text in program.snapshot():
            if before is not None and when > before:
                break
            match = pattern.match(text)
            if match:
                found = {"clock": float(match.group(1)), "dropped": int(match.group(2))}
        return found

    # --- start-up

    def startup(self):
        self.heading("start-up", f"start-up: process start to first frame and to the canvas, media cached; "
                     f"median of {STARTUP_ROUNDS}")
        for renderer, renderer_env in RENDERERS.items():
            self.service.reset([steady_document(self.slides)])
            folders = self.player_folders()
            priming = self.start_player(folders, renderer_env)
            self.wait_for_canvas(priming)
            self.wait_for(lambda: len({n for _, w, n in self.service.events if w == "media-end"}) >= len(self.slides),
                          60, priming, "the media downloads")
            setup = self.render_setup(priming)
            self.programs.stop(priming)
            first, canvas = [], []
            for _ in range(STARTUP_ROUNDS):
                self.service.reset([steady_document(self.slides)])
                player = self.start_player(folders, renderer_env)
                shown = self.wait_for_canvas(player)
                first.append(self.frames(player, drawn_only=True)[0] - player.started)
                canvas.append(shown - player.started)
                fetched = [n for _, w, n in self.service.events if w == "media-start"]
                time.sleep(0.5)
                self.screenshot(f"startup-{renderer}")
                self.programs.stop(player)
                if fetched:
                    self.notes.append(f"start-up ({renderer}): media fetched again although cached: {fetched}")
            print(f"  [{renderer}] {'; '.join(setup) or 'no scene graph report'}")
            self.record(f"{renderer}: start to first frame, s", f"{statistics.median(first):.3f}")
            shown = statistics.median(canvas)
            self.record(f"{renderer}: start to canvas, s",
                        f"{shown:.3f} ({', '.join(f'{c:.2f}' for c in canvas)})", "<= 0.250", shown <= 0.25)

    # --- start-up while the media store hangs

    def canvas_with_store(self, folders, hangs):
        """Seconds from the process start to the canvas (the first frame drawn after
        the canvas's first line), with the media store answering or hanging, and the
        media requests it saw; None for the seconds when no canvas came in time."""
        self.service.reset([steady_document(self.slides)])
        self.service.hang_media(hangs)
        player = self.start_player(folders)
        answered = self.wait_for(lambda: self.document_answered(player), 60, player,
                                 "the player's document request")
        shown = None
        try:
            built = self.wait_for(lambda: self.canvas_line(player, answered), HANG_CANVAS_TIMEOUT_S,
                                  player, "the canvas's first line")
            shown = self.wait_for(lambda: next((t for t in self.frames(player, drawn_only=True)
                                                if t > built), None), 30, player, "the canvas's frame")
        except BenchError:
            if not player.alive():
                raise
        self.screenshot("hang-player" if hangs else "hang-answering-player")
        self.programs.stop(player)
        asked = [n for _, w, n in self.service.events if w in ("media-start", "media-held")]
        self.service.hang_media(False)
        return (shown - player.started if shown else None), asked

    def hanging_store(self):
        self.heading("hang", "start-up with every medium cached while the media store hangs (accepts, "
                     "never answers), beside the same with it answering: process start to the canvas")
        self.service.reset([steady_document(self.slides)])
        folders = self.player_folders()
        priming = self.start_player(folders)
        # The canvas comes once every download is committed to the cache.
        answered = self.wait_for(lambda: self.document_answered(priming), 60, priming,
                                 "the player's document request")
        self.wait_for(lambda: self.canvas_line(priming, answered), 60, priming, "the canvas")
        self.programs.stop(priming)
        answering, hanging, held = [], [], []
        for _ in range(STARTUP_ROUNDS):
            shown, asked = self.canvas_with_store(folders, hangs=False)
            if shown is None:
                raise BenchError("no canvas with the media store answering")
            answering.append(shown)
            if asked:
                self.notes.append(f"hang (store answering): media fetched again although cached: {asked}")
        for _ in range(STARTUP_ROUNDS):
            shown, asked = self.canvas_with_store(folders, hangs=True)
            hanging.append(shown)
            held.append(len(asked))
            if shown is None or shown > HANG_LAST_ROUND_S:
                break
        rounds = lambda values: ", ".join("none" if v is None else f"{v:.2f}" for v in values)
        fast = statistics.median(answering)
        self.record("store answering: start to canvas, s", f"{fast:.3f} ({rounds(answering)})")
        self.record("media requests held per start (hanging store)", ", ".join(map(str, held)))
        if None in hanging:
            self.record("store hanging: start to canvas, s",
                        f"> {HANG_CANVAS_TIMEOUT_S:.0f} (no canvas; {rounds(hanging)})")
            self.record("hanging / answering", f"> {HANG_CANVAS_TIMEOUT_S / fast:.0f}")
            self.record("hanging - answering, s", f"> {HANG_CANVAS_TIMEOUT_S - fast:.0f}", "<= 2.000", False)
            return
        slow = statistics.median(hanging)
        self.record("store hanging: start to canvas, s", f"{slow:.3f} ({rounds(hanging)})")
        self.record("hanging / answering", f"{slow / fast:.2f}")
        self.record("hanging - answering, s", f"{slow - fast:.3f}", "<= 2.000", slow - fast <= 2.0)

    # --- frame pacing during a large download

    def pacing(self):
        self.heading("pacing", "frame pacing: clock on show while a 1 GiB video downloads and is committed "
                     "(arrives with the 60 s refresh)")
        big = self.big
        self.service.reset([clock_document()])
        folders = self.player_folders()
        player = self.start_player(folders)
        self.wait_for_canvas(player)
        self.service.documents = [clock_document(lambda d: d.element("video", big, 10))]
        requested = self.wait_for(
            lambda: next((t for t, w, n in self.service.events if w == "media-start" and n == big), None),
            90, player, "the refresh's download of the 1 GiB video")
        # The media cache names a file by a short hash of its address, a dash and the
        # address's last segment; a download in flight has another name until committed.
        media = folders["cache"] / "pantalla" / "media"
        committed = self.wait_for(
            lambda: time.monotonic() if any(media.glob(f"*-{big}")) else None,
            120, player, "the 1 GiB video in the cache")
        sent = next((t for t, w, n in self.service.events if w in ("media-end", "media-cut") and n == big), None)
        time.sleep(5.0)
        self.screenshot("pacing-player")
        frames = self.frames(player)
        self.programs.stop(player)
        end = committed + 3.0
        before = [t for t in frames if t < requested]
        inside = ([before[-1]] if before else []) + [t for t in frames if requested <= t <= end]
        gaps = [(b - a, b) for a, b in zip(inside, inside[1:])]
        if not gaps:
            raise BenchError("no frames while the video downloaded")
        longest, ending = max(gaps)
        sent = sent or committed
        during = max((gap for gap, end_at in gaps if end_at <= sent), default=0.0)
        after = max((gap for gap, end_at in gaps if end_at > sent), default=0.0)
        self.record("download sent by the server, s", f"{sent - requested:.2f}")
        self.record("request to file committed in the cache, s", f"{committed - requested:.2f}")
        self.record("frames from the request to 3 s after the commit", f"{len(inside)}")
        self.record("longest gap while the bytes arrive, s", f"{during:.3f}")
        self.record("longest gap from the last byte to 3 s after commit, s", f"{after:.3f}")
        self.record("longest gap between two frames, s", f"{longest:.3f} (ends at +{ending - requested:.1f} s)",
                    "<= 1.100", longest <= 1.1)


    # --- a large document

    def large(self):
        self.heading("large", "large document: 200 sections of 50 elements each and a clock, loaded, played and "
                     "refreshed once (the 60 s refresh)")
        self.service.reset([large_document(self.slides)])
        player = self.start_player(self.player_folders())
        canvas = self.wait_for_canvas(player, timeout=120)
        self.wait_for(lambda: self.service.document_requests >= 2, 120, player,
                      "the refresh's document request")
        time.sleep(10.0)
        self.screenshot("large-player")
        drawn = [(t, line) for t, line in self.frame_lines(player) if t >= canvas]
        frames = [t for t, _ in drawn]
        self.programs.stop(player)
        gaps = [(b - a, b - canvas) for a, b in zip(frames, frames[1:])]
        if not gaps:
            raise BenchError("no frames after the canvas")
        # The frame that ends the longest gap says whether it drew slowly itself
        # (its polish, sync and render times) or came late.
        ending_frame = max(range(1, len(frames)), key=lambda i: frames[i] - frames[i - 1])
        print(f"  frame ending the longest gap: {drawn[ending_frame][1]}")
        slowest = max(drawn, key=lambda frame: self.frame_cost(frame[1]))
        self.record("longest frame (polish + sync + render), ms", f"{self.frame_cost(slowest[1])} "
                    f"(at +{slowest[0] - canvas:.1f} s)")
        refreshed = self.service.document_times[1] - canvas if len(self.service.document_times) > 1 else None
        longest, ending = max(gaps)
        self.record("frames from the canvas to 10 s after the refresh", f"{len(frames)}")
        self.record("refresh's document sent, s after the canvas", f"{refreshed:.1f}" if refreshed else "?")
        # The clock on top changes every second: a second without its frame, give or
        # take a quarter, is a stall.
        self.record("longest gap between two frames, s", f"{longest:.3f} (ends at +{ending:.1f} s)", "<= 1.250",
                    longest <= 1.25)

    # --- a day in virtual time

    def virtual_day(self):
        self.heading("day", "a day in virtual time: test_soak with PANTALLA_SOAK_HOURS=24 (optimised build)")
        result = subprocess.run([str(self.build / "bin" / "test_soak")], timeout=1800,
                                env={**os.environ, "PANTALLA_SOAK_HOURS": "24", "QT_QPA_PLATFORM": "offscreen",
                                     "QTEST_FUNCTION_TIMEOUT": "1800000"},
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in result.stdout.splitlines():
            if "QINFO" in line or "FAIL" in line or "Loc:" in line:
                print("  " + line.split(": ", 1)[-1].split(") ", 1)[-1])
        self.record("heap, open files and console rate after 24 h as after 1 h", "passed" if result.returncode == 0
                    else f"failed ({result.returncode})", "passes", result.returncode == 0)


def run_media_download(build):
    """The existing benchmark of the media cache's download, run as it is."""
    print("\n== media download: bench_media_download (1 GiB through the media cache, beside curl)", flush=True)
    result = subprocess.run([str(Path(build) / "bin" / "bench_media_download")], timeout=600,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in result.stdout.splitlines():
        print("  " + line)
    return result.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--only", default="steady,video,startup,hang,pacing,large,day,download,wayland",
                        help="benchmarks to run; the soak (soak) runs only when named here")
    parser.add_argument("--soak-minutes", type=int, default=int(os.environ.get("PANTALLA_SOAK_MINUTES", "30")),
                        help="length of the soak (default 30, or PANTALLA_SOAK_MINUTES)")
    parser.add_argument("--time-limit", type=float, help="seconds before everything is stopped")
    arguments = parser.parse_args()
    wanted = arguments.only.split(",")
    if arguments.time_limit is None:
        arguments.time_limit = 2400 + (arguments.soak_minutes * 60 + 600 if "soak" in wanted else 0)

    programs = Programs()

    def out_of_time(signum, frame):
        raise OutOfTime(f"stopped after {arguments.time_limit:.0f} s")

    def stop_now(signum, frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, stop_now)
    signal.signal(signal.SIGHUP, stop_now)
    signal.alarm(int(arguments.time_limit))
    work = tempfile.mkdtemp(prefix="pantalla-bench-")
    bench = None
    failed = []
    download_met = True
    begun = time.monotonic()
    try:
        bench = Bench(arguments.build, work, programs)
        print(f"pantalla bench: Xvfb {bench.display} {SCREEN[0]}x{SCREEN[1]}x24, no window manager; "
              f"content service {bench.service.base}; player start environment {PLAYER_START_ENV or 'none'}",
              flush=True)
        methods = {"steady": bench.steady, "video": bench.video, "startup": bench.startup,
                   "hang": bench.hanging_store, "pacing": bench.pacing, "large": bench.large, "day": bench.virtual_day,
                   "wayland": lambda: wayland_steady.run(bench)}
        for name, method in methods.items():
            if name in wanted:
                try:
                    method()
                except BenchError as error:
                    print(f"  {name}: COULD NOT RUN: {error}", flush=True)
                    failed.append(name)
                finally:
                    programs.stop_all(keep=[bench.xvfb])
        if "download" in wanted:
            download_met = run_media_download(arguments.build)
        if "soak" in wanted:
            try:
                soak.run(bench, arguments.soak_minutes)
            except BenchError as error:
                print(f"  soak: COULD NOT RUN: {error}", flush=True)
                failed.append("soak")
            finally:
                programs.stop_all(keep=[bench.xvfb])
    except (BenchError, OutOfTime, subprocess.SubprocessError) as error:
        print(f"pantalla bench: {error}", flush=True)
        failed.append("the run")
    finally:
        signal.alarm(0)
        programs.stop_all()
        if bench:
            bench.service.close()
        shutil.rmtree(work, ignore_errors=True)
    if bench is None:
        return 1
    for note in bench.notes:
        print(f"note: {note}")
    judged = [(figure, met) for figure, _, _, met in bench.results if met is not None]
    missed = [figure for figure, met in judged if not met]
    if "download" in wanted:
        judged.append(("media download", download_met))
        if not download_met:
            missed.append("media download")
    print(f"\npantalla bench: {len(judged) - len(missed)} of {len(judged)} targets met"
          f"{'; missed: ' + ', '.join(missed) if missed else ''}"
          f"{'; could not run: ' + ', '.join(failed) if failed else ''}; "
          f"screenshots in {bench.shots}; {time.monotonic() - begun:.0f} s", flush=True)
    return 1 if missed or failed else 0


if __name__ == "__main__":
    sys.exit(main())
