"""The steady state under a headless Wayland compositor, beside the same under
Xvfb in the same run: what running as a native Wayland client costs the player
here. No target; a record. Used by pantalla_bench.py (`--only wayland`);
standard library only.
"""

import os
import pwd
import shutil
import subprocess
import time
from pathlib import Path

# Compositors refuse to run as root; the bench, run as root, runs them as this user.
UNPRIVILEGED_USER = "nobody"


def run(bench):
    from pantalla_bench import SCREEN, STEADY_S, WARM_UP_S, steady_document, tree_cpu_seconds

    bench.heading("wayland", f"steady state under a headless Wayland compositor (software rendering, no GPU) "
                  f"beside Xvfb: the steady slideshow, {STEADY_S:.0f} s after a {WARM_UP_S:.0f} s warm-up; no target")
    rows = [("Xvfb", bench.steady_player({}, "wayland-xvfb"), "Xvfb")]
    for kind in ("sway", "cage"):
        if shutil.which(kind) is None:
            bench.notes.append(f"{kind} is not installed: no Wayland figures for it")
            continue
        compositor, socket = start_compositor(bench, kind, SCREEN)
        try:
            bench.service.reset([steady_document(bench.slides)])
            player = bench.start_player(bench.player_folders(), {"WAYLAND_DISPLAY": socket, "DISPLAY": None})
            measured = bench.steady_cpu_pss(player, lambda: bench.wait_for_canvas(player),
                                            server_cpu=lambda: tree_cpu_seconds(compositor.pid))
            t0, t1 = measured["window"]
            measured["redraws"] = len([t for t in bench.frames(player) if t0 <= t <= t1]) / (t1 - t0)
            if not native_client(player):
                raise bench.error(f"the player under {kind} is not a Wayland client")
            grab(bench, socket, f"wayland-{kind}")
            bench.programs.stop(player)
        finally:
            bench.programs.stop(compositor)
        size = "1920x1080" if kind == "sway" else "1280x720, black in screenshots"
        rows.append((f"{kind} ({size})", measured, kind))
    for name, measured, server in rows:
        bench.record(f"{name}: player CPU s per 60 s, mean (max) PSS MiB",
                     f"{measured['cpu']:.2f}, {measured['pss']:.0f} ({measured['pss_max']:.0f})")
        bench.record(f"{name}: redraws/s, {server} CPU s per 60 s",
                     f"{measured['redraws']:.2f}, {measured['x']:.2f}")


def native_client(player):
    """Qt's Wayland platform is loaded in the player (its client library is mapped)."""
    try:
        with open(f"/proc/{player.pid}/maps") as maps:
            return "libQt6WaylandClient" in maps.read()
    except FileNotFoundError:
        return False


def start_compositor(bench, kind, size):
    """A headless compositor of `kind` as an unprivileged user when root, and its socket."""
    runtime = Path(bench.work) / f"{kind}-runtime-{time.monotonic_ns()}"
    runtime.mkdir(mode=0o700)
    prefix = []
    if os.geteuid() == 0:
        account = pwd.getpwnam(UNPRIVILEGED_USER)
        os.chmod(bench.work, 0o711)
        os.chown(runtime, account.pw_uid, account.pw_gid)
        prefix = ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--clear-groups", "--"]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(runtime), "XDG_RUNTIME_DIR": str(runtime),
           "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
    if kind == "sway":
        config = runtime / "config"
        config.write_text(f"output HEADLESS-1 resolution {size[0]}x{size[1]}\n")
        if prefix:
            os.chown(config, account.pw_uid, account.pw_gid)
        argv = prefix + ["sway", "--config", str(config)]
    else:
        # Cage shows one program and ends with it; the player joins as a second client.
        argv = prefix + ["cage", "--", "sleep", "100000"]
    compositor = bench.programs.start(kind, argv, env)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and compositor.alive():
        sockets = [path for path in runtime.glob("wayland-*") if not path.name.endswith(".lock")]
        if sockets:
            return compositor, str(sockets[0])
        time.sleep(0.1)
    raise bench.error(f"{kind} did not start:\n{compositor.tail()}")


def grab(bench, socket, name):
    subprocess.run(["grim", str(bench.shots / f"{name}.png")], env={**os.environ, "WAYLAND_DISPLAY": socket},
                   timeout=30, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
