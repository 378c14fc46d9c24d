#!/usr/bin/env python3
"""The real program as a user meets it: build/bin/vantorel started as its own process (as
scripts/run starts it) on a private X server with a window manager, driven only by keys typed
through the server, checked by what the screen shows and by the files it writes.

Usage: vantorel_e2e.py CASE [CASE...]      (python3 vantorel_e2e.py --list names them)
Environment: VANTOREL_BIN_DIR (the program's folder), VANTOREL_FIXTURE_DIR (the test media),
VANTOREL_E2E_OUT (where a failed step leaves its screenshot, every thread's stack and the
program's output). Exits 77 (skipped) when there is no X server program."""

import os
import shutil
import signal
import subprocess
import sys
import time
import traceback
import urllib.parse

sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media  # noqa: E402
from desktop import (SCREEN, Desktop, Skip, StepFailed, cpu_seconds, descriptors_on, thread_wakeups,  # noqa: E402
                     thread_stacks, wait_for)

BIN_DIR = os.environ.get("VANTOREL_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/bin"))
FIXTURES = os.environ.get("VANTOREL_FIXTURE_DIR", os.path.join(os.path.dirname(__file__), "../../build/fixtures"))
OUT = os.environ.get("VANTOREL_E2E_OUT", os.path.join(BIN_DIR, "..", "e2e"))
PRODUCT = "Lumett Ruruz Ovidezuv"

# Bounds for a loaded machine: generous, each ends a wait on a condition, never a sleep.
START_S = 90       # the main window after the start
PICTURE_S = 90     # a file opened to its picture
REACT_S = 30       # a key's effect on the screen or a window
SAVE_S = 180       # a save run to its written file
SETTLED_S = 1.2    # the same screen this long is a settled screen (after a key)
OPENED_S = 2.5     # ... after an open, whose first picture may come late on a loaded machine
CASE_S = 300       # a whole case (CTest's bound is 420 s: room for the evidence and the clean-up)

# The picture's difference between two frames: luma steps a pixel must move to count.
CHANGED_LUMA = 12
# A screen picture matches a decoded one when their grids differ by less than this (mean
# luma steps over 32 x 24 cells); another frame of the fixtures differs by several times more.
MATCH_LUMA = 14


# Names typed into the file dialogs: every letter, each beginning with a lowercase "a" typed
# straight into the name field (no completion list is up yet to take the key instead).
SAVED_NAME = "a quick brown fox jumps over the lazy dog.mp4"
OPENED_NAME = "a jackdaw loves my big sphinx of quartz.mkv"
BROKEN_NAME = "a broken file.mp4"
PROJECT_NAME = "a sphinx of black quartz judges my vow.ssp"


def fixture(name):
    path = os.path.join(FIXTURES, name)
    if not os.path.isfile(path):
        raise StepFailed(f"fixture missing: {path} (run scripts/gen-fixtures.sh {FIXTURES})")
    return os.path.abspath(path)


class Vantorel:
    """One start of the program on the desktop."""

    def __init__(self, desk, args, log="vantorel", binary=None):
        binary = binary or os.path.join(BIN_DIR, "vantorel")
        if not os.access(binary, os.X_OK):
            raise StepFailed(f"{binary} is not built (scripts/build)")
        self.desk = desk
        self.proc = desk.start([binary, *args], log)
        self.pid = self.proc.pid
        self.window = None   # the main window's id
        self.rect = None     # the main window on the screen
        self.picture = None  # the video picture on the screen, once located

    def alive(self):
        return self.proc.poll() is None

    def check_alive(self):
        if not self.alive():
            raise StepFailed(f"the program ended (exit code {self.proc.returncode})")

    def windows(self):
        self.check_alive()
        return self.desk.windows(self.pid)

    def wait_main_window(self):
        def found():
            for wid, name, rect in self.windows():
                if name == PRODUCT and rect[2] >= 400 and rect[3] >= 300:
                    return wid, rect
            return None
        self.window, self.rect = wait_for("the main window", found, START_S)
        # The start-up splash stays above every window for its two seconds; the cases begin
        # once it has gone, as a user's first click does.
        wait_for("the splash to close", lambda: not any(self.desk.is_splash(wid) for wid, _, _ in self.dialogs()), START_S)
        # Where the pointer rests, no tooltip shows.
        self.desk.park_pointer()
        return self.window

    def dialogs(self):
        """The process's visible windows other than its main window."""
        return [(wid, name, rect) for wid, name, rect in self.windows() if wid != self.window]

    def wait_dialog(self, what):
        wid, name, _ = wait_for(what, lambda: next((d for d in self.dialogs() if self.desk.managed(d[0])), None), REACT_S)
        self.desk.activate(wid)
        return wid, name

    def wait_no_dialog(self, what, timeout_s=REACT_S):
        wait_for(what, lambda: not self.dialogs(), timeout_s)

    def focus(self):
        self.desk.activate(self.window)

    def grab(self):
        self.check_alive()
        return self.desk.grab(self.rect)

    def settled(self, what, timeout_s, changed_from=None, quiet_s=SETTLED_S):
        """The main window once it shows the same pixels for quiet_s (and, with changed_from,
        pixels other than those)."""
        state = {"last": None, "since": 0.0}

        def still():
            now = self.grab()
            if changed_from is not None and now.data == changed_from.data:
                state["last"] = None
                return None
            if state["last"] is None or now.data != state["last"].data:
                state["last"], state["since"] = now, time.monotonic()
                return None
            return now if time.monotonic() - state["since"] >= quiet_s else None
        return wait_for(what, still, timeout_s)

    # ---- the video picture ----

    def shown_number(self, image):
        return media.number_in(*media.screen_picture(image, self.picture))

    def shown_grid(self, image):
        return media.grid(*media.screen_picture(image, self.picture))

    def open_to_first_picture(self, path, previewed=False):
        """Waits for the file's first picture in the video window. The picture is found on the
        screen by what Page Up changes (the picture moves on, the rest of the window barely),
        which also checks that Page Up jumps; returns the frame number Page Up showed. A file
        the library previews has no timeline to jump on: Space plays it, Space again pauses."""
        wait_for(f"the program reading {os.path.basename(path)}", lambda: self.check_alive() or descriptors_on(self.pid, path), PICTURE_S)
        first = self.settled("the window settled after the open", PICTURE_S, quiet_s=OPENED_S)
        self.focus()
        move = "Space" if previewed else "Page Up"
        if previewed:
            self.desk.key("space")
            # Half a second: the fixtures' lower pattern comes back to its phase after about 25
            # frames, so a play of one second could leave only the frame number changed.
            time.sleep(0.5)
            self.desk.key("space")
        else:
            self.desk.key("Prior")
        moved = self.settled(f"the picture changed by {move}", REACT_S, changed_from=first)
        decoded = media.first_picture(path)
        self.picture = locate_picture(first, moved, decoded, media.aspect(path))
        expected = media.grid(*decoded)
        distance = media.grid_distance(self.shown_grid(first), expected)
        if self.shown_number(first) != 0 or distance > MATCH_LUMA:
            raise StepFailed(f"the first picture of {path} is not on the screen at {self.picture}: frame number "
                             f"{self.shown_number(first)}, grid distance {distance:.1f}")
        jumped = self.shown_number(moved)
        if jumped == 0:
            raise StepFailed(f"{move} did not move the picture on")
        print(f"first picture of {os.path.basename(path)} at {self.picture} (grid distance {distance:.1f}); "
              f"{move} shows frame {jumped}")
        return jumped

    def choose_in_file_dialog(self, path, clear=False):
        """In the file dialog that has the keys: the folder typed and Enter (the dialog goes
        there), then the name typed and Enter. With clear, Ctrl+A first selects what the
        name field holds (End first, so that only Ctrl+A selects it)."""
        if clear:
            self.desk.key("End", "ctrl+a")
        self.desk.type(os.path.dirname(path) + "/")
        self.desk.key("Return")
        self.desk.type(os.path.basename(path))
        self.desk.key("Return")

    def page_up(self, times=1):
        """Page Up pressed, the picture's new frame number once the window settles."""
        before = self.grab()
        self.focus()
        self.desk.key(*["Prior"] * times)
        return self.shown_number(self.settled("the picture after Page Up", REACT_S, changed_from=before))


def locate_picture(first, moved, picture, aspect):
    """The video picture's rectangle in the main window, from a screenshot of the file's first
    picture, one of a later frame and the first picture as decoded (luma function, width,
    height). Where the two screenshots differ gives the rectangle roughly (the frame numbers'
    blocks begin at the picture's top; the lower half's pattern moves); a small search around
    it finds where the decoded picture, scaled, matches the screen best."""
    w, h = first.width, first.height
    a, b = first.gray(), moved.gray()
    step = 2
    cols = [0] * w
    for y in range(0, h, step):
        row = y * w
        for x in range(0, w, step):
            if abs(a[row + x] - b[row + x]) > CHANGED_LUMA:
                cols[x] += 1
    # The longest run of changed columns, across gaps of a few columns where the pattern's
    # two phases happen to cross.
    best, start, last = (0, 0), None, None
    for x in range(0, w, step):
        if cols[x] >= 2:
            if start is None or x - last > 14:
                start = x
            last = x
            best = max(best, (last - start + step, start))
    width, left = best
    if width < 100:
        raise StepFailed(f"no picture found on the screen (widest changed run {width} pixels)")
    top = next(y for y in range(0, h)
               if sum(1 for x in range(left, left + width, step) if abs(a[y * w + x] - b[y * w + x]) > CHANGED_LUMA) >= 2)

    luma, pw, ph = picture
    samples = [((i + f) * pw / 16, (j + g) * ph / 12) for j in range(12) for i in range(16)
               for f in (0.3, 0.7) for g in (0.3, 0.7)]
    expected = [luma(int(sx), int(sy)) for sx, sy in samples]

    def distance(l, t, wd):
        ht = wd / aspect
        total = 0
        for (sx, sy), e in zip(samples, expected):
            x, y = int(l + sx * wd / pw), int(t + sy * ht / ph)
            if not (0 <= x < w and 0 <= y < h):
                return float("inf")
            total += abs(a[y * w + x] - e)
        return total / len(samples)
    candidates = ((distance(l, t, wd), l, t, wd) for wd in range(width - 16, width + 17, 4)
                  for l in range(left - 8, left + 9, 4) for t in range(top - 4, top + 5, 2))
    _, l, t, wd = min(candidates)
    # The best of the coarse steps, then to the pixel.
    for d in (2, 1):
        candidates = ((distance(l2, t2, wd2), l2, t2, wd2) for wd2 in (wd - d, wd, wd + d)
                      for l2 in (l - d, l, l + d) for t2 in (t - d, t, t + d))
        _, l, t, wd = min(candidates)
    return l, t, wd, round(wd / aspect)


# ---- the cases ----

def opens_from_the_command_line(desk, name, other_name):
    """`vantorel FILE` shows the file's first picture; a second `vantorel OTHER` hands OTHER
    to the running program, which opens it in the same window, and ends."""
    path, other = fixture(name), fixture(other_name)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)

    second = Vantorel(desk, [other], log="second")
    wait_for("the second start to end", lambda: second.proc.poll() is not None, START_S)
    if second.proc.returncode != 0:
        raise StepFailed(f"the second start ended with {second.proc.returncode}")
    wait_for(f"the first program to read {other_name} instead of {name}",
             lambda: app.check_alive() or (descriptors_on(app.pid, other) and not descriptors_on(app.pid, path)), PICTURE_S)
    expected = media.first_picture_grid(other)

    def shows_first_picture():
        image = app.grab()
        return app.shown_number(image) == 0 and media.grid_distance(app.shown_grid(image), expected) <= MATCH_LUMA
    wait_for(f"the first picture of {other_name} in the same window", shows_first_picture, PICTURE_S)
    if [w for w, n, _ in app.windows() if n == PRODUCT and w != app.window]:
        raise StepFailed("a second main window appeared")


def second_start_switch_shows_the_join_manager(desk):
    """A second `vantorel -openjoinwnd` hands its switch to the running program: the join
    manager opens there, the second start ends, and no second main window appears."""
    app = Vantorel(desk, [])
    app.wait_main_window()
    second = Vantorel(desk, ["-openjoinwnd"], log="second")
    wait_for("the second start to end", lambda: second.proc.poll() is not None, START_S)
    if second.proc.returncode != 0:
        raise StepFailed(f"the second start ended with {second.proc.returncode}")
    wait_for("the join manager in the running program",
             lambda: any(n.lower() == "join manager" for _, n, _ in app.windows()), REACT_S)
    if [w for w, n, _ in app.windows() if n == PRODUCT and w != app.window]:
        raise StepFailed("a second main window appeared")


def keys_mark_and_save(desk):
    """Keys after the open: Page Up jumps, N and M place the markers around the fragment they
    cut, Ctrl+S asks for the name, Ctrl+A selects the name in its field, a name with every
    letter typed and Enter starts the save; the file holds exactly the kept frames."""
    # A copy in the temporary folder: the save dialog starts beside the source, and a save
    # gone wrong lands there, never among the fixtures.
    path = os.path.join(desk.work, "clip.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    begin = app.open_to_first_picture(path)
    desk.key("n")
    end = app.page_up(2)
    if end <= begin:
        raise StepFailed(f"Page Up went from frame {begin} to {end}")
    desk.key("m")
    print(f"markers at frames {begin} and {end}")

    app.focus()
    desk.key("ctrl+s")
    _, title = app.wait_dialog("the save dialog after Ctrl+S")
    # The field holds the suggested name: Ctrl+A selects it, the folder and the name replace it.
    target = os.path.join(desk.work, SAVED_NAME)
    app.choose_in_file_dialog(target, clear=True)
    app.wait_no_dialog(f"the save dialog ({title}) closed by Enter")

    def written():
        app.check_alive()
        if not os.path.isfile(target) or descriptors_on(app.pid, target) or app.dialogs():
            return False
        return True
    wait_for(f"{target} written", written, SAVE_S)
    frames = media.frame_numbers(target)
    total = len(media.frame_numbers(path))
    kept = list(range(0, begin)) + list(range(end, total))
    if frames != kept:
        raise StepFailed(f"the saved file holds frames {compress(frames)}, expected {compress(kept)}")
    print(f"saved {len(frames)} frames: {compress(frames)}")


def box_after_opening(desk, app, path, what):
    """Ctrl+O with path chosen: the box the program then shows, once the open dialog is gone."""
    app.focus()
    desk.key("ctrl+o")
    dialog, _ = app.wait_dialog("the open dialog after Ctrl+O")
    app.choose_in_file_dialog(path, clear=True)

    def message():
        shown = app.dialogs()
        if any(w == dialog for w, _, _ in shown):
            return None
        # Only the box the window manager took: a tooltip or a window on its way out is no box.
        return next((w for w, _, _ in shown if desk.managed(w)), None)
    return wait_for(what, message, PICTURE_S)


def open_dialog_and_a_bad_file(desk):
    """Ctrl+O, the name typed, Enter: the file joins the library and shows in its preview. A
    file that cannot be opened: its message takes Enter and the program goes on taking keys."""
    path = os.path.join(desk.work, OPENED_NAME)
    shutil.copyfile(fixture("mkv_h264_aac_lang.mkv"), path)
    bad = os.path.join(desk.work, BROKEN_NAME)
    with open(bad, "wb") as f:
        f.write(b"\x5a" * 4096)
    app = Vantorel(desk, [])
    app.wait_main_window()
    app.focus()
    desk.key("ctrl+o")
    app.wait_dialog("the open dialog after Ctrl+O")
    app.choose_in_file_dialog(path)
    app.wait_no_dialog("the open dialog closed by Enter")
    app.open_to_first_picture(path, previewed=True)

    box = box_after_opening(desk, app, bad, "the open dialog closed and a message about the broken file")
    desk.activate(box)
    desk.key("Return")
    app.wait_no_dialog("the message closed by Enter")
    app.check_alive()
    app.focus()
    desk.key("ctrl+o")
    app.wait_dialog("the open dialog after the message")
    desk.key("Escape")
    app.wait_no_dialog("the open dialog closed by Escape")
    app.check_alive()


def idle_cpu(desk):
    """A file open and paused: the program uses (almost) no CPU over 10 s."""
    path = fixture("mp4_h264_2aac.mp4")
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    # The timeline's background reading (index, thumbnails, waveform) ends before the quiet.
    wait_for("the background reading of the file to end", lambda: app.check_alive() or descriptors_on(app.pid, path) <= 1, PICTURE_S)
    desk.park_pointer()
    app.settled("the window settled", REACT_S)
    t0, c0, w0 = time.monotonic(), cpu_seconds(app.pid), thread_wakeups(app.pid)
    time.sleep(10)  # the measurement itself
    t1, c1, w1 = time.monotonic(), cpu_seconds(app.pid), thread_wakeups(app.pid)
    app.check_alive()
    share = (c1 - c0) / (t1 - t0) * 100
    print(f"idle CPU: {c1 - c0:.2f} s over {t1 - t0:.1f} s = {share:.2f} % of one core")
    if share >= 1.0:
        raise StepFailed(f"the idle program used {share:.2f} % of a core (bound 1 %)")
    # Little CPU is not enough: a thread that wakes on a timer to look keeps the core from sleeping.
    woke = {tid: w1[tid] - n for tid, n in w0.items() if tid in w1 and w1[tid] > n}
    print(f"thread wake-ups over 10 s: {sum(woke.values())} {sorted(woke.values(), reverse=True)[:5]}")
    if sum(woke.values()) > 20:
        raise StepFailed(f"the idle program's threads woke {sum(woke.values())} times in 10 s (bound 20)")


def second_start_hands_over_a_bad_file(desk):
    """A file open with its markers placed; a second start hands over a file that cannot be
    read. Its message takes Enter; the open file stays in the window at the frame it showed,
    still read, and its unsaved markers still ask their question at Alt+F4."""
    path = os.path.join(desk.work, "clip.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    bad = os.path.join(desk.work, BROKEN_NAME)
    with open(bad, "wb") as f:
        f.write(b"\x5a" * 4096)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    desk.key("n")
    frame = app.page_up()
    desk.key("m")
    before = app.settled("the window settled after the markers", REACT_S)

    second = Vantorel(desk, [bad], log="second")
    wait_for("the second start to end", lambda: second.proc.poll() is not None, START_S)
    if second.proc.returncode != 0:
        raise StepFailed(f"the second start ended with {second.proc.returncode}")
    app.wait_dialog("the message about the broken file")
    desk.key("Return")
    app.wait_no_dialog("the message closed by Enter")
    if not descriptors_on(app.pid, path):
        raise StepFailed("the open file was closed by the broken file's message")
    shown = app.shown_number(app.settled("the window after the message", REACT_S))
    if shown != frame or app.shown_number(before) != frame:
        raise StepFailed(f"the picture moved from frame {frame} to {shown}")

    app.focus()
    desk.key("alt+F4")
    app.wait_dialog("the unsaved markers' question after Alt+F4")
    desk.key("Escape")
    app.wait_no_dialog("the question closed by Escape")
    app.check_alive()


def another_instance_opens_its_own_window(desk):
    """A file open with its markers placed and not saved; the program started again as "Open
    in another instance" starts it (the switch, then the copy of the work as a preview project):
    that start opens a window of its own on the copy, and the first window asks nothing, keeps
    its file and still asks about its unsaved markers at Alt+F4."""
    path = os.path.join(desk.work, "clip.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    other = os.path.join(desk.work, "other.mkv")
    shutil.copyfile(fixture("mkv_h264_aac.mkv"), other)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    desk.key("n")
    app.page_up()
    desk.key("m")
    app.settled("the window settled after the markers", REACT_S)

    copy = os.path.join(desk.tmp, "vantorel-copy-e2e.pp")
    write_two_file_project(copy, [other], 0)
    second = Vantorel(desk, ["-newinstance", copy], log="second")
    second.wait_main_window()
    wait_for("the new window reading the copy's file",
             lambda: second.check_alive() or descriptors_on(second.pid, other), PICTURE_S)
    second.settled("the new window settled after the open", PICTURE_S, quiet_s=OPENED_S)
    if app.dialogs():
        raise StepFailed(f"the first window asked something: {[n for _, n, _ in app.dialogs()]}")
    if not descriptors_on(app.pid, path) or descriptors_on(app.pid, other):
        raise StepFailed("the first window let its file go for the copy")
    second.check_alive()

    app.focus()
    desk.key("alt+F4")
    app.wait_dialog("the first window's unsaved markers' question after Alt+F4")
    desk.key("Escape")
    app.wait_no_dialog("the question closed by Escape")
    app.check_alive()
    second.check_alive()


def close_with_unsaved_markers(desk):
    """Closing with markers placed and not saved: the question takes its keys (Escape keeps
    the program and its work, Enter saves the project under the name typed); the process
    exits 0 and leaves nothing behind but the project it was asked to write."""
    path = os.path.join(desk.work, "clip.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    desk.key("n")
    app.page_up()
    desk.key("m")
    before = listing(desk.work)

    app.focus()
    desk.key("alt+F4")
    app.wait_dialog("the question after Alt+F4")
    desk.key("Escape")
    app.wait_no_dialog("the question closed by Escape")
    app.check_alive()

    app.focus()
    desk.key("alt+F4")
    # Asked again: Escape kept the changes.
    app.wait_dialog("the question after Alt+F4, again")
    desk.key("Return")
    app.wait_dialog("the project's save dialog after Enter (Save)")
    project = os.path.join(desk.work, PROJECT_NAME)
    app.choose_in_file_dialog(project, clear=True)
    wait_for("the program to end after the project's save", lambda: app.proc.poll() is not None, START_S)
    if app.proc.returncode != 0:
        raise StepFailed(f"the program ended with {app.proc.returncode}")
    if not os.path.isfile(project):
        raise StepFailed(f"the project was not written to {project}")
    stray = sorted(set(listing(desk.work)) - set(before) - {project}) + listing(desk.tmp) + listing(desk.runtime)
    stray += listing(os.path.join(desk.home, ".local/share", "Tesmark", PRODUCT, "Backup"))
    if stray:
        raise StepFailed(f"files left behind: {stray}")


def marked_take(desk, app, path):
    """The file's first picture, then N, Page Up twice, M: a kept or cut stretch marked."""
    app.open_to_first_picture(path)
    desk.key("n")
    app.page_up(2)
    desk.key("m")
    app.settled("the window settled after the markers", REACT_S)


def backups(desk):
    return listing(os.path.join(desk.home, ".local/share", "Tesmark", PRODUCT, "Backup"))


def exit_asks_about_every_changed_tab(desk):
    """Two files marked in two tabs (the second added with Ctrl+O, then opened from File >
    Recent Files by keys): Alt+F4 asks about the changed tabs (Escape keeps everything); Enter
    saves each under the name typed; the program ends and leaves no backup, and a new start
    offers nothing to recover."""
    first = os.path.join(desk.work, "first take.mp4")
    second = os.path.join(desk.work, "second take.mkv")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), first)
    shutil.copyfile(fixture("mkv_h264_aac_small.mkv"), second)
    app = Vantorel(desk, [first])
    app.wait_main_window()
    marked_take(desk, app, first)
    app.focus()
    desk.key("ctrl+o")
    app.wait_dialog("the add dialog after Ctrl+O")
    app.choose_in_file_dialog(second)
    app.wait_no_dialog("the add dialog closed by Enter")
    wait_for("the program reading the added file", lambda: app.check_alive() or descriptors_on(app.pid, second), PICTURE_S)
    app.settled("the window settled after the add", PICTURE_S, quiet_s=OPENED_S)
    # File > Recent Files > the added file: Alt+F, up past Exit and Close, into the list.
    app.focus()
    desk.key("alt+f")
    desk.key("Up", "Up", "Up", "Right", "Return")
    marked_take(desk, app, second)

    app.focus()
    desk.key("alt+F4")
    app.wait_dialog("the first question after Alt+F4")
    desk.key("Escape")
    app.wait_no_dialog("the question closed by Escape")
    app.check_alive()

    projects = [os.path.join(desk.work, f"a {n} project.ssp") for n in ("first", "second")]
    app.focus()
    desk.key("alt+F4")
    # One question names both changed tabs; Save asks each its name.
    app.wait_dialog("the question after Alt+F4, again")
    desk.key("Return")
    for n, project in enumerate(projects):
        app.wait_dialog(f"the save dialog of project {n + 1}")
        app.choose_in_file_dialog(project, clear=True)
        if n == 0:
            wait_for("the first project written", lambda: os.path.isfile(projects[0]), REACT_S)
    wait_for("the program to end after the second project", lambda: app.proc.poll() is not None, START_S)
    if app.proc.returncode != 0:
        raise StepFailed(f"the program ended with {app.proc.returncode}")
    missing = [p for p in projects if not os.path.isfile(p)]
    if missing:
        raise StepFailed(f"projects not written: {missing}")
    with open(projects[0], "rb") as f:
        text = f.read().decode("utf-16", errors="replace")
    if "first take" not in text and "second take" not in text:
        raise StepFailed("the first project names neither file")
    if backups(desk):
        raise StepFailed(f"backups left after a clean exit: {backups(desk)}")

    again = Vantorel(desk, [], log="again")
    again.wait_main_window()
    again.settled("the window settled after the new start", PICTURE_S, quiet_s=OPENED_S)
    if again.dialogs():
        raise StepFailed(f"a window came up at the start after a clean exit: {[n for _, n, _ in again.dialogs()]}")


def mark_add_and_save(desk):
    """A file marked, then Ctrl+O adds a file of another kind (a tab of its own, which comes up):
    back on the marked file's tab the marks are still there, and Ctrl+S writes exactly its kept
    frames."""
    path = os.path.join(desk.work, "clip.mp4")
    other = os.path.join(desk.work, "other.mkv")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    shutil.copyfile(fixture("mkv_h264_aac_small.mkv"), other)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    begin = app.open_to_first_picture(path)
    desk.key("n")
    end = app.page_up(2)
    desk.key("m")
    marked = app.settled("the window settled after the markers", REACT_S)

    app.focus()
    desk.key("ctrl+o")
    app.wait_dialog("the add dialog after Ctrl+O")
    app.choose_in_file_dialog(other)
    app.wait_no_dialog("the add dialog closed by Enter")
    wait_for("the program reading the added file", lambda: app.check_alive() or descriptors_on(app.pid, other), PICTURE_S)
    added = app.settled("the window settled after the add", PICTURE_S, quiet_s=OPENED_S)

    # The added file's tab came up: a click on the marked file's tab, the strip's first, goes back.
    tab = first_changed_tab(app, marked, added)
    desk.run(["xdotool", "mousemove", str(tab[0]), str(tab[1]), "click", "1"])
    app.settled("the window settled on the marked file's tab", PICTURE_S, changed_from=added)

    app.focus()
    desk.key("ctrl+s")
    _, title = app.wait_dialog("the save dialog after Ctrl+S")
    target = os.path.join(desk.work, SAVED_NAME)
    app.choose_in_file_dialog(target, clear=True)
    app.wait_no_dialog(f"the save dialog ({title}) closed by Enter")
    wait_for(f"{target} written", lambda: app.check_alive() or (os.path.isfile(target) and not descriptors_on(app.pid, target)
                                                               and not app.dialogs()), SAVE_S)
    frames = media.frame_numbers(target)
    total = len(media.frame_numbers(path))
    kept = list(range(0, begin)) + list(range(end, total))
    if frames != kept:
        raise StepFailed(f"the saved file holds frames {compress(frames)}, expected {compress(kept)}")


def first_changed_tab(app, before, after):
    """A point inside the project strip's first tab, on the screen: above the black video area
    only the strip changes when a tab is added (the first one is no longer the active one), so
    the leftmost pixel that differs there lies in the first tab."""
    l, t, w, _ = app.picture
    top = t
    while top > 0 and max(before.rgb(l + w // 2, top - 1)) < 12:
        top -= 1
    for x in range(before.width):
        rows = [y for y in range(top) if before.rgb(x, y) != after.rgb(x, y)]
        if rows:
            x += 8
            rows = [y for y in range(top) if before.rgb(x, y) != after.rgb(x, y)] or rows
            return app.rect[0] + x, app.rect[1] + (rows[0] + rows[-1]) // 2
    raise StepFailed("no project tab changed above the video when the file was added")


def screen_windows(app):
    """The process's windows that cover the whole screen (full screen)."""
    return [w for w in app.windows() if w[2] == (0, 0, *SCREEN)]


def full_screen_button(app):
    """The full-screen button's centre on the screen: it stands in the top right corner of the
    black video area around the picture, 4 pixels in."""
    image = app.grab()
    l, t, w, h = app.picture
    black = lambda x, y: max(image.rgb(x, y)) < 12  # noqa: E731
    right = l + w
    while right + 1 < image.width and black(right + 1, t + h // 2):
        right += 1
    top = t
    while top > 0 and black(l + w // 2, top - 1):
        top -= 1
    return app.rect[0] + right - 4 - 15, app.rect[1] + top + 4 + 15


def full_screen_exits(desk):
    """The full-screen button enters full screen; once the pointer rests, the control strip
    hides, and any movement brings it back; Escape leaves full screen, and so does a
    double-click, each giving the window back as it was."""
    path = fixture("mp4_h264_2aac.mp4")
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    normal = app.rect

    def enter(how):
        app.settled("the main window settled", REACT_S)
        button = full_screen_button(app)
        desk.run(["xdotool", "mousemove", str(button[0]), str(button[1]), "click", "1",
                  "mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 3)])
        wait_for(f"full screen after {how}", lambda: screen_windows(app), REACT_S)

    def strip_shown():
        """The control strip: a window along the whole bottom of the screen."""
        return any(r[0] == 0 and r[2] == SCREEN[0] and r[1] + r[3] == SCREEN[1] and r[3] < SCREEN[1] // 2
                   for _, _, r in app.windows())

    def main_window_back():
        """The main window at its size again (the window system may give it a new id)."""
        return next(((wid, r) for wid, name, r in app.windows() if name == PRODUCT and r[2:] == normal[2:]), None)

    def leave(how, *action):
        desk.run(action)
        app.window, app.rect = wait_for(f"full screen left by {how}, the main window back at its size",
                                        lambda: not screen_windows(app) and main_window_back(), REACT_S)

    enter("a click on the full-screen button")
    titles = {name for _, name, _ in screen_windows(app)}
    if titles != {PRODUCT}:
        raise StepFailed(f"the full-screen window is titled {titles}, not {PRODUCT!r}")
    # The pointer rests: the strip hides; a movement brings it back.
    wait_for("the control strip hidden while the pointer rests", lambda: not strip_shown(), REACT_S)
    desk.run(["xdotool", "mousemove_relative", "--", "40", "-30"])
    wait_for("the control strip back after a mouse movement", strip_shown, REACT_S)
    wait_for("the control strip hidden again", lambda: not strip_shown(), REACT_S)
    full = screen_windows(app)[0][0]
    desk.activate(full)
    leave("Escape", "xdotool", "key", "Escape")

    enter("a click on the full-screen button, again")
    wait_for("the control strip hidden while the pointer rests", lambda: not strip_shown(), REACT_S)
    leave("a double-click", "xdotool", "mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 3),
          "click", "--repeat", "2", "--delay", "80", "1")
    app.check_alive()


def open_filter_lists_every_kind(desk):
    """The Open dialog's default filter lists transport streams, WebM and M4A files: in a folder
    with one of them and a text file beside it, the first letter typed offers the media file
    (the text file is not listed), and choosing the offer opens it."""
    for name, source in (("clip.ts", "ts_h264_aac.ts"), ("clip.webm", "webm_vp8_vorbis.webm"),
                         ("clip.m4a", "mp4_h264_2aac.mp4")):
        folder = os.path.join(desk.work, name.replace(".", "-"))
        os.makedirs(folder)
        path = os.path.join(folder, name)
        shutil.copyfile(fixture(source), path)
        with open(os.path.join(folder, "clip notes.txt"), "w") as f:
            f.write("not a media file\n")
        app = Vantorel(desk, [], log=name)
        app.wait_main_window()
        app.focus()
        desk.key("ctrl+o")
        dialog, _ = app.wait_dialog(f"the open dialog for {name}")
        desk.type(folder + "/")
        desk.key("Return")
        # The completion list of what the dialog lists pops up under the name field. A letter typed
        # before the dialog has read the new folder offers nothing, so it is typed again until then.
        deadline = time.monotonic() + REACT_S
        while True:
            desk.type("c")
            try:
                # The list may show and go again while the dialog still reads the folder: it
                # must stay up a moment before Down reaches it.
                wait_for(f"{name} offered in the open dialog",
                         lambda: len(app.dialogs()) >= 2 and (time.sleep(0.3) or len(app.dialogs()) >= 2), 5)
                break
            except StepFailed:
                if time.monotonic() > deadline:
                    raise
                desk.key("BackSpace")
        desk.key("Down", "Return")
        wait_for(f"the program reading {name}", lambda: app.check_alive() or descriptors_on(app.pid, path), PICTURE_S)
        app.wait_no_dialog(f"the open dialog closed after choosing {name}", PICTURE_S)
        app.proc.terminate()
        app.proc.wait(30)


def message_box_fits_its_text(desk):
    """The message about a file that cannot be opened, named by a path of 200 characters: the
    box is larger than its text on every side (the text keeps its margins), the path is
    wrapped onto lines of its own, and the buttons stay below the text."""
    folder = desk.work
    while len(folder) < 185:
        folder = os.path.join(folder, "a long folder name")
    os.makedirs(folder)
    bad = os.path.join(folder, "broken.mp4")
    with open(bad, "wb") as f:
        f.write(b"\x5a" * 4096)
    print(f"path of {len(bad)} characters")
    app = Vantorel(desk, [bad])
    app.wait_main_window()
    wid, title = app.wait_dialog("the message about the broken file")
    if title != PRODUCT:
        raise StepFailed(f"the message is titled {title!r}, not {PRODUCT!r}")
    _, _, rect = next(d for d in app.dialogs() if d[0] == wid)
    image = desk.grab(rect)
    shot = os.path.join(OUT, "MessageBoxFitsItsText", "box.png")
    save_png(image, shot)
    # The text's bounds: the light pixels above the button band (the band's colour runs up
    # from just inside the frame at the bottom, beside the buttons).
    band = (0x46, 0x46, 0x46)
    band_top = image.height - 4
    if image.rgb(8, band_top) != band:
        raise StepFailed(f"no button band at the bottom of the box (colour {image.rgb(8, band_top)})")
    while band_top > 0 and image.rgb(8, band_top - 1) == band:
        band_top -= 1
    ink = [(x, y) for y in range(band_top) for x in range(image.width) if min(image.rgb(x, y)) > 170]
    if not ink:
        raise StepFailed("no text in the box")
    left, right = min(x for x, _ in ink), max(x for x, _ in ink)
    top, bottom = min(y for _, y in ink), max(y for _, y in ink)
    print(f"box {rect[2]}x{rect[3]}, text {left}..{right} x {top}..{bottom}, band from {band_top}")
    if left < 10 or image.width - 1 - right < 10 or top < 10 or band_top - bottom < 6:
        raise StepFailed(f"the text ({left}..{right} x {top}..{bottom}) reaches the edge of the {rect[2]}x{rect[3]} box")
    lines = count_text_lines(image, ink, band_top)
    if lines < 3:
        raise StepFailed(f"the long path is not wrapped: {lines} lines of text")
    desk.key("Return")
    app.wait_no_dialog("the message closed by Enter")
    app.check_alive()


def count_text_lines(image, ink, limit):
    rows = sorted({y for _, y in ink if y < limit})
    lines, last = 0, None
    for y in rows:
        if last is None or y - last > 2:
            lines += 1
        last = y
    return lines


def save_png(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                    "-video_size", f"{image.width}x{image.height}", "-i", "pipe:0", "-frames:v", "1", path],
                   input=image.data, capture_output=True, timeout=60)


def installed_program_opens_a_file(desk):
    """cmake --install into a fresh prefix puts everything there and nothing elsewhere; the
    desktop entry passes desktop-file-validate and names the installed program; the installed
    program, started with a file, shows its first picture and reads the machine settings
    installed beside it; its preference file goes to the user's data folder, never to a "Data"
    folder two levels above the program's (/usr/bin's would be /Data)."""
    build = os.path.abspath(os.path.join(BIN_DIR, ".."))
    prefix = os.path.join(desk.root, "prefix with space")
    r = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise StepFailed(f"cmake --install failed: {r.stdout}{r.stderr}")
    written = [line.split(": ", 1)[1] for line in r.stdout.splitlines() if line.startswith(("-- Installing: ", "-- Up-to-date: "))]
    outside = [p for p in written if not os.path.abspath(p).startswith(prefix + os.sep)]
    if not written or outside:
        raise StepFailed(f"installed outside {prefix}: {outside or 'nothing installed'}")
    program = os.path.join(prefix, "bin", "vantorel")
    entry = os.path.join(prefix, "share", "applications", "vantorel.desktop")
    needed = [program, entry, os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "vantorel.svg")]
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        raise StepFailed(f"not installed: {missing}")
    folder = os.path.dirname(os.path.realpath(program))
    for name in ("machine-registry.json", os.path.join("Lang_Splitter", "eng.xml")):
        if not os.path.isfile(os.path.join(folder, name)):
            raise StepFailed(f"{name} is not in the installed program's folder {folder}")
    with open(os.path.join(folder, "machine-registry.json")) as f:
        if '"Version"' not in f.read():
            raise StepFailed("the installed machine settings hold no Version")
    v = subprocess.run([_validator(), entry], capture_output=True, text=True, timeout=60)
    if v.returncode != 0 or v.stdout.strip() or v.stderr.strip():
        raise StepFailed(f"desktop-file-validate: {v.stdout}{v.stderr}")
    with open(entry) as f:
        text = f.read()
    if f'Exec="{program}" %F' not in text:
        raise StepFailed(f"the entry does not start {program}:\n{text}")
    # The program's own documents: the installed MIME package makes the desktop know *.ssp as
    # a project, and the entry offers the program for it.
    mime = os.path.join(prefix, "share", "mime")
    if not os.path.isfile(os.path.join(mime, "packages", "vantorel.xml")):
        raise StepFailed("the MIME types of the program's documents are not installed")
    u = subprocess.run(["update-mime-database", mime], capture_output=True, text=True, timeout=120)
    if u.returncode != 0:
        raise StepFailed(f"update-mime-database: {u.stdout}{u.stderr}")
    with open(os.path.join(mime, "globs2")) as f:
        globs = f.read()
    for pattern, kind in (("*.ssp", "application/x-vantorel-project"), ("*.xtl", "application/x-vantorel-task-list"),
                          ("*.jxtl", "application/x-vantorel-join-list")):
        if f":{kind}:{pattern}" not in globs:
            raise StepFailed(f"{pattern} is not known as {kind}:\n{globs}")
        if kind not in text:
            raise StepFailed(f"the entry does not offer the program for {kind}")
    debian_package_holds_the_program(desk, build)

    foreign = os.path.abspath(os.path.join(folder, "..", "..", "Data"))
    os.makedirs(foreign, exist_ok=True)
    path = fixture("mkv_h264_aac_lang.mkv")
    app = Vantorel(desk, [path], log="installed", binary=program)
    app.wait_main_window()
    app.open_to_first_picture(path)
    if os.path.dirname(os.path.realpath(f"/proc/{app.pid}/exe")) != folder:
        raise StepFailed(f"the program runs from {os.path.realpath(f'/proc/{app.pid}/exe')}")
    open_preferences(app)
    desk.key("Escape")
    app.wait_no_dialog("the preferences window closed by Escape")
    if os.listdir(foreign):
        raise StepFailed(f"the installed program wrote into {foreign}: {os.listdir(foreign)}")
    if not config_files(desk.home):
        raise StepFailed(f"closing the preferences wrote no config.xml under {desk.home}")
    with open(os.path.join(desk.evidence_dir, "installed.log"), errors="replace") as f:
        log = f.read()
    if "no machine settings" in log:
        raise StepFailed(f"the installed program did not find its machine settings:\n{log}")


def debian_package_holds_the_program(desk, build):
    """cpack makes a Debian package from the same install rules: it holds the program, its
    folder, the desktop entry and the MIME types under /usr, and the entry starts /usr/bin/vantorel."""
    if not shutil.which("dpkg-deb"):
        raise StepFailed("dpkg-deb is not installed")
    out = os.path.join(desk.root, "package")
    r = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", out],
                       capture_output=True, text=True, timeout=900)
    debs = [os.path.join(out, n) for n in os.listdir(out)] if os.path.isdir(out) else []
    debs = [d for d in debs if d.endswith(".deb")]
    if r.returncode != 0 or len(debs) != 1:
        raise StepFailed(f"cpack -G DEB failed: {r.stdout}{r.stderr}")
    c = subprocess.run(["dpkg-deb", "-c", debs[0]], capture_output=True, text=True, timeout=120)
    names = {line.split()[5].split(" -> ")[0] for line in c.stdout.splitlines() if len(line.split()) >= 6}
    wanted = ["./usr/bin/vantorel", "./usr/lib/vantorel/vantorel", "./usr/lib/vantorel/machine-registry.json",
              "./usr/lib/vantorel/Lang_Splitter/eng.xml", "./usr/share/applications/vantorel.desktop",
              "./usr/share/mime/packages/vantorel.xml", "./usr/share/icons/hicolor/scalable/apps/vantorel.svg"]
    missing = [n for n in wanted if n not in names]
    if c.returncode != 0 or missing:
        raise StepFailed(f"the package lacks {missing}:\n{c.stdout}{c.stderr}")
    unpacked = os.path.join(desk.root, "unpacked")
    x = subprocess.run(["dpkg-deb", "-x", debs[0], unpacked], capture_output=True, text=True, timeout=300)
    if x.returncode != 0:
        raise StepFailed(f"dpkg-deb -x: {x.stderr}")
    with open(os.path.join(unpacked, "usr", "share", "applications", "vantorel.desktop")) as f:
        if 'Exec="/usr/bin/vantorel" %F' not in f.read():
            raise StepFailed("the packaged entry does not start /usr/bin/vantorel")


def _validator():
    path = shutil.which("desktop-file-validate")
    if not path:
        raise StepFailed("desktop-file-validate is not installed (scripts/packages.txt lists desktop-file-utils)")
    return path


def listing(folder):
    out = []
    for base, _, files in os.walk(folder):
        out += [os.path.join(base, f) for f in files]
    return sorted(out)


def compress(numbers):
    """1 2 3 7 8 as "1-3 7-8"."""
    runs, start = [], None
    for i, n in enumerate(numbers):
        if start is None:
            start = n
        if i + 1 == len(numbers) or numbers[i + 1] != n + 1:
            runs.append(f"{start}-{n}" if n != start else f"{n}")
            start = None
    return " ".join(runs) or "none"


# The preferences window's page list and page area (window coordinates), the control page's
# place in the list and its box "Show message after saving screenshot".
PREFS_PAGE_AREA = (239, 72)
CONTROL_PAGE_INDEX = 6
SCREENSHOT_BOX = (16, 24, 20, 19)


def config_files(home):
    found = []
    for folder, _, files in os.walk(home):
        found += [os.path.join(folder, f) for f in files if f == "config.xml"]
    return found


def open_preferences(app):
    """Ctrl+P in the main window; the preferences window once it is up and has the keys."""
    app.focus()
    app.desk.key("ctrl+p")
    wid, _ = app.wait_dialog("the preferences window after Ctrl+P")
    rect = next(r for w, _, r in app.dialogs() if w == wid)
    app.desk.park_pointer()
    return wid, rect


def settled_rect(desk, rect, what, changed_from=None):
    """The pixels of rect once they stay the same for SETTLED_S (and differ from changed_from)."""
    state = {"last": None, "since": 0.0}

    def still():
        now = desk.grab(rect)
        if changed_from is not None and now.data == changed_from.data:
            state["last"] = None
            return None
        if state["last"] is None or now.data != state["last"].data:
            state["last"], state["since"] = now, time.monotonic()
            return None
        return now if time.monotonic() - state["since"] >= SETTLED_S else None
    return wait_for(what, still, REACT_S)


def empty_timeline_invites_files(desk):
    """Started without a file: the empty timeline's invitation (picture and line) stands centred
    in the timeline on one line, not wrapped against the left edge."""
    app = Vantorel(desk, [])
    app.wait_main_window()
    image = app.settled("the empty window settled", REACT_S)
    save_png(image, os.path.join(desk.evidence_dir, "empty.png"))
    top, bottom = int(image.height * 0.66), int(image.height * 0.90)
    ink = [(x, y) for y in range(top, bottom) for x in range(image.width)
           if (lambda c: c[0] == c[1] == c[2] and c[0] > 0x58)(image.rgb(x, y))]
    if not ink:
        raise StepFailed("no invitation drawn over the empty timeline")
    left, right = min(x for x, _ in ink), max(x for x, _ in ink)
    centre, middle = (left + right) / 2, image.width / 2
    lines = count_text_lines(image, ink, bottom)
    print(f"invitation {left}..{right} (centre {centre:.0f}, window middle {middle:.0f}), {lines} rows of ink")
    if abs(centre - middle) > 60 or right - left < 100:
        raise StepFailed(f"the invitation ({left}..{right}) is not centred in the {image.width}-pixel timeline")
    if lines > 2:
        raise StepFailed(f"the invitation is wrapped onto {lines} rows")
    app.check_alive()


def opened_file_joins_the_desktops_recent_files(desk):
    """`vantorel FILE` opens the file; it joins the desktop's list of recently used files
    (~/.local/share/recently-used.xbel, as file managers and file dialogs read it), beside
    the entry another program put there before."""
    path = os.path.join(desk.work, "a ride of 2 cameras.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    listed = os.path.join(desk.home, ".local/share/recently-used.xbel")
    other = '<bookmark href="file:///home/u/letter.odt" added="2025-01-01T00:00:00Z" ' \
            'modified="2025-01-01T00:00:00Z" visited="2025-01-01T00:00:00Z"/>'
    with open(listed, "w", encoding="utf-8") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0">\n  {other}\n</xbel>\n')
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    href = "file://" + urllib.parse.quote(path)

    def listed_with_the_other():
        app.check_alive()
        with open(listed, encoding="utf-8") as f:
            text = f.read()
        return f'href="{href}"' in text and 'href="file:///home/u/letter.odt"' in text
    wait_for(f"{href} in {listed} beside the other program's entry", listed_with_the_other, REACT_S)


def add_media_file_shows_a_tile(desk):
    """Started without a file: File > Add Media File... by its key (Ctrl+O), the name typed: the
    file joins the library as a tile in the library pane and shows in the library's preview;
    once everything is read, the idle program paints nothing (no CPU over 10 s)."""
    path = os.path.join(desk.work, "take1.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    app = Vantorel(desk, [])
    app.wait_main_window()
    app.focus()
    empty = app.settled("the empty window settled", REACT_S)
    save_png(empty, os.path.join(desk.evidence_dir, "library-empty.png"))
    desk.key("ctrl+o")
    app.wait_dialog("the add dialog after Ctrl+O")
    app.choose_in_file_dialog(path)
    app.wait_no_dialog("the add dialog closed by Enter")
    app.open_to_first_picture(path, previewed=True)
    # The library's preview plays the file through a timeline of it, which may read it once per
    # stream; the background reading has ended when no more than that stay open, unchanged.
    bound = media.stream_count(path) + 1
    state = {"last": None, "since": 0.0}

    def reading_settled():
        app.check_alive()
        now = descriptors_on(app.pid, path)
        if now != state["last"]:
            state["last"], state["since"] = now, time.monotonic()
            return False
        return now <= bound and time.monotonic() - state["since"] >= 2.0
    wait_for(f"the background reading of the file to end (at most {bound} descriptors, unchanged for 2 s)",
             reading_settled, PICTURE_S)
    print(f"descriptors on the file once its reading settled: {state['last']} (bound {bound})")
    desk.park_pointer()
    added = app.settled("the window settled with the tile", REACT_S)
    save_png(added, os.path.join(desk.evidence_dir, "library-tile.png"))
    # The library pane: the left third of the window, between the add button and the timeline.
    left, right = 0, int(empty.width * 0.30)
    top, bottom = int(empty.height * 0.12), int(empty.height * 0.45)
    changed = sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2) if empty.rgb(x, y) != added.rgb(x, y))
    dark = sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2) if max(added.rgb(x, y)) < 0x20)
    print(f"library pane: {changed} sampled pixels changed, {dark} near black (the tile's strip)")
    if changed < 500 or dark < 100:
        raise StepFailed(f"no tile in the library pane after the add ({changed} pixels changed, {dark} dark)")
    t0, c0 = time.monotonic(), cpu_seconds(app.pid)
    time.sleep(10)  # the measurement itself
    t1, c1 = time.monotonic(), cpu_seconds(app.pid)
    app.check_alive()
    share = (c1 - c0) / (t1 - t0) * 100
    print(f"idle CPU with the tile: {c1 - c0:.2f} s over {t1 - t0:.1f} s = {share:.2f} % of one core")
    if share >= 1.0:
        raise StepFailed(f"the idle program used {share:.2f} % of a core (bound 1 %)")
    still = app.grab()
    if still.data != added.data:
        raise StepFailed("the idle window changed without any input")


def preferences_keys_and_restart(desk):
    """Ctrl+P opens the preferences window with the keys in its page list (Down and Up change
    the page); Esc closes it and writes config.xml; a box ticked on the control page is still
    ticked after a restart."""
    app = Vantorel(desk, [])
    app.wait_main_window()
    wid, rect = open_preferences(app)
    x, y, w, h = rect
    area = (x + PREFS_PAGE_AREA[0], y + PREFS_PAGE_AREA[1], w - PREFS_PAGE_AREA[0] - 9, 300)
    first = settled_rect(desk, area, "the first page shown")
    desk.key("Down")
    second = settled_rect(desk, area, "another page after Down", changed_from=first)
    desk.key("Up")
    back = settled_rect(desk, area, "the first page again after Up", changed_from=second)
    if back.data != first.data:
        raise StepFailed("Up did not bring the first page back")

    desk.key(*["Down"] * CONTROL_PAGE_INDEX)
    settled_rect(desk, area, "the control page", changed_from=first)
    bx, by, bw, bh = SCREENSHOT_BOX
    box = (area[0] + bx, area[1] + by, bw, bh)
    before = desk.grab(box)
    desk.run(["xdotool", "mousemove", "--window", wid, str(PREFS_PAGE_AREA[0] + bx + 8), str(PREFS_PAGE_AREA[1] + by + 9),
              "click", "1"])
    desk.park_pointer()
    ticked = settled_rect(desk, box, "the box's mark after the click", changed_from=before)

    stamps = {f: os.stat(f).st_mtime_ns for f in config_files(desk.home)}
    desk.activate(wid)
    desk.key("Escape")
    app.wait_no_dialog("the preferences window closed by Escape")
    written = [f for f in config_files(desk.home) if os.stat(f).st_mtime_ns != stamps.get(f)]
    if not written:
        raise StepFailed(f"Escape closed the window but wrote no config.xml under {desk.home}")
    print(f"config.xml written: {written}")

    app.focus()
    desk.key("alt+F4")
    wait_for("the program to end after Alt+F4", lambda: app.proc.poll() is not None, START_S)
    if app.proc.returncode != 0:
        raise StepFailed(f"the program ended with {app.proc.returncode}")

    again = Vantorel(desk, [], log="vantorel-second")
    again.wait_main_window()
    wid, rect = open_preferences(again)
    x, y, w, h = rect
    area = (x + PREFS_PAGE_AREA[0], y + PREFS_PAGE_AREA[1], w - PREFS_PAGE_AREA[0] - 9, 300)
    first = settled_rect(desk, area, "the window shown again")
    desk.key("Home", *["Down"] * CONTROL_PAGE_INDEX)
    settled_rect(desk, area, "the control page after the restart")
    now = desk.grab((area[0] + bx, area[1] + by, bw, bh))
    if now.data != ticked.data:
        save_png(now, os.path.join(desk.evidence_dir, "box-after-restart.png"))
        save_png(ticked, os.path.join(desk.evidence_dir, "box-ticked.png"))
        raise StepFailed("the box changed on the control page is not as it was left after a restart")


def write_two_file_project(path, files, cursor_s):
    """A saved project of the files one after the other: the library and timeline lists, the
    cursor cursor_s into the timeline, as the program writes it (UTF-16 with its mark)."""
    items = "".join(f'\t\t\t\t <clip src="{f}" />\r\n' for f in files)
    text = ('<timelines version="2" >\r\n\t<timeline>\r\n\t\t<group >\r\n\t\t\t<track flags="" >\r\n'
            f'\t\t\t\t <clip src="{files[0]}" start="0" stop="20000000" timeFormat="100ns_units" />\r\n'
            '\t\t\t</track>\r\n\t\t</group>\r\n\t\t<view>\r\n\t\t\t<markers>\r\n'
            '\t\t\t\t<marker time="begin" timeFormat="position" flags="select_interval"/>\r\n'
            '\t\t\t\t<marker time="end" timeFormat="position" />\r\n\t\t\t</markers>\r\n'
            f'\t\t\t<slider time="{cursor_s * 10000000}"/>\r\n'
            f'\t\t\t<media_library >\r\n{items}\t\t\t</media_library>\r\n'
            f'\t\t\t<timeline_files>\r\n{items}\t\t\t</timeline_files>\r\n'
            '\t\t\t<timeline_presentation scale="1.00000000000000" scroll="0" thumbnails="1" audio_waveform="1" mode="cut" />\r\n'
            '\t\t</view>\r\n\t</timeline>\r\n</timelines>\r\n')
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def opens_two_file_project_from_the_command_line(desk):
    """`vantorel PROJECT` with a project of two files: both files join the library and the
    timeline; the cursor stands in the second file, whose picture the player reads; no box."""
    folder = os.path.join(desk.evidence_dir, "project")
    os.makedirs(folder, exist_ok=True)
    files = [os.path.join(folder, name) for name in ("a front file.mp4", "a back file.mp4")]
    for f in files:
        shutil.copyfile(fixture("mp4_h264_2aac.mp4"), f)
    project = os.path.join(folder, PROJECT_NAME)
    write_two_file_project(project, files, 12)
    app = Vantorel(desk, [project])
    app.wait_main_window()
    wait_for("the program reading the second file at the cursor",
             lambda: app.check_alive() or descriptors_on(app.pid, files[1]), PICTURE_S)
    app.settled("the window settled after the open", PICTURE_S, quiet_s=OPENED_S)
    if app.dialogs():
        raise StepFailed(f"a window came up while the project opened: {[n for _, n, _ in app.dialogs()]}")
    # Past the files' analysis, the player still holds the second file: the timeline is both.
    if not descriptors_on(app.pid, files[1]):
        raise StepFailed("the opened timeline does not play the second file at the cursor")


# The map's own background colour (telemetry/MapBrowser.cpp): found nowhere else in the window.
MAP_BACKGROUND = (236, 232, 224)


def nmea_sentence(body):
    check = 0
    for c in body.encode():
        check ^= c
    return f"${body}*{check:02X}\r\n"


def write_ride_log(path):
    """An L over the fixture's 10 s: north from 48 N 11 E for 5 s, then east for 5 s."""
    lines = []
    for i in range(11):
        lat = 48 + 0.0001 * min(i, 5)
        lon = 11 + 0.000225 * max(i - 5, 0)
        t = f"{120000 + i}"
        la, lo = f"{4800 + (lat - 48) * 60:.4f}", f"0{1100 + (lon - 11) * 60:.4f}"
        knots, course = ("21.6", "0.0") if i < 5 else ("32.4", "90.0")
        lines.append(nmea_sentence(f"GPRMC,{t},A,{la},N,{lo},E,{knots},{course},131226,,,A"))
        lines.append(nmea_sentence(f"GPGGA,{t},{la},N,{lo},E,1,08,0.9,500.0,M,46.9,M,,"))
    with open(path, "w", newline="") as f:
        f.write("".join(lines))


def camera_pair_settled(app, what):
    """The main window and the second camera's window once the map stands and neither window
    has moved for SETTLED_S: (main rect, camera window id, camera rect, the map's left edge on
    the screen, the screen's picture)."""
    state = {"last": None, "since": 0.0}

    def still():
        wins = app.windows()
        main = next((r for w, n, r in wins if w == app.window), None)
        camera = next(((w, r) for w, n, r in wins if w != app.window and r[2] >= 185 and r[3] >= 155 and r[2] < 800), None)
        if not main or not camera:
            state["last"] = None
            return None
        now = (main, camera)
        if now != state["last"]:
            state["last"], state["since"] = now, time.monotonic()
            return None
        if time.monotonic() - state["since"] < SETTLED_S:
            return None
        screen = app.desk.grab()
        x0, y0, w, h = main
        left = min((x for y in range(y0, y0 + h, 3) for x in range(x0, x0 + w, 2)
                    if screen.rgb(x, y) == MAP_BACKGROUND), default=None)
        return (main, camera[0], camera[1], left, screen) if left is not None else None
    return wait_for(what, still, PICTURE_S)


def camera_window_keeps_off_the_map(desk):
    """A camera pair whose front file has a GPS log: the second camera's window, shown before
    the log is read, ends at the video's corner beside the map pane, off the map and the gauges
    under it and inside the screen. Dragged by the user over the map it stays there, and the
    next start shows it at that place again."""
    front = os.path.join(desk.work, "ride_CAM1_0005.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), front)
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), os.path.join(desk.work, "ride_CAM2_0005.mp4"))
    write_ride_log(os.path.join(desk.work, "ride_CAM1_0005.txt"))
    app = Vantorel(desk, [front])
    app.wait_main_window()
    main, camera, rect, map_left, screen = camera_pair_settled(app, "the map and the camera window settled")
    save_png(screen, os.path.join(desk.evidence_dir, "camera-pair-map.png"))
    print(f"main window {main}, camera window {rect}, map from x = {map_left}")
    x, y, w, h = rect
    if x + w > map_left:
        raise StepFailed(f"the camera window {rect} reaches over the map, which starts at x = {map_left}")
    if x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
        raise StepFailed(f"the camera window {rect} is not inside the {SCREEN} screen")
    # Widened for the map and the library beside it, the main window stays on the screen too.
    if main[0] < 0 or main[0] + main[2] > SCREEN[0]:
        raise StepFailed(f"the main window {main}, widened for the map, reaches off the {SCREEN} screen")

    # The user drags it over the map by its middle.
    cx, cy = x + w // 2, y + h // 2
    target = (map_left + 60 + w // 2, cy - 40)
    # At a hand's pace: the pointer rests on the window before the press (a press that comes
    # with the pointer's arrival starts no move), and the press hands the move to the window
    # manager, which follows the pointer only once it has taken it.
    desk.run(["xdotool", "mousemove", str(cx), str(cy)])
    time.sleep(0.3)
    desk.run(["xdotool", "mousedown", "1"])
    time.sleep(0.3)
    for step in range(1, 11):
        desk.run(["xdotool", "mousemove", str(cx + (target[0] - cx) * step // 10), str(cy + (target[1] - cy) * step // 10)])
        time.sleep(0.03)
    desk.run(["xdotool", "mouseup", "1"])
    desk.park_pointer()
    main, _, moved, _, screen = camera_pair_settled(app, "the camera window settled after the drag")
    save_png(screen, os.path.join(desk.evidence_dir, "camera-moved.png"))
    if abs(moved[0] - (x + target[0] - cx)) > 8 or abs(moved[1] - (y + target[1] - cy)) > 8:
        raise StepFailed(f"the drag from {rect} by {target[0] - cx}, {target[1] - cy} left the window at {moved}")
    offset = (moved[0] - main[0], moved[1] - main[1])

    app.focus()
    desk.key("alt+F4")
    wait_for("the program to end after Alt+F4", lambda: app.proc.poll() is not None, START_S)
    again = Vantorel(desk, [front], log="vantorel-second")
    again.wait_main_window()
    main, _, back, _, _ = camera_pair_settled(again, "the camera window after the restart")
    if (back[0] - main[0], back[1] - main[1]) != offset or back[2:] != moved[2:]:
        raise StepFailed(f"the camera window left at offset {offset}, size {moved[2:]} came back at "
                         f"{(back[0] - main[0], back[1] - main[1])}, size {back[2:]}")


MARKER_RGB = ((215, 215, 215), (255, 150, 40))  # a marker's line, and a selected one's
CURSOR_RGB = (255, 212, 0)


def vertical_lines(image, colours, least=40):
    """The columns of the image crossed by an unbroken vertical line of one of the colours at
    least that long, with the line's lowest row."""
    lines = []
    for x in range(image.width):
        run, bottom = 0, -1
        for y in range(image.height):
            if image.rgb(x, y) in colours:
                run += 1
                if run >= least:
                    bottom = y
            else:
                run = 0
        if bottom >= 0:
            lines.append((x, bottom))
    return lines


def timeline_markers(app, what, boundaries=(), changed_from=None):
    """The settled window, the columns of the markers on it other than the boundaries (those
    found before any marker was placed), the cursor's column and the lines' lowest row."""
    image = app.settled(what, REACT_S, changed_from=changed_from)
    lines = vertical_lines(image, MARKER_RGB)
    cursor = vertical_lines(image, (CURSOR_RGB,))
    if not cursor:
        raise StepFailed(f"{what}: no timeline cursor found (marker lines at {lines})")
    inner = [x for x, _ in lines if all(abs(x - b) > 1 for b in boundaries)]
    return image, inner, cursor[0][0], cursor[0][1]


def drag_marker_undo_redo(desk):
    """A marker dragged on the timeline with the mouse: the picture shows the marker's new
    place; Ctrl+Z puts the marker back, Ctrl+Y moves it again; after a click further on the
    timeline, a double-click on the marker takes the cursor there and shows its picture again."""
    path = os.path.join(desk.work, "clip.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    begin = app.open_to_first_picture(path)
    desk.park_pointer()
    _, boundaries, _, _ = timeline_markers(app, "the timeline without markers")
    desk.key("n")
    end = app.page_up(2)
    desk.park_pointer()
    _, inner, cursor, bottom = timeline_markers(app, "the timeline with its marker", boundaries)
    # One marker, left of the cursor that Page Up moved on.
    if len(inner) != 1 or cursor <= inner[0]:
        raise StepFailed(f"markers at {inner}, cursor at {cursor}: expected one marker left of the cursor")
    x0 = inner[0]
    per_frame = (cursor - x0) / (end - begin)
    print(f"marker (frame {begin}) at x {x0}, cursor (frame {end}) at x {cursor}, {per_frame:.2f} px a frame")

    wx, wy = app.rect[0], app.rect[1]
    y = wy + bottom - 20
    shift = max(8, int(per_frame * 6))
    before = app.grab()
    desk.run(["xdotool", "mousemove", str(wx + x0), str(y)])
    time.sleep(0.3)
    desk.run(["xdotool", "mousedown", "1"])
    for step in range(1, 6):
        desk.run(["xdotool", "mousemove", str(wx + x0 + shift * step // 5), str(y)])
        time.sleep(0.05)
    desk.run(["xdotool", "mouseup", "1"])
    desk.park_pointer()
    image, inner, _, _ = timeline_markers(app, "the timeline after the drag", boundaries, changed_from=before)
    # It lands on the start of the picture under the pointer: up to a picture short of it.
    moved = [x for x in inner if -per_frame - 2 <= x - (x0 + shift) <= 2]
    if not moved:
        raise StepFailed(f"the marker dragged from x {x0} by {shift} is not there: markers at {inner}")
    x1 = moved[0]
    frame = app.shown_number(image)
    expected = begin + (x1 - x0) / per_frame
    if abs(frame - expected) > 1.5:
        raise StepFailed(f"after the drag the picture shows frame {frame}, the marker stands at frame {expected:.1f}")
    print(f"marker dropped at x {x1}, picture of frame {frame}")

    for keys, at, what in (("ctrl+z", x0, "Ctrl+Z"), ("ctrl+y", x1, "Ctrl+Y")):
        before = app.grab()
        app.focus()
        desk.key(keys)
        _, inner, _, _ = timeline_markers(app, f"the timeline after {what}", boundaries, changed_from=before)
        if not any(abs(x - at) <= 1 for x in inner):
            raise StepFailed(f"after {what} the marker is not at x {at}: markers at {inner}")

    # A click further on takes the cursor and the picture there (Page Up would move the
    # dropped marker, the one the steps move next).
    before = app.grab()
    desk.run(["xdotool", "mousemove", str(wx + x1 + shift * 3), str(y), "click", "1"])
    desk.park_pointer()
    image = app.settled("the picture after a click on the timeline", REACT_S, changed_from=before)
    if app.shown_number(image) == frame:
        raise StepFailed(f"the click on the timeline left the picture on frame {frame}")
    before = image
    desk.run(["xdotool", "mousemove", str(wx + x1), str(y), "click", "--repeat", "2", "--delay", "80", "1"])
    desk.park_pointer()
    image, _, cursor, _ = timeline_markers(app, "the window after the double-click", boundaries, changed_from=before)
    if app.shown_number(image) != frame:
        raise StepFailed(f"the double-click on the marker shows frame {app.shown_number(image)}, not its frame {frame}")
    if abs(cursor - x1) > 1:
        raise StepFailed(f"after the double-click on the marker at x {x1} the cursor stands at x {cursor}")


def main_window_stays(app):
    """Takes the main window's place now; the check it returns fails once the window has moved."""
    def main_rect():
        return next((r for wid, _, r in app.windows() if wid == app.window), None)

    home = main_rect()

    def still_home(when, unread_passes=False):
        now = main_rect()
        # None: the window list was read while a window came or went.
        if now != home and not (unread_passes and now is None):
            raise StepFailed(f"the main window moved from {home} to {now} {when}")
    return still_home


def dialogs_leave_the_main_window_in_place(desk):
    """Edit > Slicing, Preferences (Ctrl+P), Tools > Time Calculator and Help > About open over
    the main window, each named for the window manager; the main window stays where it was, its
    menu bar on the screen, while they open and after they close."""
    path = fixture("mp4_h264_2aac.mp4")
    app = Vantorel(desk, [path])
    app.wait_main_window()
    app.open_to_first_picture(path)
    app.settled("the main window settled", REACT_S)

    still_home = main_window_stays(app)

    for keys, what, named in (
            # The Edit menu from its end up to Slicing: Stop, Pause, Play, Stream Selection, Start
            # Trimming are there with a file.
            (("alt+e", *["Up"] * 6, "Return"), "the split window", lambda n: n == "Split into fragments"),
            (("ctrl+p",), "the preferences window", lambda n: n == "Preferences"),
            (("alt+t", "Down", "Down", "Down", "Return"), "the time calculator", lambda n: n == "Time Calculator"),
            (("alt+h", "Down", "Down", "Down", "Return"), "the about box", lambda n: n == f"About {PRODUCT}")):
        app.focus()
        before = {d[0] for d in app.dialogs()}
        desk.key(keys[0])
        if keys[1:]:
            # The menu's keys once it is up (a new pop-up the window manager does not manage).
            wait_for(f"the menu of {keys[0]}",
                     lambda: any(d[0] not in before and not desk.managed(d[0]) for d in app.dialogs()), REACT_S)
            desk.key(*keys[1:])
        wid, name = app.wait_dialog(what)
        if not named(name):
            raise StepFailed(f"{what} is named {name!r} for the window manager")
        # The window manager places the window; a move of it must not take the main window along.
        settled_rect(desk, (0, 0, *SCREEN), f"the screen settled with {what}")
        still_home(f"when {what} opened")
        desk.activate(wid)
        desk.key("Escape")
        app.wait_no_dialog(f"{what} closed by Escape")
        still_home(f"after {what} closed")
    app.check_alive()


def boxes_and_the_progress_window_leave_the_main_window_in_place(desk):
    """A message box (a file that cannot be opened), then a frame-accurate save with its
    progress window: the main window stays where it was while each shows and after each has
    gone. A window the program shows never moves the one behind it by itself."""
    path = os.path.join(desk.work, "clip.mp4")
    shutil.copyfile(fixture("mp4_h264_2aac.mp4"), path)
    bad = os.path.join(desk.work, BROKEN_NAME)
    with open(bad, "wb") as f:
        f.write(b"\x5a" * 4096)
    app = Vantorel(desk, [path])
    app.wait_main_window()
    begin = app.open_to_first_picture(path)
    app.settled("the main window settled", REACT_S)

    still_home = main_window_stays(app)

    box = box_after_opening(desk, app, bad, "the message about the broken file")
    settled_rect(desk, (0, 0, *SCREEN), "the screen settled with the message")
    still_home("when the message showed")
    desk.activate(box)
    desk.key("Return")
    app.wait_no_dialog("the message closed by Enter")
    settled_rect(desk, (0, 0, *SCREEN), "the screen settled after the message")
    still_home("after the message closed")

    # A cut between two frames that are not key frames: the save re-encodes around it.
    app.focus()
    desk.key("n")
    end = app.page_up(2)
    if end <= begin:
        raise StepFailed(f"Page Up went from frame {begin} to {end}")
    desk.key("m")
    app.focus()
    desk.key("ctrl+s")
    app.wait_dialog("the save dialog after Ctrl+S")
    target = os.path.join(desk.work, SAVED_NAME)
    app.choose_in_file_dialog(target, clear=True)
    seen = set()

    def written():
        still_home(f"during the save (windows: {app.dialogs()})", unread_passes=True)
        seen.update(name for _, name, _ in app.dialogs())
        return os.path.isfile(target) and not descriptors_on(app.pid, target) and not app.dialogs()
    wait_for(f"{target} written", written, SAVE_S)
    settled_rect(desk, (0, 0, *SCREEN), "the screen settled after the save")
    still_home(f"after the save (windows seen: {sorted(seen)})")
    app.check_alive()


CASES = {
    "OpensMp4FromTheCommandLine": lambda d: opens_from_the_command_line(d, "mp4_h264_2aac.mp4", "mkv_h264_aac_lang.mkv"),
    "OpensMkvFromTheCommandLine": lambda d: opens_from_the_command_line(d, "mkv_h264_aac_lang.mkv", "ts_h264_aac.ts"),
    "OpensTsFromTheCommandLine": lambda d: opens_from_the_command_line(d, "ts_h264_aac.ts", "mp4_h264_2aac.mp4"),
    "KeysMarkAndSave": keys_mark_and_save,
    "OpenDialogAndABadFile": open_dialog_and_a_bad_file,
    "IdleCpu": idle_cpu,
    "CloseWithUnsavedMarkers": close_with_unsaved_markers,
    "SecondStartHandsOverABadFile": second_start_hands_over_a_bad_file,
    "SecondStartSwitchShowsTheJoinManager": second_start_switch_shows_the_join_manager,
    "AnotherInstanceOpensItsOwnWindow": another_instance_opens_its_own_window,
    "FullScreenExits": full_screen_exits,
    "OpenFilterListsEveryKind": open_filter_lists_every_kind,
    "MessageBoxFitsItsText": message_box_fits_its_text,
    "InstalledProgramOpensAFile": installed_program_opens_a_file,
    "PreferencesKeysAndRestart": preferences_keys_and_restart,
    "EmptyTimelineInvitesFiles": empty_timeline_invites_files,
    "OpensTwoFileProjectFromTheCommandLine": opens_two_file_project_from_the_command_line,
    "AddMediaFileShowsATile": add_media_file_shows_a_tile,
    "OpenedFileJoinsTheDesktopsRecentFiles": opened_file_joins_the_desktops_recent_files,
    "CameraWindowKeepsOffTheMap": camera_window_keeps_off_the_map,
    "ExitAsksAboutEveryChangedTab": exit_asks_about_every_changed_tab,
    "DragMarkerUndoRedo": drag_marker_undo_redo,
    "MarkAddAndSave": mark_add_and_save,
    "DialogsLeaveTheMainWindowInPlace": dialogs_leave_the_main_window_in_place,
    "BoxesAndTheProgressWindowLeaveTheMainWindowInPlace": boxes_and_the_progress_window_leave_the_main_window_in_place,
}


def run_case(name):
    evidence = os.path.join(os.path.abspath(OUT), name)
    shutil.rmtree(evidence, ignore_errors=True)
    os.makedirs(evidence)
    started = time.monotonic()

    # A bound on the whole case below CTest's, and CTest's own end, still leave through the
    # clean-up: the evidence kept, the desktop's processes ended.
    def out_of_time(signum, _):
        raise StepFailed(f"the case ran past its bound of {CASE_S} s" if signum == signal.SIGALRM else "the case was ended from outside")
    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, out_of_time)
    signal.alarm(CASE_S)
    try:
        with Desktop(evidence) as desk:
            try:
                CASES[name](desk)
            except BaseException as e:
                keep_evidence(desk, evidence, e)
                raise
    except Skip as e:
        print(f"{name}: skipped: {e}")
        return 77
    except StepFailed as e:
        print(f"{name}: FAILED: {e}\n  evidence in {evidence}")
        return 1
    except Exception:
        traceback.print_exc()
        print(f"{name}: FAILED\n  evidence in {evidence}")
        return 1
    finally:
        signal.alarm(0)
    print(f"{name}: passed in {time.monotonic() - started:.1f} s")
    return 0


def keep_evidence(desk, evidence, error):
    """The screen, every thread's stack of every program still running, and the error."""
    signal.alarm(0)
    if desk.display:
        shot = os.path.join(evidence, "screen.png")
        desk.save_screenshot(shot)
        print(f"  screenshot: {shot}")
    for p in list(desk._procs):
        if p.poll() is None and os.path.basename(p.args[0]) == "vantorel":
            stacks = os.path.join(evidence, f"stacks-{p.pid}.txt")
            with open(stacks, "w") as f:
                f.write(thread_stacks(p.pid))
            print(f"  stacks: {stacks}")
    with open(os.path.join(evidence, "error.txt"), "w") as f:
        f.write("".join(traceback.format_exception(error)))
        # Which window had the keyboard: a key sent to another window than meant is told apart
        # from one the program refused.
        if desk.display:
            active = desk.run(["xdotool", "getactivewindow"], check=False).strip()
            name = desk.run(["xdotool", "getactivewindow", "getwindowname"], check=False).strip()
            f.write(f"active window at the failure: {active or 'none'} {name!r}\n")


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    unknown = [a for a in argv[1:] if a not in CASES]
    if unknown or len(argv) < 2:
        print(f"usage: {argv[0]} CASE...  (cases: {', '.join(CASES)})", file=sys.stderr)
        return 2
    results = [run_case(name) for name in argv[1:]]
    return 1 if 1 in results else (77 if all(r == 77 for r in results) else 0)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
