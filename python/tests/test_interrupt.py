"""Ctrl+C while a Modem waits: the wait ends at once, the modem is sent out of
command mode and the port is free."""

from __future__ import annotations

import os
import signal
import threading
import time

import pytest

import vextan
from conftest import ScriptedModem, lock_files


def test_keyboard_interrupt_ends_a_wait_sends_atcn_and_frees_the_port(
    scripted_modem: ScriptedModem,
) -> None:
    sent_at: list[float] = []
    locked_while_waiting: list[bool] = []

    def interrupt() -> None:
        # The modem has entered command mode and now keeps silent: the read waits
        # for the reply to its first command.
        if not scripted_modem.first_command.wait(20):
            return
        time.sleep(0.3)
        locked_while_waiting.append(any(p.exists() for p in lock_files(scripted_modem.port)))
        sent_at.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Thread(target=interrupt)
    timer.start()
    with vextan.Modem(scripted_modem.port) as modem:
        with pytest.raises(KeyboardInterrupt):
            modem.read()
    ended_at = time.monotonic()
    timer.join()
    assert sent_at, "the modem never entered command mode"
    assert locked_while_waiting == [True]
    assert ended_at - sent_at[0] < 0.1
    assert scripted_modem.commands[-1] == b"ATCN"
    assert not any(p.exists() for p in lock_files(scripted_modem.port))
    # The port is free: another open of it succeeds at once.
    with pytest.raises(vextan.NoReply):
        vextan.Modem(scripted_modem.port).identify()


def test_an_own_sigint_handler_runs_instead(scripted_modem: ScriptedModem) -> None:
    calls: list[int] = []
    previous = signal.signal(signal.SIGINT, lambda number, frame: calls.append(number))
    try:
        threading.Timer(1.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        with pytest.raises(vextan.Interrupted):
            vextan.Modem(scripted_modem.port).read()
    finally:
        signal.signal(signal.SIGINT, previous)
    assert calls == [signal.SIGINT]
