"""Configure serial radio modems from Python, with the engine of vextan-cli.

A modem on a serial port::

    import vextan
    with vextan.Modem("/dev/ttyUSB0") as modem:
        settings = modem.read()
        settings["ATID"] = 0x1A2B
        modem.write(settings)

Settings as code, only the difference written::

    settings = vextan.Settings.load("line.json")
    print(modem.plan(settings))      # what would change; nothing is written
    changed = modem.apply(settings)  # the fields written, saved and read back

Each call of a Modem runs one command of the command line's core on the port (it
opens the port, locks it, talks to the modem and closes it again), so a result
equals what ``vextan-cli`` prints for the same modem, and a failure raises the
subclass of :class:`Error` for the exit code ``vextan-cli`` would end with. The
interpreter's lock is released while a call waits on the modem; Ctrl+C ends the
wait of a call on the main thread at once, sends a modem left in command mode out
of it, and frees the port.

:class:`Emulator` and :class:`Air` run emulated modems on pseudo-terminals, for
tests and scripts without hardware.
"""

from __future__ import annotations

# Little is imported here, so that `import vextan` stays quick: json, signal,
# subprocess, tempfile and shutil come in where they are used. The
# annotations are for readers; the type checker reads the stubs (__init__.pyi).
import os
import threading
from collections import namedtuple
from collections.abc import MutableMapping

from . import _engine

__version__: str = _engine.version

__all__ = [
    "Air",
    "BadSettings",
    "Change",
    "Emulator",
    "Error",
    "Identity",
    "Interrupted",
    "LineSettings",
    "MalformedReply",
    "Modem",
    "ModemError",
    "NoReply",
    "PortBusy",
    "PortError",
    "PortInfo",
    "Plan",
    "ReadBackDiffers",
    "Refused",
    "Settings",
    "UsageError",
    "Verification",
    "ports",
]


class Error(Exception):
    """A command failed. ``message`` is what vextan-cli prints for it,
    ``command`` the AT command the modem failed (as sent, the AES key masked)
    or, when no AT command is to blame, the vextan-cli command ("read", "write",
    ...), and ``exit_code`` the exit code vextan-cli ends with."""

    exit_code: int = 1

    def __init__(self, message: str, command: Optional[str] = None) -> None:
        super().__init__(message)
        self.message = message
        self.command = command


class ModemError(Error):
    """The modem failed the command (vextan-cli exits 1)."""

    exit_code = 1


class NoReply(ModemError):
    """The modem did not answer a command in time."""


class Refused(ModemError):
    """The modem answered "ERROR" to a command."""


class MalformedReply(ModemError):
    """The modem answered something of another form than the command expects, or
    settings that no settings file can hold."""


class ReadBackDiffers(ModemError):
    """An apply wrote a field and the modem read back another value: its message
    names the field and both values; ``command`` is the register read back."""


class UsageError(Error):
    """A value given to the call was refused before the port opened (vextan-cli
    exits 2): a line setting, an AT command, ..."""

    exit_code = 2


class BadSettings(UsageError, ValueError):
    """Settings that the core's checks refuse: a value of a field, a settings
    file, or settings of another family than the modem's."""


class PortError(Error):
    """The port could not be opened or used, or was lost (vextan-cli exits 3)."""

    exit_code = 3


class PortBusy(PortError):
    """Another program holds the port."""


class Interrupted(Error):
    """A signal ended the command and the interpreter's handler raised nothing."""

    exit_code = 130


class PortInfo(namedtuple("PortInfo", "device stable_name description serial_number slot")):
    """A serial device present on the machine, as ``vextan-cli ports`` lists it:
    the device, its /dev/serial/by-id name (else the device again), the adapter's
    description and serial number, and its /dev/serial/by-path slot (else "")."""

    __slots__ = ()


class Identity(namedtuple("Identity", "family series model")):
    """What identification tells of a modem: the family's code (24, 868, 920), the
    series (0 for a family without series) and the model's name."""

    __slots__ = ()


class Verification(namedtuple("Verification", "holds differences messages")):
    """The outcome of :meth:`Modem.verify`: ``holds`` when the modem holds every
    field checked; ``differences`` the lines vextan-cli prints on standard output
    for the fields that differ ("Network ID: panel 0x1A2B, modem 0x7FFF");
    ``messages`` what it prints on standard error (the summary, and any field it
    could not check). True when the modem holds the settings."""

    __slots__ = ()

    def __bool__(self) -> bool:
        return bool(self.holds)


class Change(namedtuple("Change", "key caption present new")):
    """One field that :meth:`Modem.plan` would write or :meth:`Modem.apply` wrote:
    its register ("ATID"), the panel's caption ("Network ID"), and the modem's value
    before and the settings' value, as the panel shows them ("0x7FFF", "0x1A2B").
    Both values are None for the AES key, which no modem tells."""

    __slots__ = ()

    def __str__(self) -> str:
        if self.present is None:
            return f"{self.caption} ({self.key}): {_KEY_WILL_BE_SET}"
        return f"{self.caption} ({self.key}): {self.present} -> {self.new}"


_KEY_WILL_BE_SET = "will be set (cannot be compared)"


class Plan(namedtuple("Plan", "changes warnings")):
    """The outcome of :meth:`Modem.plan`: ``changes`` the fields an apply would
    write (:class:`Change` each, in the family's write order, the key last), and
    ``warnings`` what the operator should know that does not stop an apply (another
    firmware or series, a key held in the clear). True when something would
    change; printed, it reads as ``vextan-cli plan`` prints it."""

    __slots__ = ()

    @property
    def pending(self) -> bool:
        """Applying the settings would change something."""
        return bool(self.changes)

    def __bool__(self) -> bool:
        return self.pending

    def __str__(self) -> str:
        n = len(self.changes)
        lines = ["no changes" if n == 0 else f"{n} change" + ("" if n == 1 else "s")]
        lines += [f"  {change}" for change in self.changes]
        lines += [f"  warning: {warning}" for warning in self.warnings]
        return "\n".join(lines)


class LineSettings(namedtuple("LineSettings", "baud parity")):
    """A modem's interface line as discovery finds it: the baud rate and the
    parity ("none", "even", "odd", ...)."""

    __slots__ = ()


def ports() -> list[PortInfo]:
    """The serial devices present, in the order of ``vextan-cli ports``."""
    return [PortInfo(*row) for row in _engine.ports()]


_META_KEYS = ("format", "family", "series", "model")


class Settings(MutableMapping):  # type: ignore[type-arg]
    """A modem's settings: a settings file of vextan-cli, typed.

    Hex fields read and take ints (``s["ATID"] = 0x1A2B``); lists exchanged by
    item number read as that number and take the number or the item's text
    (``s["ATPL"] = "HIGH (158mW:22dBm)"``, see :meth:`choices`); lists exchanged by text read as the text and take the
    text or the item number; values read from the modem (``ATVR``, ``ATHV``, ...)
    are strings. Every change is checked by the core as a file is: a value it
    refuses raises :class:`BadSettings` with its message and changes nothing.
    Deleting a field makes the settings a template that writes only the fields
    it holds."""

    def __init__(self, text: Union[str, dict[str, Any]]) -> None:
        import json

        data = json.loads(text) if isinstance(text, str) else dict(text)
        _check(data)
        self._data: dict[str, Any] = data
        self.source = "the settings"
        """What messages call the settings by: the file they were loaded from."""

    @classmethod
    def load(cls, path: Union[str, os.PathLike[str]]) -> Settings:
        """Reads a settings file as ``vextan-cli write`` does; a file the core
        refuses raises :class:`BadSettings` naming the file."""
        try:
            with open(path, encoding="utf-8") as file:
                text = file.read()
        except (OSError, UnicodeDecodeError) as e:
            raise BadSettings(f"cannot read {os.fspath(path)}: {e}") from None
        try:
            settings = cls(text)
        except BadSettings as e:
            raise BadSettings(f"{os.fspath(path)}: {e.message}") from None
        settings.source = os.fspath(path)
        return settings

    def save(self, path: Union[str, os.PathLike[str]]) -> Settings:
        """Writes the settings file, the same bytes as ``vextan-cli read --json``
        prints; returns the settings."""
        with open(path, "w", encoding="utf-8") as file:
            file.write(self.to_json())
        return self

    def to_json(self) -> str:
        """The settings file's text."""
        import json

        return str(_engine.settings_text(json.dumps(self._data, ensure_ascii=False)))

    def as_dict(self) -> dict[str, Any]:
        """The settings file's object, values as the file holds them."""
        return dict(self._data)

    def copy(self) -> Settings:
        """An independent copy."""
        copy = Settings(self.as_dict())
        copy.source = self.source
        return copy

    def template(self, *keys: str) -> Settings:
        """Settings that hold only the fields named (a template, as vextan-cli
        takes it): written, only they are sent; verified, only they are compared."""
        for key in keys:
            self._row(key)
        template = Settings({k: v for k, v in self._data.items() if k in _META_KEYS or k in keys})
        template.source = self.source
        return template

    @property
    def family(self) -> int:
        """The family's code: 24, 868 or 920."""
        return int(self._data["family"])

    @property
    def series(self) -> int:
        """The series (0 when the family has none)."""
        return int(self._data.get("series", 0))

    @property
    def model(self) -> str:
        """The model name the modem identified as."""
        return str(self._data.get("model", ""))

    def fields(self) -> list[str]:
        """Every field of the family's panel, in panel order."""
        return [row[0] for row in self._rows()]

    def choices(self, key: str) -> list[str]:
        """The items of the list field ``key``, in list order."""
        row = self._row(key)
        if not row[4]:
            raise KeyError(key)
        return list(row[4])

    def text(self, key: str) -> str:
        """The field as the window shows it: a list's item text, a hex field's
        digits behind "0x"."""
        row = self._row(key)
        value = self._data[key]
        if row[2] == "list_index":
            return row[4][value] if isinstance(value, int) and 0 <= value < len(row[4]) else ""
        return str(value)

    def _rows(self) -> list[tuple[str, str, str, int, list[str]]]:
        return list(_engine.settings_fields(self.family, self.series))

    def _row(self, key: str) -> tuple[str, str, str, int, list[str]]:
        for row in self._rows():
            if row[0] == key:
                return row
        raise KeyError(key)

    def __getitem__(self, key: str) -> Any:
        if key in _META_KEYS:
            return self._data[key]
        kind = self._row(key)[2]
        value = self._data[key]
        if kind == "hex" and isinstance(value, str):
            return int(value, 16)
        return value

    def __setitem__(self, key: str, value: Any) -> None:
        data = dict(self._data)
        data[key] = _stored(self._row_or_none(key), value)
        _check(data)
        self._data = data

    def _row_or_none(self, key: str) -> Optional[tuple[str, str, str, int, list[str]]]:
        try:
            return self._row(key)
        except KeyError:
            return None

    def __delitem__(self, key: str) -> None:
        if key in _META_KEYS:
            raise KeyError(f"{key} cannot be removed")
        data = dict(self._data)
        del data[key]
        self._data = data

    def __iter__(self) -> Iterator[str]:
        return (k for k in self._data if k not in _META_KEYS)

    def __len__(self) -> int:
        return sum(1 for k in self._data if k not in _META_KEYS)

    def __eq__(self, other: object) -> bool:
        if isinstance(other, Settings):
            return self._data == other._data
        return NotImplemented

    def __repr__(self) -> str:
        return f"vextan.Settings({self._data!r})"


def _stored(row: Optional[tuple[str, str, str, int, list[str]]], value: Any) -> Any:
    """The file's form of a value given for a field; a value of no form the field
    knows goes to the core's checks as it is, so that the core's message says why
    it is refused."""
    if row is None or isinstance(value, bool):
        return value
    kind, items = row[2], row[4]
    if kind == "hex" and isinstance(value, int) and value >= 0:
        return format(value, "X")
    if kind == "list_index" and isinstance(value, str) and value in items:
        return items.index(value)
    if kind == "list_text" and isinstance(value, int) and 0 <= value < len(items):
        return items[value]
    return value


def _check(data: dict[str, Any]) -> None:
    import json

    message = _engine.check_settings(json.dumps(data, ensure_ascii=False))
    if message is not None:
        raise BadSettings(message)


def _error(
    result: Any, command: str, file: Optional[_settings_file] = None, message: str = ""
) -> Error:
    message = message or result.err.strip()
    if file is not None:
        # The command ran on a private copy of the settings: its messages name them.
        message = message.replace(file.path, file.source)
    if result.code == 1:
        kinds: dict[str, type[ModemError]] = {
            "no_reply": NoReply,
            "refused": Refused,
            "malformed": MalformedReply,
        }
        return kinds.get(result.failure, MalformedReply)(message, result.command or command)
    if result.code == 2:
        settings_command = command in ("write", "verify", "plan", "apply")
        return (BadSettings if settings_command else UsageError)(message, command)
    if result.code == 3:
        return (PortBusy if result.busy else PortError)(message, command)
    return Interrupted(message, command)


class Modem:
    """A modem on a serial port, reached with the PC line settings given.

    ``port`` is what vextan-cli's ``--port`` takes: "COM1" to "COM10" or a
    device path. Usable as a context manager; each call opens, locks and closes
    the port, so the port is free between calls and another program (or thread)
    may use it then. Calls on two Modem objects may run at once from two threads.
    """

    def __init__(
        self,
        port: str,
        baud: int = 9600,
        parity: str = "none",
        flow: str = "none",
        *,
        verbose: bool = False,
    ) -> None:
        self.port = port
        self.baud = baud
        self.parity = parity
        self.flow = flow
        self.verbose = verbose
        self.log: str = ""
        """What the last call wrote to standard error in vextan-cli (with
        ``verbose``, the communication window's lines)."""

    def __enter__(self) -> Modem:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Nothing stays open between calls; kept for symmetry with files."""

    def __repr__(self) -> str:
        return (
            f"vextan.Modem({self.port!r}, baud={self.baud}, parity={self.parity!r}, "
            f"flow={self.flow!r})"
        )

    def _run(self, command: list[str], identify: bool = False) -> Any:
        args = ["--port", self.port, "--baud", str(self.baud), "--parity", self.parity]
        args += ["--flow", self.flow]
        if self.verbose:
            args.append("--verbose")
        import signal

        interruptible = threading.current_thread() is threading.main_thread() and (
            signal.getsignal(signal.SIGINT) not in (signal.SIG_IGN, signal.SIG_DFL, None)
        )
        result = _engine.run(args + command, identify, interruptible)
        self.log = result.err
        return result

    def _checked(self, command: list[str], identify: bool = False) -> Any:
        result = self._run(command, identify)
        if result.code != 0:
            raise _error(result, "identify" if identify else command[0])
        return result

    def identify(self) -> Identity:
        """Identifies the modem (command mode, its hardware version, out of command
        mode again) without reading its settings."""
        import json

        found = json.loads(self._checked(["read"], identify=True).out)
        return Identity(int(found["family"]), int(found.get("series", 0)), found.get("model", ""))

    def read(self) -> Settings:
        """Reads every setting: equal to ``vextan-cli read --json``."""
        return Settings(self._checked(["read", "--json"]).out)

    def write(self, settings: Settings, *, verify: bool = False) -> Optional[Verification]:
        """Writes the settings (all fields, or those a template holds) and saves
        them in the modem's EEPROM, as ``vextan-cli write``; with ``verify`` it then
        reads the modem back and returns the verification (a modem that does not
        hold the settings is no error: see ``Verification.holds``)."""
        file = _settings_file(settings)
        with file as path:
            result = self._run(["write"] + (["--verify"] if verify else []) + [path])
        if verify:
            return self._verification(result, "write", file)
        if result.code != 0:
            raise _error(result, "write", file)
        return None

    def verify(self, settings: Settings) -> Verification:
        """Reads the modem and compares it with the settings, as ``vextan-cli
        verify``."""
        file = _settings_file(settings)
        with file as path:
            result = self._run(["verify", path])
        return self._verification(result, "verify", file)

    def plan(self, settings: Settings) -> Plan:
        """What applying the settings would change, as ``vextan-cli plan --json``:
        one command-mode session that reads the modem and writes nothing. Settings
        of another family than the modem's raise :class:`BadSettings` saying so.
        The AES key, which no modem tells, is listed as a change with no values
        whenever the settings hold one; the key itself appears nowhere."""
        import json

        file = _settings_file(settings)
        with file as path:
            result = self._run(["plan", "--json", path])
        reports = [json.loads(line) for line in result.out.splitlines() if line.strip()]
        report: dict[str, Any] = reports[0] if reports else {}
        if result.code not in (0, 5):
            # A plan that did not run to its end says why in its report; one that
            # does not fit the modem, in its warnings.
            why = report.get("error") or "; ".join(report.get("warnings") or [])
            message = result.err.strip() or str(why).replace(file.path, file.source)
            raise _error(result, "plan", file, message)
        changes = [
            Change(c["field"], c["caption"], c["present"], c["new"]) for c in report["changes"]
        ]
        warnings = [str(w).replace(file.path, file.source) for w in report["warnings"]]
        return Plan(changes, warnings)

    def apply(
        self, settings: Settings, key_file: Optional[Union[str, os.PathLike[str]]] = None
    ) -> list[Change]:
        """Writes only the fields whose value differs from the settings', saves them
        with "ATWR" and reads each back, in one command-mode session, as ``vextan-cli
        apply``; returns the fields it changed (:class:`Change` each, as the plan
        listed them; empty when the modem already held the settings, in which case
        no setting and no "ATWR" is sent). ``key_file`` names a file holding the AES
        key's 32 hex digits, sent masked and never returned. A field the modem
        refuses raises :class:`Refused`, one that reads back another value
        :class:`ReadBackDiffers`, each with the field named in its message; settings
        of another family raise :class:`BadSettings` and write nothing. Warnings
        (another firmware or series) are in :attr:`log`."""
        file = _settings_file(settings)
        args = ["apply", "--key-file", os.fspath(key_file)] if key_file is not None else ["apply"]
        with file as path:
            result = self._run(args + [path])
        if result.code != 0:
            raise self._apply_error(result, file)
        fields = _engine.settings_fields(settings.family, settings.series)
        rows = [(row[0], row[1]) for row in fields]
        return [_applied_change(line, rows) for line in result.out.splitlines() if line]

    def _apply_error(self, result: Any, file: _settings_file) -> Error:
        if result.code != 1 or result.failure:
            return _error(result, "apply", file)
        # A failure at one field: "error: Network ID (ATID): the modem answered
        # "ERROR" to ATID1A2B", or "...: it reads back 0x7FFF after the write, not
        # 0x1A2B", where the modem's own failures leave the failed command.
        message = result.err.strip().replace(file.path, file.source)
        import re

        found = re.search(r"^error: .*? \((AT[A-Z0-9]+)\): (.*)$", message, flags=re.M)
        if found is None:
            return MalformedReply(message, "apply")
        key, why = found.group(1), found.group(2)
        if why.startswith("it reads back "):
            return ReadBackDiffers(message, key)
        sent = re.search(r" to (\S+?)(?: within \d+ s)?$", why)
        command = sent.group(1) if sent else key
        if why.startswith("the modem answered \"ERROR\""):
            return Refused(message, command)
        if why.startswith("no reply to "):
            return NoReply(message, command)
        return MalformedReply(message, command)

    def restore_factory(self) -> None:
        """Writes the family's factory settings, as ``vextan-cli restore``; the
        modem then talks at 9600 baud without parity, and so does this Modem."""
        self._checked(["restore"])
        self.baud, self.parity = 9600, "none"

    def at(self, *commands: str) -> list[str]:
        """Sends AT commands in one command-mode session, as ``vextan-cli at``, and
        returns each reply. Commands that change how the program reaches the modem
        are refused before anything is sent (:class:`UsageError`)."""
        if not commands:
            raise UsageError("at needs at least one command", "at")
        result = self._checked(["at", *commands])
        return result.out.splitlines()

    def discover(self) -> LineSettings:
        """Finds the modem's baud rate and parity, as ``vextan-cli discover``; this
        Modem then uses them."""
        result = self._checked(["discover"])
        found: dict[str, str] = {}
        for line in result.out.splitlines():
            name, _, value = line.partition(": ")
            found[name] = value
        line_settings = LineSettings(int(found["PC Baud Rate"]), found["PC Parity"].lower())
        self.baud, self.parity = line_settings.baud, line_settings.parity
        return line_settings

    def _verification(self, result: Any, command: str, file: _settings_file) -> Verification:
        differ = result.code == 1 and not result.failure
        if result.code != 0 and not differ:
            raise _error(result, command, file)
        messages = [line for line in result.err.splitlines() if line]
        return Verification(not differ, result.out.splitlines(), messages)


def _applied_change(line: str, rows: list[tuple[str, str]]) -> Change:
    """A line of ``vextan-cli apply``, "Caption (KEY): present -> new" (the key:
    "Caption (KEY): set"), as a Change."""
    for key, caption in rows:
        prefix = f"{caption} ({key}): "
        if line.startswith(prefix):
            rest = line[len(prefix) :]
            break
    else:
        caption, _, rest = line.partition(": ")
        caption, _, key = caption.rpartition(" (")
        key = key.rstrip(")")
    if rest == "set":
        return Change(key, caption, None, None)
    present, _, new = rest.partition(" -> ")
    return Change(key, caption, present, new)


class _settings_file:
    """The settings as a private temporary file for the length of one command."""

    def __init__(self, settings: Settings) -> None:
        if not isinstance(settings, Settings):
            raise TypeError("expected vextan.Settings")
        self._text = settings.to_json()
        self.source = settings.source
        self.path = ""

    def __enter__(self) -> str:
        import tempfile

        handle, self.path = tempfile.mkstemp(prefix="vextan-", suffix=".json")
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(self._text)
        return self.path

    def __exit__(self, *exc: object) -> None:
        os.unlink(self.path)


def _emulator_program() -> str:
    import shutil

    here = os.path.dirname(os.path.realpath(__file__))
    for candidate in (
        os.environ.get("VEXTAN_EMULATOR", ""),
        os.path.join(os.environ.get("VEXTAN_BIN_DIR", "/nonexistent"), "vextan-emulator"),
        os.path.join(here, os.pardir, os.pardir, "bin", "vextan-emulator"),
    ):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which("vextan-emulator")
    if found is None:
        raise FileNotFoundError("vextan-emulator is not installed (package vextan)")
    return found


class Emulator:
    """An emulated modem: the vextan-emulator program on a pseudo-terminal, in real
    time. ``port`` is the terminal's path, for :class:`Modem`. A context manager
    (and so a pytest fixture with ``yield``): the program stops at its end.

    ``family`` is 24, 868, 920 or "unknown"; ``series`` the 2.4 GHz series; the
    other keywords are the program's options with "-" for "_" (``guard_time=200``
    for ``--guard-time 200``, ``state="modem.state"``, ``air="bench"``).
    """

    def __init__(self, family: Union[int, str] = 24, series: Optional[int] = None, **options: Any) -> None:
        self.args = ["--family", str(family)]
        if series is not None:
            self.args += ["--series", str(series)]
        for name, value in options.items():
            self.args += ["--" + name.replace("_", "-"), str(value)]
        self.port = ""
        self._process: Optional[Any] = None

    def start(self) -> Emulator:
        """Starts the program and waits for its terminal; returns the emulator."""
        import subprocess

        process = subprocess.Popen(
            [_emulator_program(), *self.args],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        assert process.stdout is not None
        line = process.stdout.readline().strip()
        if not line.startswith("/"):
            process.kill()
            _, err = process.communicate()
            raise RuntimeError(f"vextan-emulator did not start: {err.strip()}")
        self.port = line
        self._process = process
        return self

    def stop(self) -> None:
        """Stops the program (SIGTERM, as Ctrl+C would) and waits for it."""
        import subprocess

        if self._process is None:
            return
        self._process.terminate()
        try:
            self._process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.communicate()
        self._process = None

    @property
    def running(self) -> bool:
        """The program runs."""
        return self._process is not None and self._process.poll() is None

    def __enter__(self) -> Emulator:
        return self.start()

    def __exit__(self, *exc: object) -> None:
        self.stop()

    def __repr__(self) -> str:
        return f"vextan.Emulator({' '.join(self.args)}, port={self.port!r})"


class Air:
    """A shared medium for emulated modems, in a private folder: modems made with
    :meth:`modem` hear each other as radios tuned alike do. A context manager: its
    modems stop and the folder goes at its end."""

    def __init__(self, loss: int = 0, delay_ms: int = 0) -> None:
        self.loss = loss
        self.delay_ms = delay_ms
        self.path = ""
        self.modems: list[Emulator] = []

    def __enter__(self) -> Air:
        import tempfile

        self.path = tempfile.mkdtemp(prefix="vextan-air-")
        return self

    def modem(self, family: Union[int, str] = 24, series: Optional[int] = None, **options: Any) -> Emulator:
        """Starts an emulated modem on this air and returns it (running)."""
        if not self.path:
            raise RuntimeError("the air is used as a context manager: with vextan.Air() as air")
        options.setdefault("air", self.path)
        if self.loss:
            options.setdefault("air_loss", self.loss)
        if self.delay_ms:
            options.setdefault("air_delay", self.delay_ms)
        emulator = Emulator(family, series, **options).start()
        self.modems.append(emulator)
        return emulator

    def __exit__(self, *exc: object) -> None:
        import shutil

        for emulator in self.modems:
            emulator.stop()
        self.modems.clear()
        shutil.rmtree(self.path, ignore_errors=True)
        self.path = ""
