#!/usr/bin/python3
"""The desktop program under a real X server (Xvfb, with trayer as its tray
host), against a bare Qt Widgets program (bench/gui/bare_qt.cpp) measured in
the same run.

  python3 bench/desktop_bench.py BIN_DIR [--starts 10] [--record-seconds 60] [--directory-runs 5]
                                  [--only start,idle,recording,directory]

--only measures just the named figures (all four unless given); "installed"
is measured only when named, with --installed ROOT.

Start: the time from starting a program until its window has been drawn, as
the program itself reports it (AWB_REPORT_SHOWN, src/gui/ShownReport.h);
the two programs take turns. Goal: the median at most 1.5 times the bare
program's.

Idle memory: the resident size (VmRSS) after 5 s of idling with the window
shown, and whether any library of Qt WebEngine is mapped (/proc/PID/maps).
Goal: at most 60 MiB and at most 1.6 times the bare program's, and no Qt
WebEngine before the directory window is first shown.

Recording: the CPU time (/proc/PID/stat) over RECORD_SECONDS of recording a
real-time 128 kbit/s MP3 stream from a local ICY server, with the main
window shown and a long title scrolling at a text speed of 50 ms, beside
airwavebottler-cli recording the same stream. Goal: under 0.3 CPU s per
minute.

Directory window: from the click on the directory button until the welcome
page has loaded in the first opening, the resident size then, the second
opening after closing the window (until it is drawn again), and the end of
the program through the tray menu's Exit with the window open; the end is
also measured for a program whose directory was never opened. Goal: the end
within 2 s.

Installed (--only installed --installed ROOT): the start and the idle
memory of the desktop program of the packages unpacked under ROOT
(dpkg-deb -x of airwavebottler-cli and airwavebottler), with its files from
ROOT/usr/share/airwavebottler, against BIN_DIR's, taking turns. Goal: the
same within the noise.

Needs: xvfb, trayer, xdotool, imagemagick (import, compare), ffmpeg.
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MAIN_TITLE = "^Airwavebottler 0.7.1.9$"
# The main window's controls, by their place in its fixed 412 x 180 layout.
START_BUTTON = (57, 156)
DIRECTORY_BUTTON = (349, 156)
CONSOLE_LINE = (14, 109, 384, 20)
# The directory window's close button, from its top right corner.
DIRECTORY_CLOSE_FROM_RIGHT = (13, 10)
LONG_TITLE = ("The Extraordinarily Long-Named Benchmark Orchestra and Friends - "
              "A Title Long Enough to Scroll Across the Whole Console Line of the Main Window")
TICKS = os.sysconf("SC_CLK_TCK")


def fail(text):
    print("desktop_bench: " + text, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, limit=20.0, step=0.005):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(step)
    fail("timed out waiting for " + what)


def median(values):
    return statistics.median(values) if values else float("nan")


class Session:
    """Xvfb, trayer and a work folder, for the whole run."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        display_file = os.path.join(work, "display")
        # Xvfb picks a free display and writes its number.
        with open(display_file, "w") as out:
            self.spawn(["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                       pass_fds=(out.fileno(),), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        number = wait_for("Xvfb", lambda: open(display_file).read().strip(), 10, 0.05)
        os.environ["DISPLAY"] = ":" + number
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        # The browser resolves 127.0.0.1 alone: nothing of it leaves this machine.
        os.environ["QTWEBENGINE_CHROMIUM_FLAGS"] = "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"
        self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^panel$"],
                       check=True, stdout=subprocess.DEVNULL)

    def spawn(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()


def xdotool(*arguments):
    return subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True, capture_output=True,
                          text=True).stdout


def geometry(window):
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def visible_windows(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True).stdout.split()
    return found


def main_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", MAIN_TITLE], capture_output=True,
                           text=True).stdout.split()
    return found[0] if found else None


def click_in(window, place, button=1):
    x, y, _, _ = geometry(window)
    xdotool("mousemove", x + place[0], y + place[1], "click", button)


def tray_exit():
    """Opens the tray icon's menu and chooses Exit (the second entry while
    the window is shown); returns the moment of the key that chooses it."""
    panel = xdotool("search", "--onlyvisible", "--name", "^panel$").split()[0]
    x, y, width, height = geometry(panel)
    xdotool("mousemove", x + width // 2, y + height // 2, "click", 3)
    time.sleep(0.5)
    xdotool("key", "Down", "Down")
    moment = time.monotonic_ns()
    xdotool("key", "Return")
    return moment


class Program:
    """One run of a program that reports its drawing to a file."""

    def __init__(self, command, work, name):
        self.report = os.path.join(work, name + ".shown")
        if os.path.exists(self.report):
            os.remove(self.report)
        env = dict(os.environ, AWB_REPORT_SHOWN=self.report)
        self.log = open(os.path.join(work, name + ".log"), "ab")
        self.started = time.monotonic_ns()
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def events(self):
        try:
            with open(self.report) as lines:
                return [(line.split()[0], int(line.split()[1])) for line in lines if len(line.split()) == 2]
        except OSError:
            return []

    def wait_event(self, name, after, limit=30.0):
        """The moment of the first `name` reported after `after`."""
        def probe():
            return next((moment for event, moment in self.events() if event == name and moment > after), None)
        return wait_for("the report \"%s\" of %s" % (name, self.process.args[0]), probe, limit)

    def rss_mib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return float("nan")

    def maps_webengine(self):
        with open("/proc/%d/maps" % self.process.pid) as maps:
            return any("libQt6WebEngine" in line for line in maps)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def wait_end(self, since, limit=20.0):
        try:
            self.process.wait(limit)
        except subprocess.TimeoutExpired:
            fail("%s did not end within %d s" % (self.process.args[0], limit))
        return (time.monotonic_ns() - since) / 1e9

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class IcyStation:
    """A real-time 128 kbit/s MP3 stream with ICY metadata on 127.0.0.1: an
    ffmpeg tone sent one second (16000 bytes, icy-metaint 16000) at a time,
    the same long title in every metadata block."""

    def __init__(self, work):
        tone = os.path.join(work, "tone.mp3")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=30",
                        "-ac", "2", "-ar", "44100", "-b:a", "128k", "-id3v2_version", "0", "-write_xing", "0",
                        tone], check=True)
        with open(tone, "rb") as source:
            self.audio = source.read()
        text = ("StreamTitle='%s';" % LONG_TITLE).encode()
        length = (len(text) + 15) // 16
        self.metadata = bytes([length]) + text.ljust(length * 16, b"\0")
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            client, _ = self.server.accept()
            threading.Thread(target=self.stream, args=(client,), daemon=True).start()

    def stream(self, client):
        try:
            client.recv(4096)
            client.sendall(b"ICY 200 OK\r\nicy-name:Benchmark Radio\r\ncontent-type:audio/mpeg\r\n"
                           b"icy-br:128\r\nicy-metaint:16000\r\n\r\n")
            start = time.monotonic()
            offset = 0
            second = 0
            while True:
                block = bytearray()
                while len(block) < 16000:
                    piece = self.audio[offset:offset + 16000 - len(block)]
                    block += piece
                    offset = (offset + len(piece)) % len(self.audio)
                client.sendall(bytes(block) + self.metadata)
                second += 1
                time.sleep(max(0.0, start + second - time.monotonic()))
        except OSError:
            pass
        finally:
            client.close()


def make_home(bin_dir, work, name, settings):
    home = os.path.join(work, name)
    os.mkdir(home)
    shutil.copytree(os.path.join(bin_dir, "System"), os.path.join(home, "System"))
    shutil.copy(os.path.join(bin_dir, "Changelog.txt"), home)
    with open(os.path.join(home, "System", "settings.ini"), "wb") as out:
        out.write(("\r\n".join(settings) + "\r\n").encode())
    return home


def base_settings(work, extra=()):
    return ["[Main Settings]", "Language=English", "Max Recents=5", "Browser Refresh=0", "Split Files=1",
            "ID3Tag=1", *extra, "[File Settings]", "Destination Folder=" + os.path.join(work, "rec"),
            "[ShoutCast]"]


def bench_start(program, bare, work, runs):
    times = {"program": [], "bare": []}
    for _ in range(runs):
        for name, command in (("program", program), ("bare", bare)):
            run = Program(command, work, name)
            shown = run.wait_event("main", 0)
            times[name].append((shown - run.started) / 1e6)
            run.stop()
    return times


def bench_idle(program, bare, work, runs, idle_seconds=5):
    rss = {"program": [], "bare": []}
    webengine = False
    quits = []
    for _ in range(runs):
        for name, command in (("program", program), ("bare", bare)):
            run = Program(command, work, name)
            run.wait_event("main", 0)
            time.sleep(idle_seconds)
            rss[name].append(run.rss_mib())
            if name == "program":
                webengine = webengine or run.maps_webengine()
                quits.append(run.wait_end(tray_exit()))
            run.stop()
    return rss, webengine, quits


def console_crop(window, path):
    x, y, _, _ = geometry(window)
    left, top, width, height = CONSOLE_LINE
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x + left, y + top),
                    "+repage", path], check=True)


def bench_recording(bin_dir, work, seconds):
    station = IcyStation(work)
    address = "127.0.0.1:%d/" % station.port
    home = make_home(bin_dir, work, "record-home",
                     base_settings(work, ["Text Speed=50", "Scroller Wait=1"]))
    with open(os.path.join(home, "System", "settings.ini"), "ab") as out:
        out.write(("Address List=%s|\r\n" % address).encode())
    os.makedirs(os.path.join(work, "rec"), exist_ok=True)
    os.makedirs(os.path.join(work, "rec-cli"), exist_ok=True)
    run = Program([os.path.join(bin_dir, "airwavebottler"), "--home", home], work, "record")
    run.wait_event("main", 0)
    window = wait_for("the main window", main_window, 10, 0.1)
    time.sleep(1.5)  # the fade-in
    click_in(window, START_BUTTON)
    xdotool("mousemove", 0, 0)
    cli = Program([os.path.join(bin_dir, "airwavebottler-cli"), "record", address, "--split", "--dest",
                   os.path.join(work, "rec-cli")], work, "record-cli")

    def recorded():
        return sum(os.path.getsize(os.path.join(root, name)) for root, _, names in os.walk(os.path.join(work, "rec"))
                   for name in names)
    wait_for("the desktop program's recording", lambda: recorded() > 16000, 20, 0.2)
    time.sleep(5)  # the connection and the first title are not the steady state
    crops = [os.path.join(work, "console-%d.png" % n) for n in (1, 2)]
    console_crop(window, crops[0])
    cpu0, cli0, t0 = run.cpu_seconds(), cli.cpu_seconds(), time.monotonic()
    bytes0 = recorded()
    time.sleep(seconds)
    cpu1, cli1, t1 = run.cpu_seconds(), cli.cpu_seconds(), time.monotonic()
    bytes1 = recorded()
    console_crop(window, crops[1])
    moved = subprocess.run(["compare", "-metric", "AE", crops[0], crops[1], "null:"], capture_output=True,
                           text=True).stderr.strip()
    minutes = (t1 - t0) / 60
    cli.process.send_signal(signal.SIGINT)
    cli.wait_end(time.monotonic_ns())
    cli.stop()
    run.stop()
    return {"program": (cpu1 - cpu0) / minutes, "cli": (cli1 - cli0) / minutes, "seconds": t1 - t0,
            "rate": (bytes1 - bytes0) / (t1 - t0), "scrolled": moved not in ("0", "")}


def bench_directory(bin_dir, work, runs):
    home = make_home(bin_dir, work, "directory-home", base_settings(work))
    first, first_drawn, second, quits, rss_before, rss_after = [], [], [], [], [], []
    mapped_before = mapped_after = False
    for _ in range(runs):
        run = Program([os.path.join(bin_dir, "airwavebottler"), "--home", home], work, "directory")
        run.wait_event("main", 0)
        window = wait_for("the main window", main_window, 10, 0.1)
        time.sleep(2)
        rss_before.append(run.rss_mib())
        mapped_before = mapped_before or run.maps_webengine()
        clicked = time.monotonic_ns()
        click_in(window, DIRECTORY_BUTTON)
        page = run.wait_event("page", clicked, 60)
        drawn = run.wait_event("directory", clicked, 60)
        first.append((page - clicked) / 1e6)
        first_drawn.append((drawn - clicked) / 1e6)
        time.sleep(2)
        rss_after.append(run.rss_mib())
        mapped_after = run.maps_webengine()
        # The directory window is the program's widest.
        directory = max(visible_windows(run.process.pid), key=lambda w: geometry(w)[2])
        x, y, width, _ = geometry(directory)
        xdotool("mousemove", x + width - DIRECTORY_CLOSE_FROM_RIGHT[0], y + DIRECTORY_CLOSE_FROM_RIGHT[1],
                "click", 1)
        time.sleep(1.5)
        if not run.maps_webengine():
            fail("closing the directory window unloaded Qt WebEngine")
        clicked = time.monotonic_ns()
        click_in(window, DIRECTORY_BUTTON)
        second.append((run.wait_event("directory", clicked, 30) - clicked) / 1e6)
        time.sleep(1)
        quits.append(run.wait_end(tray_exit()))
        run.stop()
    return {"first": first, "first_drawn": first_drawn, "second": second, "quit": quits,
            "rss_before": rss_before, "rss_after": rss_after, "mapped_before": mapped_before,
            "mapped_after": mapped_after}


def verdict(ok):
    return "met" if ok else "NOT MET"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--record-seconds", type=int, default=60)
    parser.add_argument("--directory-runs", type=int, default=5)
    parser.add_argument("--only", default="start,idle,recording,directory",
                        help="comma-separated figures to measure: start, idle, recording, directory, installed")
    parser.add_argument("--installed", help="the root of the unpacked packages, for the installed figure")
    options = parser.parse_args()
    parts = set(options.only.split(","))
    unknown = parts - {"start", "idle", "recording", "directory", "installed"}
    if unknown:
        parser.error("unknown figure(s) for --only: " + ", ".join(sorted(unknown)))
    if ("installed" in parts) != bool(options.installed):
        parser.error("--only installed and --installed ROOT go together")
    bin_dir = os.path.abspath(options.bin_dir)
    for tool in ("Xvfb", "trayer", "xdotool", "import", "compare", "ffmpeg"):
        if shutil.which(tool) is None:
            fail(tool + " is missing")
    for name in ("airwavebottler", "airwavebottler-cli", "bare_qt"):
        if not os.access(os.path.join(bin_dir, name), os.X_OK):
            fail(os.path.join(bin_dir, name) + " is not built")

    work = tempfile.mkdtemp(prefix="awb-desktop-bench.")
    session = Session(work)
    try:
        home = make_home(bin_dir, work, "home", base_settings(work))
        program = [os.path.join(bin_dir, "airwavebottler"), "--home", home]
        bare = [os.path.join(bin_dir, "bare_qt")]

        if "start" in parts:
            starts = bench_start(program, bare, work, options.starts)
            ratio = median(starts["program"]) / median(starts["bare"])
            print("start until the window is drawn (median of %d, taking turns)" % options.starts)
            print("  bare Qt program      %7.1f ms   (min %.1f, max %.1f)" % (
                median(starts["bare"]), min(starts["bare"]), max(starts["bare"])))
            print("  airwavebottler       %7.1f ms   (min %.1f, max %.1f)" % (
                median(starts["program"]), min(starts["program"]), max(starts["program"])))
            print("  ratio                %7.2f      goal: at most 1.5   %s" % (ratio, verdict(ratio <= 1.5)))

        if "idle" in parts:
            rss, webengine, idle_quits = bench_idle(program, bare, work, options.idle_runs)
            program_rss, bare_rss = median(rss["program"]), median(rss["bare"])
            print("idle RSS after 5 s (median of %d)" % options.idle_runs)
            print("  bare Qt program      %7.1f MiB" % bare_rss)
            print("  airwavebottler       %7.1f MiB  goal: at most 60   %s" % (program_rss, verdict(program_rss <= 60)))
            print("  ratio                %7.2f      goal: at most 1.6   %s" % (
                program_rss / bare_rss, verdict(program_rss / bare_rss <= 1.6)))
            print("  Qt WebEngine mapped  %s          goal: no            %s" % (
                "yes" if webengine else "no ", verdict(not webengine)))

        if "recording" in parts:
            recording = bench_recording(bin_dir, work, options.record_seconds)
            print("recording 128 kbit/s for %.0f s (%.0f bytes/s reached the disk), long title at text speed 50 ms%s" % (
                recording["seconds"], recording["rate"], "" if recording["scrolled"] else " (IT DID NOT SCROLL)"))
            print("  airwavebottler       %7.3f CPU s per minute  goal: under 0.3   %s" % (
                recording["program"], verdict(recording["program"] < 0.3 and recording["scrolled"])))
            print("  airwavebottler-cli   %7.3f CPU s per minute  (the same stream, at the same time)" % recording["cli"])

        if "directory" in parts:
            directory = bench_directory(bin_dir, work, options.directory_runs)
            print("directory window (%d runs: median, max)" % options.directory_runs)
            print("  first opening until the welcome page has loaded  %7.0f ms, %7.0f ms" % (
                median(directory["first"]), max(directory["first"])))
            print("  first opening until the window is drawn          %7.0f ms, %7.0f ms" % (
                median(directory["first_drawn"]), max(directory["first_drawn"])))
            print("  second opening until the window is drawn         %7.0f ms, %7.0f ms" % (
                median(directory["second"]), max(directory["second"])))
            print("  RSS before the first opening / after it          %7.1f MiB, %7.1f MiB" % (
                median(directory["rss_before"]), median(directory["rss_after"])))
            print("  Qt WebEngine mapped before / after               %s, %s" % (
                "yes" if directory["mapped_before"] else "no", "yes" if directory["mapped_after"] else "no"))
            quit_max = max(directory["quit"])
            print("  Exit with the window open until the program ends %7.2f s, %7.2f s   goal: within 2 s   %s" % (
                median(directory["quit"]), quit_max, verdict(quit_max <= 2)))
            if "idle" in parts:  # the idle runs end their programs the same way
                print("  Exit, directory never opened (reference)         %7.2f s, %7.2f s" % (
                    median(idle_quits), max(idle_quits)))
        if "installed" in parts:
            root = os.path.abspath(options.installed)
            installed_home = make_home(os.path.join(root, "usr/share/airwavebottler"), work, "installed-home",
                                       base_settings(work))
            installed = [os.path.join(root, "usr/bin/airwavebottler"), "--home", installed_home]
            # The installed program takes the "program" turns, the built one the reference's.
            starts = bench_start(installed, program, work, options.starts)
            rss, _, _ = bench_idle(installed, program, work, options.idle_runs)
            print("installed under %s against %s (start: median of %d, idle RSS: median of %d)" % (
                root, bin_dir, options.starts, options.idle_runs))
            print("  start, built         %7.1f ms   (min %.1f, max %.1f)" % (
                median(starts["bare"]), min(starts["bare"]), max(starts["bare"])))
            print("  start, installed     %7.1f ms   (min %.1f, max %.1f)   ratio %.2f" % (
                median(starts["program"]), min(starts["program"]), max(starts["program"]),
                median(starts["program"]) / median(starts["bare"])))
            print("  idle RSS, built      %7.1f MiB" % median(rss["bare"]))
            print("  idle RSS, installed  %7.1f MiB   ratio %.2f" % (
                median(rss["program"]), median(rss["program"]) / median(rss["bare"])))
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
