"""A private desktop for one run of the real program: its own X server (Xvfb on a display it
picks itself, so parallel runs never collide), a window manager, a home with its own XDG
folders, and the user's tools on it: synthetic input through the server (xdotool, XTEST),
screenshots (ffmpeg's X11 capture), window lists, the process's CPU time and open files.

Every wait polls a condition up to a bound; nothing here sleeps for a fixed time alone."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN = (1600, 1000)
POLL_S = 0.15


class StepFailed(Exception):
    """A step whose condition did not come true; the message says which and what was seen."""


class Skip(Exception):
    """The desktop cannot be made on this machine (no X server program)."""


def wait_for(what, condition, timeout_s):
    """Polls condition until it returns a true value, which is returned; StepFailed after
    timeout_s. A condition may raise StepFailed itself to end the wait early."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(f"{what}: not within {timeout_s:g} s")
        time.sleep(POLL_S)


class Image:
    """An RGB picture: width, height and rows of 3 bytes a pixel."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def rgb(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def luma(self, x, y):
        return self.gray()[y * self.width + x]

    def gray(self):
        """Luma of every pixel, row by row. The test pictures are grey, so their green is their
        luma; the rest of the window only needs to differ from them."""
        if getattr(self, "_gray", None) is None:
            self._gray = self.data[1::3]
        return self._gray

    def crop(self, x, y, w, h):
        rows = [self.data[((y + j) * self.width + x) * 3:((y + j) * self.width + x + w) * 3] for j in range(h)]
        return Image(w, h, b"".join(rows))


def _tool(name):
    path = shutil.which(name)
    if not path:
        raise StepFailed(f"{name} is not installed (scripts/packages.txt lists it; run scripts/setup)")
    return path


class Desktop:
    """Xvfb + openbox + a temporary home. Use as a context manager; everything it started is
    ended and its folder removed on the way out, also after a failure."""

    def __init__(self, evidence_dir):
        self.evidence_dir = evidence_dir
        self.root = tempfile.mkdtemp(prefix="vantorel-e2e-")
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.tmp = os.path.join(self.root, "tmp")
        self.runtime = os.path.join(self.root, "runtime")
        self._procs = []  # every process started here, ended in reverse order
        self.display = None
        self.env = None

    # ---- life ----

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        if not shutil.which("Xvfb"):
            raise Skip("Xvfb is not installed: the end-to-end cases need an X server (scripts/packages.txt)")
        for d in (self.home, self.work, self.tmp):
            os.makedirs(d)
        os.makedirs(self.runtime, mode=0o700)
        os.chmod(self.runtime, 0o700)
        xdg = {name: os.path.join(self.home, sub) for name, sub in
               (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"), ("XDG_CACHE_HOME", ".cache"))}
        for d in xdg.values():
            os.makedirs(d)
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                            "SESSION_MANAGER", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                            "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE")}
        env.update(xdg, HOME=self.home, XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.tmp, LC_ALL="C.UTF-8")

        # Xvfb chooses a free display and writes its number once it accepts clients.
        rfd, wfd = os.pipe()
        try:
            xvfb = self._spawn(["Xvfb", "-displayfd", str(wfd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                "-nolisten", "tcp", "-noreset"], env, "xvfb", pass_fds=(wfd,))
            os.close(wfd)
            wfd = -1
            number = b""
            deadline = time.monotonic() + 60
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([rfd], [], [], left)[0]:
                    raise StepFailed("Xvfb did not start within 60 s")
                chunk = os.read(rfd, 16)
                if not chunk:
                    raise StepFailed(f"Xvfb ended with {xvfb.wait()} before it took a display")
                number += chunk
        finally:
            os.close(rfd)
            if wfd >= 0:
                os.close(wfd)
        self.display = ":" + number.decode().strip()
        env["DISPLAY"] = self.display
        self.env = env

        _tool("openbox")
        self._spawn(["openbox", "--sm-disable"], env, "openbox")
        wait_for("the window manager on " + self.display,
                 lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False), 30)

    def _spawn(self, argv, env, log, **kw):
        with open(os.path.join(self.root, log + ".log"), "ab") as out:
            p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True, **kw)
        self._procs.append(p)
        return p

    def close(self):
        for p in reversed(self._procs):
            end_process(p)
        self._procs.clear()
        shutil.rmtree(self.root, ignore_errors=True)

    # ---- programs ----

    def start(self, argv, log):
        """Starts a program on this desktop; its output goes to log.log in the evidence folder."""
        os.makedirs(self.evidence_dir, exist_ok=True)
        with open(os.path.join(self.evidence_dir, log + ".log"), "ab") as out:
            p = subprocess.Popen(argv, env=self.env, cwd=self.work, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        self._procs.append(p)
        return p

    def run(self, argv, check=True, timeout=60):
        """Runs a tool on this display to its end; its output as text."""
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise StepFailed(f"{' '.join(argv)} failed ({r.returncode}): {r.stderr.strip()}")
        return r.stdout

    # ---- windows ----

    def windows(self, pid):
        """The visible top-level windows of a process: [(id, name, (x, y, w, h))]."""
        out = self.run([_tool("xdotool"), "search", "--onlyvisible", "--pid", str(pid)], check=False)
        found = []
        for wid in out.split():
            try:
                name = self.run(["xdotool", "getwindowname", wid]).strip()
                geo = self.run(["xdotool", "getwindowgeometry", "--shell", wid])
            except StepFailed:
                continue  # gone meanwhile
            g = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            rect = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
            if rect[2] > 1 and rect[3] > 1:
                found.append((wid, name, rect))
        return found

    def is_splash(self, wid):
        """Whether the window says it is a splash screen (_NET_WM_WINDOW_TYPE)."""
        out = self.run([_tool("xprop"), "-id", wid, "_NET_WM_WINDOW_TYPE"], check=False)
        return "_NET_WM_WINDOW_TYPE_SPLASH" in out

    def managed(self, wid):
        """Whether the window manager manages the window (a dialog does; a tooltip, a popup or a
        window on its way out does not)."""
        out = self.run([_tool("xprop"), "-root", "_NET_CLIENT_LIST"], check=False)
        return int(wid) in [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def activate(self, wid):
        # A request that reaches the window manager before the window is mapped is dropped, as
        # a click on a window still appearing is: it is asked again until the window has it.
        def active():
            if self.run(["xdotool", "getactivewindow"], check=False).strip() == wid:
                return True
            self.run(["xdotool", "windowactivate", wid], check=False, timeout=30)
            return False
        wait_for(f"window {wid} active", active, 10)

    def key(self, *keys):
        """Keys pressed and released through the server (XTEST), as typed on a keyboard."""
        self.run(["xdotool", "key", "--delay", "60", *keys])

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "40", text])

    def park_pointer(self):
        """The pointer to the screen's bottom-right corner, out of the way of hover effects."""
        self.run(["xdotool", "mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1)])

    # ---- the screen ----

    def grab(self, rect=None):
        """The screen's pixels (or a rectangle of them) as an Image."""
        x, y, w, h = rect or (0, 0, *SCREEN)
        x, y = max(0, x), max(0, y)
        w, h = min(w, SCREEN[0] - x), min(h, SCREEN[1] - y)
        r = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
                            "-video_size", f"{w}x{h}", "-i", f"{self.display}.0+{x},{y}", "-frames:v", "1",
                            "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"],
                           env=self.env, capture_output=True, timeout=60)
        if r.returncode != 0 or len(r.stdout) != w * h * 3:
            raise StepFailed(f"screen capture failed: {r.stderr.decode(errors='replace').strip()}")
        return Image(w, h, r.stdout)

    def save_screenshot(self, path):
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                        "-video_size", f"{SCREEN[0]}x{SCREEN[1]}", "-i", f"{self.display}.0", "-frames:v", "1", path],
                       env=self.env, capture_output=True, timeout=60)


def end_process(p, grace_s=10):
    """Ends a process we started and its group: a polite signal, then a kill after grace_s."""
    if p.poll() is not None:
        return
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        p.wait(grace_s)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()


def cpu_seconds(pid):
    """User plus system CPU time of every thread of a process, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_wakeups(pid):
    """Per thread of a process, how often it has been switched in (voluntary and involuntary
    context switches): a thread that sleeps until told adds none."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                counts[tid] = sum(int(line.split()[1]) for line in f if "ctxt_switches:" in line)
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return counts


def descriptors_on(pid, path):
    """How many of a process's descriptors are open on the file."""
    target = os.path.realpath(path)
    n = 0
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except FileNotFoundError:
        return 0
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == target:
                n += 1
        except OSError:
            pass
    return n


def thread_stacks(pid):
    """Every thread's stack of a running process (gdb in batch mode), or why there is none."""
    if not shutil.which("gdb"):
        return "gdb is not installed\n"
    try:
        r = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                            "-ex", "thread apply all bt"], capture_output=True, text=True, timeout=120)
        return r.stdout + r.stderr
    except subprocess.TimeoutExpired:
        return "gdb did not finish within 120 s\n"
