#!/usr/bin/env python3
"""Audacity 3.2 (Debian 12's), driven through its scripting module the way a
user's script drives it. Audacity scans new plug-ins at its first start in a
child process, and the scan replaces the script pipes, so the plug-in is
registered in a first start and scripted in later ones.

   audacity_session.py register <work>
       Starts Audacity with a prepared configuration (no splash, the scripting
       module enabled) until its plug-in registry lists the LV2 (LV2_PATH
       holds only the bundle under test) and the scan is over.
   audacity_session.py script <work> <commands file>
       Starts it again and sends each line of the commands file through the
       script pipe ("{effect}" stands for the plug-in's command), waiting for
       each answer; the answers go beside the commands file (.answers).
   audacity_session.py controls <bundle>
       The controls Audacity made of the plug-in against the bundle's.

HOME, XDG_RUNTIME_DIR and DISPLAY come from the caller. Every wait is for a
condition, with a generous bound; a failure says which step and what Audacity
printed."""
import base64
import json
import math
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import sys
import time

import lv2_bundle

URI = "urn:quorvane:lv2:sternhall-phaser"
NAME = "Sternhall Phaser"
MODULE = pathlib.Path("/usr/lib/audacity/modules/mod-script-pipe.so")
START_LIMIT = 120
ANSWER_LIMIT = 180


def fail(message, log=None):
    print(f"check-audacity: {message}", file=sys.stderr)
    if log is not None and log.exists():
        for line in log.read_text(errors="replace").splitlines()[-30:]:
            print(f"  audacity: {line}", file=sys.stderr)
    sys.exit(1)


def wait_until(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def config_dir():
    return pathlib.Path(os.environ["HOME"]) / ".config" / "audacity"


def write_config(work):
    """What a user's Audacity holds after its first run and the module enabled
    in Preferences: no splash or update check, scripting on, temporary files in
    the work folder, 32-bit float WAV export."""
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(MODULE.stat().st_mtime))
    temp = work / "audacity-temp"
    temp.mkdir(exist_ok=True)
    config_dir().mkdir(parents=True, exist_ok=True)
    (config_dir() / "audacity.cfg").write_text(
        "PrefsVersion=1.1.1r1\n"
        "[Version]\nMajor=3\nMinor=2\nMicro=4\n"
        "[GUI]\nShowSplashScreen=0\n"
        "[Update]\nDefaultUpdatesChecking=0\nUpdateNoticeShown=1\n"
        f"[Directories]\nTempDir={temp}\n"
        "[Module]\nmod-script-pipe=1\n"
        f"[ModulePath]\nmod-script-pipe={MODULE}\n"
        f"[ModuleDateTime]\nmod-script-pipe={stamp}\n"
        # libsndfile's WAV (0x10000) with 32-bit float samples (0x6).
        "[FileFormats]\nExportFormat_SF1=65542\n"
        "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=65542\n"
    )


def pipe(direction):
    return pathlib.Path(f"/tmp/audacity_script_pipe.{direction}.{os.getuid()}")


class Audacity:
    """One start of Audacity. Its scripting module makes its two pipes under
    /tmp, named by the user only: another Audacity of the same user would
    share them, so none may run beside it. They go when it is stopped."""

    def __init__(self, work, step):
        for direction in ("to", "from"):
            if pipe(direction).exists():
                fail(f"{pipe(direction)} exists: another Audacity runs for this user (or one was killed); close it first")
        self.log = work / f"audacity-{step}.log"
        self.step = step
        # Not in the work folder: Audacity 3.2 crashes in lilv at start when
        # its working folder holds an "lv2" folder of bundles (any bundle).
        cwd = work / "audacity-cwd"
        cwd.mkdir(exist_ok=True)
        self.process = subprocess.Popen(["audacity"], stdout=self.log.open("w"), stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, cwd=cwd, start_new_session=True)

    def running(self):
        return self.process.poll() is None

    def scanning(self):
        """Whether its plug-in scanner ("audacity --host PORT", a child
        process that loads the modules again) is still at work."""
        children = pathlib.Path(f"/proc/{self.process.pid}/task/{self.process.pid}/children")
        try:
            pids = children.read_text().split()
        except OSError:
            return False
        return any(pathlib.Path(f"/proc/{pid}/cmdline").exists()
                   and pathlib.Path(f"/proc/{pid}/cmdline").read_bytes() != b"" for pid in pids)

    def ready(self):
        """Started up: its scanner done and its scripting module's pipes made."""
        return not self.scanning() and pipe("to").exists() and pipe("from").exists()

    def stop(self):
        if not self.running():
            return
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        for direction in ("to", "from"):
            pipe(direction).unlink(missing_ok=True)


def registered():
    registry = config_dir() / "pluginregistry.cfg"
    return registry.exists() and URI in registry.read_text(errors="replace")


def register(work):
    write_config(work)
    audacity = Audacity(work, "register")
    try:
        # The registry is complete once the scan is over and the main
        # process has loaded its modules; stopped earlier, the next start
        # would scan again, and the scan replaces the script pipes.
        if not wait_until(lambda: (registered() and audacity.ready()) or not audacity.running(), START_LIMIT) \
                or not registered():
            fail(f"register: Audacity did not list {URI} in its plug-in registry"
                 + ("" if audacity.running() else f" (it exited with {audacity.process.returncode})"), audacity.log)
        if not audacity.running():
            fail(f"register: Audacity exited with {audacity.process.returncode}", audacity.log)
    finally:
        audacity.stop()
    print("audacity: the LV2 is in its plug-in registry")


class ScriptPipe:
    """Audacity's two named pipes: one command per line; each answer ends with
    "BatchCommand finished: ..." and an empty line."""

    def __init__(self, audacity):
        self.audacity = audacity
        # The module's thread opens its ends in turn: "to" for reading, then
        # "from" for writing. Opening without blocking fails until it has.
        self.to = None
        if not wait_until(lambda: self.open_to() or not audacity.running(), START_LIMIT) or self.to is None:
            fail("script: Audacity never read its script pipe", audacity.log)
        self.fro = os.open(pipe("from"), os.O_RDONLY | os.O_NONBLOCK)
        self.pending = b""

    def open_to(self):
        try:
            descriptor = os.open(pipe("to"), os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return False
        os.set_blocking(descriptor, True)
        self.to = os.fdopen(descriptor, "w")
        return True

    def send(self, command):
        self.write(command)
        answer = self.read_answer(ANSWER_LIMIT)
        if answer is None:
            fail(f"no answer to \"{command}\" within {ANSWER_LIMIT} s", self.audacity.log)
        return answer

    def write(self, command):
        self.to.write(command + "\n")
        self.to.flush()

    def read_answer(self, limit):
        """The next whole answer, or None when none came within limit seconds."""
        deadline = time.monotonic() + limit
        while True:
            end = self.pending.find(b"\n\n", self.pending.find(b"BatchCommand finished:"))
            if b"BatchCommand finished:" in self.pending and end >= 0:
                answer, self.pending = self.pending[:end], self.pending[end + 2:]
                return answer.decode(errors="replace")
            if not self.audacity.running():
                fail("Audacity exited while a command ran", self.audacity.log)
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            ready, _, _ = select.select([self.fro], [], [], min(remaining, 1.0))
            chunk = os.read(self.fro, 65536) if ready else b""
            if not chunk:
                # No writer yet (or between answers): a closed FIFO reads as empty at once.
                time.sleep(0.05)
            self.pending += chunk

    def wait_until_answering(self):
        """Audacity opens its pipes early in its start; a command that comes
        before it has finished starting gets an empty answer and is dropped.
        Numbered messages are sent until one is echoed; answers to earlier
        ones (a slow start) are read past, so the next answer is the next
        command's."""
        deadline = time.monotonic() + START_LIMIT
        attempt = 0
        while time.monotonic() < deadline:
            attempt += 1
            marker = f"started {attempt}"
            self.write(f'Message: Text="{marker}"')
            probe_deadline = time.monotonic() + 5
            while time.monotonic() < probe_deadline:
                answer = self.read_answer(probe_deadline - time.monotonic())
                if answer is not None and marker in answer:
                    return
            self.pending = self.pending.lstrip(b"\n")
        fail(f"script: Audacity answered no command within {START_LIMIT} s", self.audacity.log)


def find_effect(channel, work):
    """The plug-in's scripting command, as Audacity's command list gives it;
    the entry itself (its parameters, with their ranges) goes to effect.json."""
    answer = channel.send("GetInfo: Type=Commands Format=JSON")
    listing = answer[:answer.rfind("BatchCommand finished:")]
    try:
        commands = json.loads(listing)
    except json.JSONDecodeError as error:
        fail(f"GetInfo: Type=Commands gave no JSON ({error}): {listing[:200]}")
    ours = [c for c in commands if c.get("name") == NAME]
    if len(ours) != 1:
        fail(f"GetInfo: Type=Commands lists {len(ours)} commands named \"{NAME}\"")
    (work / "effect.json").write_text(json.dumps(ours[0], indent=1))
    return ours[0]["id"]


def script(work, commands):
    # The first start was stopped, not quit: without its unsaved project in the
    # temporary folder, Audacity offers no crash recovery.
    shutil.rmtree(work / "audacity-temp", ignore_errors=True)
    (work / "audacity-temp").mkdir()
    audacity = Audacity(work, "script")
    answers = []
    try:
        if not wait_until(lambda: audacity.ready() or not audacity.running(), START_LIMIT) or not audacity.running():
            fail("script: Audacity opened no script pipes (is mod-script-pipe enabled?)", audacity.log)
        channel = ScriptPipe(audacity)
        channel.wait_until_answering()
        effect = find_effect(channel, work)
        for command in commands.read_text().splitlines():
            if not command.strip():
                continue
            command = command.replace("{effect}", effect)
            answer = channel.send(command)
            answers.append(f"> {command}\n{answer}\n")
            if "BatchCommand finished: OK" not in answer:
                commands.with_suffix(".answers").write_text("".join(answers))
                fail(f"\"{command}\" failed: {answer.strip()}", audacity.log)
    finally:
        commands.with_suffix(".answers").write_text("".join(answers))
        audacity.stop()


def audacity_key(name):
    """The key Audacity gives an LV2 control: its name, spaces made "_"."""
    return name.replace(" ", "_")


def check_controls(bundle):
    """The controls Audacity made of the LV2's ports (its factory defaults in
    pluginsettings.cfg, written when the plug-in is first used) against the
    bundle's nine: each by name, with its default (Audacity prints eight
    significant digits)."""
    settings = (config_dir() / "pluginsettings.cfg").read_text(errors="replace")
    section = base64.b64encode(b"Effect_LV2_Quorvane_" + NAME.encode()).decode().rstrip("=")
    found = re.search(r"^\[pluginsettings/base64\\:" + re.escape(section) + r"[^\]]*/private/FactoryDefaults\]\nParameters=(.*)$",
                      settings, re.M)
    if found is None:
        fail("controls: Audacity wrote no factory defaults for the plug-in")
    shown = dict(re.findall(r'(\S+)="([^"]*)"', found.group(1)))
    problems = []
    ports = lv2_bundle.parameter_ports(bundle)
    for symbol, (name, default) in ports.items():
        key = audacity_key(name)
        if key not in shown:
            problems.append(f"no control {key} (port {symbol})")
        elif not math.isclose(float(shown[key]), default, rel_tol=1e-7):
            problems.append(f"{key} defaults to {shown[key]}, the bundle to {default}")
    extra = set(shown) - {audacity_key(name) for name, _ in ports.values()} - {"Enabled", "Free_Wheeling"}
    if extra:
        problems.append(f"controls the bundle does not declare: {sorted(extra)}")
    for problem in problems:
        print(f"check-audacity: {problem}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"audacity: its {len(ports)} controls are the bundle's, by name, at the bundle's defaults: "
          + " ".join(f"{audacity_key(name)}={shown[audacity_key(name)]}" for name, _ in ports.values()))


def main():
    step = sys.argv[1]
    if step == "register":
        register(pathlib.Path(sys.argv[2]))
    elif step == "script":
        script(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    elif step == "controls":
        check_controls(pathlib.Path(sys.argv[2]))
    else:
        sys.exit(f"audacity_session.py: no step {step}")


if __name__ == "__main__":
    main()
