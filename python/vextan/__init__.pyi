"""Configure serial radio modems from Python, with the engine of vextan-cli."""

import os
from collections.abc import Iterator, MutableMapping
from typing import Any, NamedTuple, Optional, Union

__version__: str

class Error(Exception):
    """A command failed: ``message`` as vextan-cli prints it, ``command`` the AT
    command the modem failed or the vextan-cli command, ``exit_code`` vextan-cli's."""

    exit_code: int
    message: str
    command: Optional[str]
    def __init__(self, message: str, command: Optional[str] = ...) -> None: ...

class ModemError(Error):
    """The modem failed the command (exit code 1)."""

class NoReply(ModemError):
    """The modem did not answer a command in time."""

class Refused(ModemError):
    """The modem answered "ERROR"."""

class MalformedReply(ModemError):
    """The modem answered something of another form."""

class ReadBackDiffers(ModemError):
    """An apply wrote a field and the modem read back another value;
    ``command`` is the register read back."""

class UsageError(Error):
    """A value given to the call was refused before the port opened (exit code 2)."""

class BadSettings(UsageError, ValueError):
    """Settings that the core's checks refuse."""

class PortError(Error):
    """The port could not be opened or used, or was lost (exit code 3)."""

class PortBusy(PortError):
    """Another program holds the port."""

class Interrupted(Error):
    """A signal ended the command and the interpreter's handler raised nothing."""

class PortInfo(NamedTuple):
    """A serial device present, as ``vextan-cli ports`` lists it."""

    device: str
    stable_name: str
    description: str
    serial_number: str
    slot: str

class Identity(NamedTuple):
    """What identification tells of a modem."""

    family: int
    series: int
    model: str

class Verification(NamedTuple):
    """The outcome of a verification; true when the modem holds the settings."""

    holds: bool
    differences: list[str]
    messages: list[str]

class Change(NamedTuple):
    """A field a plan would write or an apply wrote: its register, the panel's
    caption, and the modem's and the settings' values as the panel shows them
    (both None for the AES key)."""

    key: str
    caption: str
    present: Optional[str]
    new: Optional[str]

class Plan(NamedTuple):
    """What applying settings would change; true when something would, and
    printed as ``vextan-cli plan`` prints it."""

    changes: list[Change]
    warnings: list[str]
    @property
    def pending(self) -> bool:
        """Applying the settings would change something."""
    def __bool__(self) -> bool: ...

class LineSettings(NamedTuple):
    """A modem's interface line as discovery finds it."""

    baud: int
    parity: str

def ports() -> list[PortInfo]:
    """The serial devices present."""

class Settings(MutableMapping[str, Any]):
    """A modem's settings: a settings file of vextan-cli, typed and checked."""

    source: str

    def __init__(self, text: Union[str, dict[str, Any]]) -> None: ...
    @classmethod
    def load(cls, path: Union[str, os.PathLike[str]]) -> Settings:
        """Reads a settings file as ``vextan-cli write`` does."""
    def save(self, path: Union[str, os.PathLike[str]]) -> Settings:
        """Writes the settings file as ``vextan-cli read --json`` prints it."""
    def to_json(self) -> str:
        """The settings file's text."""
    def as_dict(self) -> dict[str, Any]:
        """The settings file's object."""
    def copy(self) -> Settings:
        """An independent copy."""
    def template(self, *keys: str) -> Settings:
        """Settings that hold only the fields named: written, only they are sent."""
    @property
    def family(self) -> int:
        """The family's code: 24, 868 or 920."""
    @property
    def series(self) -> int:
        """The series (0 when the family has none)."""
    @property
    def model(self) -> str:
        """The model name."""
    def fields(self) -> list[str]:
        """Every field of the family's panel, in panel order."""
    def choices(self, key: str) -> list[str]:
        """The items of a list field."""
    def text(self, key: str) -> str:
        """The field as the window shows it."""
    def __getitem__(self, key: str) -> Any: ...
    def __setitem__(self, key: str, value: Any) -> None: ...
    def __delitem__(self, key: str) -> None: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...

class Modem:
    """A modem on a serial port, reached with the PC line settings given."""

    port: str
    baud: int
    parity: str
    flow: str
    verbose: bool
    log: str
    def __init__(
        self,
        port: str,
        baud: int = ...,
        parity: str = ...,
        flow: str = ...,
        *,
        verbose: bool = ...,
    ) -> None: ...
    def __enter__(self) -> Modem: ...
    def __exit__(self, *exc: object) -> None: ...
    def close(self) -> None: ...
    def identify(self) -> Identity:
        """Identifies the modem without reading its settings."""
    def read(self) -> Settings:
        """Reads every setting, as ``vextan-cli read --json``."""
    def write(self, settings: Settings, *, verify: bool = ...) -> Optional[Verification]:
        """Writes the settings and saves them in the modem."""
    def verify(self, settings: Settings) -> Verification:
        """Compares the modem with the settings."""
    def plan(self, settings: Settings) -> Plan:
        """What applying the settings would change, as ``vextan-cli plan``; writes
        nothing."""
    def apply(
        self, settings: Settings, key_file: Optional[Union[str, os.PathLike[str]]] = ...
    ) -> list[Change]:
        """Writes only the fields that differ, saves and reads them back, as
        ``vextan-cli apply``; the fields it changed."""
    def restore_factory(self) -> None:
        """Writes the family's factory settings; the Modem then uses 9600 baud, no parity."""
    def at(self, *commands: str) -> list[str]:
        """Sends AT commands in one command-mode session; each reply."""
    def discover(self) -> LineSettings:
        """Finds the modem's baud rate and parity and uses them."""

class Emulator:
    """An emulated modem on a pseudo-terminal; ``port`` is its path."""

    args: list[str]
    port: str
    def __init__(
        self, family: Union[int, str] = ..., series: Optional[int] = ..., **options: Any
    ) -> None: ...
    def start(self) -> Emulator:
        """Starts the program and waits for its terminal."""
    def stop(self) -> None:
        """Stops the program."""
    @property
    def running(self) -> bool:
        """The program runs."""
    def __enter__(self) -> Emulator: ...
    def __exit__(self, *exc: object) -> None: ...

class Air:
    """A shared medium for emulated modems."""

    loss: int
    delay_ms: int
    path: str
    modems: list[Emulator]
    def __init__(self, loss: int = ..., delay_ms: int = ...) -> None: ...
    def __enter__(self) -> Air: ...
    def __exit__(self, *exc: object) -> None: ...
    def modem(
        self, family: Union[int, str] = ..., series: Optional[int] = ..., **options: Any
    ) -> Emulator:
        """Starts an emulated modem on this air."""
