"""tmv72ctl as a shell script runs it, on the simulated mainframes.

TMV72CTL names the program. Each call is a process of its own with its own
simulated mainframe, so what one call does is seen by the verbs chained
after it in the same call.
"""

import json
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIM = ROOT / "sim"
FAULTY = ROOT / "tests" / "scenarios" / "mainframes" / "faulty.yaml"
STATE_FAULT = pathlib.Path(__file__).resolve().parent / "mainframes" / "state-fault.yaml"

RESET_WRITE = "0x0010, 0x0008)"  # the RESET code written to COMMAND


def ctl(*args, mainframe=SIM / "mainframe.yaml", trace=None, **env):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("TMV72_VISA")}
    environment["TMV72_GPIB_VXI"] = ""  # no command modules, whatever the controllers files say
    if mainframe is not None:
        environment["TMV72_VISA_SIM"] = str(mainframe)
    if trace is not None:
        environment["TMV72_VISA_TRACE"] = str(trace)
    environment.update(env)
    return subprocess.run([os.environ["TMV72CTL"], *args], env=environment,
                          capture_output=True, text=True, timeout=60)


def json_lines(run):
    return [json.loads(line) for line in run.stdout.splitlines()]


def test_lists_the_module_as_json():
    run = ctl("--json", "list")
    assert run.returncode == 0, run.stderr
    assert json_lines(run) == [{"modules": [
        {"resource": "VXI0::24::INSTR", "slot": 5, "mainframe": 0, "board": 0,
         "logical_address": 24}]}]


def test_chained_verbs_run_in_order_on_one_session():
    run = ctl("--json", "command", "3", "50", "state", "on", "5", "off", "3", "state")
    assert run.returncode == 0, run.stderr
    first, second = json_lines(run)
    assert first == {"resource": "VXI0::24::INSTR", "states": [0, 0, 1, 0, 0, 0, 0, 0, 0, 0]}
    assert second["states"] == [0, 0, 0, 0, 1, 0, 0, 0, 0, 0]


@pytest.mark.parametrize("args, lit", [
    (["group", "2,3,7", "50", "state"], "0 1 1 0 0 0 1 0 0 0"),
    (["start", "state"], "1 1 1 1 1 1 1 1 1 1"),
    (["time", "2", "50", "start", "1,2", "state"], "1 1 0 0 0 0 0 0 0 0"),
    (["on", "10", "reset", "state"], "0 0 0 0 0 0 0 0 0 0"),
], ids=["group", "start all", "start some", "reset"])
def test_plain_state_words_after_commands(args, lit):
    # state is read right after the command: 50 s leaves the timed
    # channels on whatever the machine's load
    run = ctl(*args)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1] == lit


@pytest.mark.parametrize("choice, resource", [
    ([], "VXI0::24::INSTR"),
    (["--slot", "9"], "VXI0::40::INSTR"),
    (["--resource", "VXI0::40::INSTR"], "VXI0::40::INSTR"),
])
def test_chooses_the_module(choice, resource):
    run = ctl("--json", *choice, "state", mainframe=SIM / "two-modules.yaml")
    assert run.returncode == 0, run.stderr
    assert json_lines(run)[0]["resource"] == resource


def test_opening_never_resets_only_reset_does(tmp_path):
    trace = tmp_path / "trace"
    assert ctl("on", "1", "state", "self-test", "revision", trace=trace).returncode == 0
    assert RESET_WRITE not in trace.read_text()
    assert ctl("reset", trace=trace).returncode == 0
    assert trace.read_text().count(RESET_WRITE) == 1


@pytest.mark.parametrize("args", [
    ["command", "11", "1"], ["command", "3", "0"], ["command", "3", "1000"],
    ["command", "3", "0,5"], ["command", "3"], ["state", "command", "11", "1"],
    ["on", "0"], ["off"], ["group", "2,x", "1"], ["group", "2,,3", "1"], ["start", "11"],
    ["bogus"], ["state", "bogus"], [], ["--slot", "13", "state"],
    ["--resource", "VXI0::24::INSTR", "--slot", "5", "state"],
], ids=" ".join)
def test_bad_arguments_exit_2_with_one_line_and_no_bus(tmp_path, args):
    trace = tmp_path / "trace"
    run = ctl(*args, trace=trace)
    assert run.returncode == 2
    assert run.stdout == ""
    assert len(run.stderr.splitlines()) == 1 and run.stderr.startswith("tmv72ctl: ")
    assert not trace.exists() or trace.read_text() == ""


@pytest.mark.parametrize("args, mainframe, stdout, message", [
    (["--slot", "6", "state"], SIM / "mainframe.yaml", "", "no ТМВ72-10 module found in slot 6"),
    (["state"], ROOT / "tests" / "scenarios" / "mainframes" / "others.yaml", "",
     "no ТМВ72-10 module found"),
    (["--resource", "VXI0::32::INSTR", "state"], SIM / "mainframe.yaml", "",
     "VXI0::32::INSTR: Устройство не является модулем ТМВ72-10: другой код изготовителя [0xBFFC0803]"),
    (["self-test", "state"], FAULTY, "3 Самоконтроль: неисправен канал 3 (код 3)\n",
     "self-test: Самоконтроль: неисправен канал 3 (код 3)"),
    (["state", "revision"], STATE_FAULT, "",
     "state: Истекло время ожидания ответа модуля [0xBFFF0015]"),
], ids=["empty slot", "no module", "not a module", "self-test fault", "bus fault"])
def test_failures_print_the_driver_s_text_and_stop(args, mainframe, stdout, message):
    run = ctl(*args, mainframe=mainframe)
    assert run.returncode == 1
    assert run.stdout == stdout
    assert run.stderr == "tmv72ctl: " + message + "\n"


def test_without_visa_the_status_text_says_so():
    run = ctl("list", mainframe=None, TMV72_VISA_LIBRARY="/nonexistent/libvisa.so")
    assert run.returncode == 1
    assert run.stderr.splitlines()[-1] == \
        "tmv72ctl: VISA: Библиотека VISA не найдена [0xBFFF009E]"


@pytest.mark.parametrize("args, text", [
    (["--help"], "Usage: tmv72ctl"), (["command", "--help"], "Usage: tmv72ctl command"),
    (["--version"], "tmv72ctl "),
])
def test_help_and_version(args, text):
    run = ctl(*args, mainframe=None)
    assert run.returncode == 0
    assert run.stdout.startswith(text) or ("\n" + text) in run.stdout
