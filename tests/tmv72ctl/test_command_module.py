"""tmv72ctl through the command-module back end: the bundled mainframe served
by the test gateway (TMV72_GATEWAY names tmv72-gateway) as a GPIB-VXI command
module behind a VXI-11 gateway and a Prologix adapter on loopback. No system
service, no hardware: each test starts its own gateway.
"""

import json
import os
import pathlib
import subprocess
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
MAINFRAME = ROOT / "sim" / "mainframe.yaml"
MODULE = "GPIB-VXI0::24::INSTR"
# VXI-11 calls that the listing and the module's opening take, and a few
# reads of the states after them.
CALLS_BEFORE_THE_FAULT = 40


@pytest.fixture
def gateway():
    """Starts tmv72-gateway on the bundled mainframe; yields what it printed
    (portmapper, prologix, prologix-tcp) and the process."""
    started = []

    def start(*options):
        proc = subprocess.Popen([os.environ["TMV72_GATEWAY"], *options, "--mainframe", str(MAINFRAME)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        started.append(proc)
        printed = {}
        while "prologix-tcp" not in printed:
            line = proc.stdout.readline()
            assert line, "the gateway ended before it was ready: " + proc.stderr.read()
            key, value = line.split(None, 1)
            printed[key] = value.strip()
        return printed, proc

    yield start
    for proc in started:
        proc.kill()
        proc.wait()


def vxi11(printed):
    return "vxi11://127.0.0.1:%s/gpib0,9,0" % printed["portmapper"]


def ctl(*args, controllers, sim=None, tmp_path=None, **extra):
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith(("TMV72_VISA", "TMV72_GPIB_VXI"))}
    environment["TMV72_GPIB_VXI"] = controllers
    environment.update(extra)
    if sim is not None:
        environment["TMV72_VISA_SIM"] = str(sim)
    return subprocess.run([os.environ["TMV72CTL"], *args], env=environment,
                          capture_output=True, text=True, timeout=60)


def json_lines(run):
    return [json.loads(line) for line in run.stdout.splitlines()]


def test_lists_the_module_behind_the_command_module(gateway):
    printed, _ = gateway()
    run = ctl("--json", "list", controllers=vxi11(printed))
    assert run.returncode == 0, run.stderr
    assert json_lines(run) == [{"modules": [
        {"resource": MODULE, "slot": 5, "mainframe": 0, "board": 0, "logical_address": 24}]}]


def serial_port(device):
    """The gateway's serial device as tmv72ctl names it: its path, or under
    Wine (TMV72_WINE_PREFIX names the prefix) a COM port the prefix maps to
    it, as Wine maps COM ports to serial devices."""
    prefix = os.environ.get("TMV72_WINE_PREFIX")
    if not prefix:
        return device
    port = pathlib.Path(prefix) / "dosdevices" / "com9"
    if port.is_symlink() or port.exists():
        port.unlink()
    port.symlink_to(device)
    return "COM9"


@pytest.mark.parametrize("wire", ["vxi11", "prologix", "prologix-tcp"])
def test_a_command_switches_the_channel_on_over_each_wire(gateway, wire):
    printed, _ = gateway()
    url = {
        "vxi11": vxi11(printed),
        "prologix": "prologix://%s?pad=9&sad=0" % serial_port(printed["prologix"]),
        "prologix-tcp": "prologix+tcp://127.0.0.1:%s?pad=9&sad=0" % printed["prologix-tcp"],
    }[wire]
    run = ctl("--json", "command", "3", "50", "state", controllers=url)
    assert run.returncode == 0, run.stderr
    assert json_lines(run) == [{"resource": MODULE, "states": [0, 0, 1, 0, 0, 0, 0, 0, 0, 0]}]


@pytest.mark.skipif("TMV72_TEST_LIBGPIB" not in os.environ,
                    reason="linux-gpib is Linux's: no stand-in libgpib (the Windows build)")
def test_lists_and_commands_the_module_through_a_gpib_board():
    # a GPIB board's library: the stand-in libgpib.so.0 runs the command
    # module in-process; the URL names no secondary, the system instrument's 0
    board = dict(TMV72_LIBGPIB=os.environ["TMV72_TEST_LIBGPIB"], TMV72_STANDIN_MAINFRAME=str(MAINFRAME))
    run = ctl("--json", "list", controllers="gpib://0/9", **board)
    assert run.returncode == 0, run.stderr
    assert json_lines(run) == [{"modules": [
        {"resource": MODULE, "slot": 5, "mainframe": 0, "board": 0, "logical_address": 24}]}]
    run = ctl("--json", "command", "3", "50", "state", controllers="gpib://0/9", **board)
    assert run.returncode == 0, run.stderr
    assert json_lines(run) == [{"resource": MODULE, "states": [0, 0, 1, 0, 0, 0, 0, 0, 0, 0]}]


def test_the_simulator_beside_the_command_modules_lists_both(gateway):
    printed, _ = gateway()
    run = ctl("--json", "list", controllers=vxi11(printed), sim=MAINFRAME)
    assert run.returncode == 0, run.stderr
    resources = [m["resource"] for m in json_lines(run)[0]["modules"]]
    assert sorted(resources) == [MODULE, "VXI0::24::INSTR"]
    # each name reaches its own room's module: the command module's is on,
    # the simulator's untouched
    run = ctl("--json", "--resource", MODULE, "on", "4", "state", controllers=vxi11(printed), sim=MAINFRAME)
    assert run.returncode == 0, run.stderr
    assert json_lines(run)[0]["states"][3] == 1


def test_a_bad_url_is_named_and_the_others_still_serve(gateway):
    printed, _ = gateway()
    run = ctl("--json", "list", controllers="gpib-vxi://nowhere ; " + vxi11(printed))
    assert run.returncode == 0, run.stderr
    assert json_lines(run)[0]["modules"][0]["resource"] == "GPIB-VXI1::24::INSTR"
    assert "controller gpib-vxi://nowhere not reached (bad URL)" in run.stderr


def test_no_controller_reached_names_each_with_its_url(gateway):
    printed, proc = gateway()
    url = vxi11(printed)
    proc.kill()
    proc.wait()
    run = ctl("list", controllers=url)
    assert run.returncode != 0
    assert "tmv72ctl: controller %s not reached (refused)" % url in run.stderr, run.stderr


@pytest.mark.parametrize("fault", ["--die-after", "--mute-after"],
                         ids=["gateway ends", "gateway stops answering"])
def test_losing_the_gateway_mid_session_is_an_error_not_a_hang(gateway, fault):
    # The gateway goes after the calls of the listing and the module's
    # opening: a later read of the states fails (within the session's
    # timeout when nothing answers) and tmv72ctl stops with the error.
    printed, _ = gateway(fault, str(CALLS_BEFORE_THE_FAULT))
    run = ctl("--json", "list", *["state"] * 20, controllers=vxi11(printed))
    assert run.returncode != 0
    first, *rest = run.stdout.splitlines()
    assert json.loads(first)["modules"][0]["resource"] == MODULE
    assert len(rest) < 20
    assert "tmv72ctl: " in run.stderr


def test_two_programs_hammering_one_module_never_mix_their_commands(gateway):
    # Two tmv72ctl processes at once on one module behind the VXI-11 gateway,
    # each switching its own five channels on and off many times and setting
    # their own times: every command is answered (no "busy", no refusal), and
    # each channel ends as its own program left it, with its own time, so no
    # program's channel, mask or time landed in the other's command.
    printed, _ = gateway()
    url = vxi11(printed)

    # Four rounds of 15 commands each: the two programs' commands overlap
    # for most of their run, and the test stays short under the sanitizer on
    # a busy machine, where each process's start is the larger cost.
    def verbs(channels, seconds):
        out = []
        for _ in range(4):
            for ch in channels:
                out += ["on", str(ch), "time", str(ch), str(seconds), "off", str(ch)]
        for ch in channels[::2]:
            out += ["on", str(ch)]
        return out

    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith(("TMV72_VISA", "TMV72_GPIB_VXI"))}
    environment["TMV72_GPIB_VXI"] = url
    programs = [subprocess.Popen([os.environ["TMV72CTL"], *verbs(channels, seconds)], env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for channels, seconds in (([1, 2, 3, 4, 5], 0.25), ([6, 7, 8, 9, 10], 50))]
    for program in programs:
        out, err = program.communicate(timeout=300)
        assert program.returncode == 0, err
    # Then each channel's own time, as its program set it: a timed start
    # shows the short ones off again while the long ones are still on (50 s
    # keeps them on whatever the machine's load).
    run = ctl("--json", "state", "off", "1", "off", "3", "off", "5", "off", "6", "off", "8", "off", "10",
              "start", controllers=url)
    assert run.returncode == 0, run.stderr
    assert json_lines(run) == [{"resource": MODULE, "states": [1, 0, 1, 0, 1, 1, 0, 1, 0, 1]}]
    time.sleep(1.0)
    run = ctl("--json", "state", controllers=url)
    assert run.returncode == 0, run.stderr
    assert json_lines(run)[0]["states"] == [0] * 5 + [1] * 5
