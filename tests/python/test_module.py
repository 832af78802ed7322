"""Module drives one ТМВ72-10 on the simulated mainframe."""

import ctypes

import pytest
import rktmv72
from rktmv72 import _library, status

from conftest import MAINFRAMES

ON = 1


def on_channels(module):
    return [n for n, word in enumerate(module.states(), start=1) if word == ON]


def test_timed_commands_end_after_their_time(mainframe, module):
    module.command(3, 0.5)
    module.group([2, 7], 0.2)
    assert on_channels(module) == [2, 3, 7]
    mainframe.advance(0.2)
    assert on_channels(module) == [3]
    mainframe.advance(0.3)
    assert on_channels(module) == []


def test_start_uses_each_channel_s_own_time(mainframe, module):
    module.set_time(1, 0.1)
    module.set_time(2, 0.3)
    module.start([1, 2])
    mainframe.advance(0.2)
    assert on_channels(module) == [2]


def test_start_without_channels_starts_all_ten(module):
    module.start()
    assert on_channels(module) == list(range(1, 11))


def test_switched_on_stays_on_until_switched_off(mainframe, module):
    module.switch(4, True)
    mainframe.advance(100)
    assert on_channels(module) == [4]
    module.switch(4, False)
    assert on_channels(module) == []


def test_opening_never_resets_only_reset_does(module):
    module.switch(5, True)
    with rktmv72.Module(module.resource) as again:
        assert on_channels(again) == [5]
        again.reset()
        assert on_channels(again) == []


def test_self_test_and_revision(module):
    assert module.self_test() == (0, "Самоконтроль пройден")
    assert module.revision() == ("rktmv72 1.0", "ТМВ72-10 1.00")


def test_self_test_names_a_faulty_channel(mainframe):
    mainframe.use(MAINFRAMES / "faulty.yaml")
    with rktmv72.Module("VXI0::24::INSTR") as faulty:
        assert faulty.self_test() == (3, "Самоконтроль: неисправен канал 3 (код 3)")


@pytest.mark.parametrize("call, code", [
    (lambda m: m.command(11, 1), status.RKTMV72_ERROR_CHANNEL),
    # beyond 16 bits: must not wrap round to channel 1
    (lambda m: m.command(65537, 1), status.RKTMV72_ERROR_CHANNEL),
    (lambda m: m.group([3, 0], 1), status.RKTMV72_ERROR_CHANNEL),
    (lambda m: m.switch(-65535, True), status.RKTMV72_ERROR_CHANNEL),
], ids=["channel 11", "channel 65537", "group channel 0", "channel -65535"])
def test_bad_arguments_raise_the_driver_s_error_and_send_nothing(module, call, code):
    with pytest.raises(rktmv72.DriverError) as caught:
        call(module)
    assert caught.value.status == code
    assert on_channels(module) == []


@pytest.mark.parametrize("call, error", [
    # a channel is a whole number: nothing is cut, read or taken as one
    (lambda m: m.command(1.9, 1), TypeError),
    (lambda m: m.command("3", 1), TypeError),
    (lambda m: m.switch(True, True), TypeError),
    (lambda m: m.group([2, 3.0], 1), TypeError),
    (lambda m: m.start([1, "2"]), TypeError),
    (lambda m: m.set_time(False, 1), TypeError),
    # a time is a finite number of seconds from 0.001 to 100, not rounded into it
    (lambda m: m.command(3, 0), ValueError),
    (lambda m: m.command(3, 0.0009999), ValueError),
    (lambda m: m.command(3, 100.0000001), ValueError),
    (lambda m: m.command(3, 1000), ValueError),
    (lambda m: m.group([1], float("nan")), ValueError),
    (lambda m: m.group([1], float("inf")), ValueError),
    (lambda m: m.set_time(2, 100.1), ValueError),
    (lambda m: m.command(3, "1"), TypeError),
    (lambda m: m.command(3, True), TypeError),
], ids=["channel 1.9", "channel '3'", "channel True", "group channel 3.0",
        "start channel '2'", "own time of channel False", "time 0", "time 0.0009999",
        "time 100.0000001", "time 1000", "time nan", "time inf", "own time 100.1",
        "time '1'", "time True"])
def test_what_the_driver_refuses_is_refused_before_it_and_sends_nothing(module, call, error):
    with pytest.raises(error):
        call(module)
    assert on_channels(module) == []


@pytest.mark.parametrize("call", [
    lambda m: m.command(10, 100.0),
    lambda m: m.command(1, 0.001),
    lambda m: m.group([1, 10], 100),
], ids=["channel 10 for 100 s", "channel 1 for 0.001 s", "channels 1 and 10 for 100 s"])
def test_the_range_s_own_ends_are_taken(module, call):
    call(module)


def test_the_error_carries_status_and_russian_text(module):
    with pytest.raises(rktmv72.DriverError) as caught:
        module.command(11, 1)
    assert caught.value.text == "Номер канала вне диапазона 1–10"
    assert str(caught.value) == "Номер канала вне диапазона 1–10 [0xBFFC0805]"


def test_a_resource_name_with_a_nul_is_refused_not_cut(mainframe):
    with pytest.raises(ValueError):
        rktmv72.Module("VXI0::24::INSTR\0junk")


@pytest.mark.parametrize("resource, code", [
    ("VXI0::32::INSTR", status.RKTMV72_ERROR_WRONG_MANUFACTURER),
    ("VXI0::99::INSTR", status.VI_ERROR_RSRC_NFOUND),
    ("VXI0::" + "9" * 300 + "::INSTR", status.RKTMV72_ERROR_RSRC_NAME_TOO_LONG),
])
def test_opening_what_is_not_a_module_fails(mainframe, resource, code):
    with pytest.raises(rktmv72.DriverError) as caught:
        rktmv72.Module(resource)
    assert caught.value.status == code


def test_a_closed_module_refuses_and_closes_once(module):
    module.close()
    module.close()
    with pytest.raises(rktmv72.DriverError) as caught:
        module.states()
    assert caught.value.status == status.VI_ERROR_INV_OBJECT


class FailingClose:
    """Arms viClose on the simulated system to fail (VI_ERROR_TMO) as often as
    asked, then lets it close."""

    def __init__(self, times):
        lib = _library.load()
        lib.tmv72visa_sim_fail.argtypes = [ctypes.c_char_p, ctypes.c_ulong, ctypes.c_int32]
        for n in range(times):
            assert lib.tmv72visa_sim_fail(b"viClose", n + 1, status.VI_ERROR_TMO) == 0


def test_a_failed_close_keeps_the_session_and_a_retry_closes_it(mainframe):
    m = rktmv72.Module("VXI0::24::INSTR")
    FailingClose(1)
    with pytest.raises(rktmv72.DriverError) as caught:
        m.close()
    assert caught.value.status == status.VI_ERROR_TMO
    assert m.session != 0
    m.close()
    assert m.session == 0
    m.close()


def test_failed_closes_left_alone_do_not_use_up_the_driver_s_sessions(mainframe):
    # The driver has 32 sessions; it closes again those whose close failed
    # when it needs their room.
    for _ in range(40):
        m = rktmv72.Module("VXI0::24::INSTR")
        FailingClose(1)
        with pytest.raises(rktmv72.DriverError):
            m.close()
    with rktmv72.Module("VXI0::24::INSTR") as last:
        assert len(last.states()) == 10


def test_the_context_manager_never_hides_the_block_s_error(mainframe):
    with pytest.raises(KeyError):
        with rktmv72.Module("VXI0::24::INSTR") as m:
            FailingClose(1)
            raise KeyError("the block's own")
    assert m.session != 0, "the failed close keeps the session"
    m.close()
    with pytest.raises(rktmv72.DriverError):
        with rktmv72.Module("VXI0::24::INSTR"):
            FailingClose(1)
