#!/usr/bin/env python3
"""The Python package against the command line, on emulated modems in real time:

- Modem.read() beside `vextan-cli read --json` on the same emulator, alternating,
  with the ratio of their median wall times;
- the time of `import vextan` in a fresh interpreter;
- 16 modems read from 16 threads at once against one modem read alone.

    PYTHONPATH=build/python python3 bench/python/bench_python.py [--rounds N]

The emulators and vextan-cli come from build/bin (VEXTAN_BIN_DIR to change it).
Never part of the test run: the figures depend on the machine and its load.
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time
from contextlib import ExitStack
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BIN = Path(os.environ.get("VEXTAN_BIN_DIR", ROOT / "build" / "bin"))
os.environ.setdefault("VEXTAN_BIN_DIR", str(BIN))

import vextan  # noqa: E402


def timed(call) -> float:
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def read_against_cli(rounds: int) -> None:
    cli = [str(BIN / "vextan-cli")]
    with vextan.Emulator(family=868) as emu:
        modem = vextan.Modem(emu.port)
        module, program = [], []
        for _ in range(rounds):
            program.append(
                timed(lambda: subprocess.run(cli + ["--port", emu.port, "read", "--json"],
                                             check=True, capture_output=True))
            )
            module.append(timed(modem.read))
    m, p = statistics.median(module), statistics.median(program)
    print(f"read, {rounds} rounds each, medians:")
    print(f"  Modem.read()          {m * 1000:8.1f} ms  (min {min(module) * 1000:.1f}, max {max(module) * 1000:.1f})")
    print(f"  vextan-cli read       {p * 1000:8.1f} ms  (min {min(program) * 1000:.1f}, max {max(program) * 1000:.1f})")
    print(f"  ratio module/cli      {m / p:8.3f}")


def import_time(rounds: int) -> None:
    code = "import time; t = time.perf_counter(); import vextan; print(time.perf_counter() - t)"
    times = []
    for _ in range(rounds):
        out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                             text=True, env=os.environ).stdout
        times.append(float(out))
    print(f"import vextan, {rounds} fresh interpreters: median {statistics.median(times) * 1000:.1f} ms"
          f" (max {max(times) * 1000:.1f} ms)")


def many_threads(count: int) -> None:
    with ExitStack() as stack:
        emulators = [stack.enter_context(vextan.Emulator(family=868)) for _ in range(count)]
        one = timed(vextan.Modem(emulators[0].port).read)
        failures: list[BaseException] = []

        def read(port: str) -> None:
            try:
                vextan.Modem(port).read()
            except BaseException as e:  # noqa: BLE001 - reported below
                failures.append(e)

        threads = [threading.Thread(target=read, args=(e.port,)) for e in emulators]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        together = time.perf_counter() - start
    print(f"{count} modems from {count} threads: {together * 1000:.1f} ms; one modem alone: "
          f"{one * 1000:.1f} ms; ratio {together / one:.3f}"
          + (f"; {len(failures)} reads failed: {failures[0]}" if failures else ""))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--threads", type=int, default=16)
    args = parser.parse_args()
    import_time(args.rounds)
    read_against_cli(args.rounds)
    many_threads(args.threads)


if __name__ == "__main__":
    main()
