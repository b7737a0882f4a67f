"""What a newcomer does first."""

import os
import re
import signal
import subprocess
import sys

import pytest
import spoolss
from support import ROOT, open_printer

pytestmark = pytest.mark.release_only


def test_the_readme_works_after_pip_install(tmp_path, server, spooler):
    python, clean = tmp_path / "venv/bin/python", {"PATH": os.environ["PATH"]}
    subprocess.run(
        [sys.executable, "-m", "venv", "--system-site-packages", python.parents[1]], check=True
    )
    pip = [python, "-m", "pip", "install", "-q", "--no-index", "--no-build-isolation", ROOT]
    subprocess.run(pip, check=True, env=clean)

    blocks = re.findall(r"```python\n(.*?)```", (ROOT / "README.md").read_text("utf-8"), re.DOTALL)
    program = "".join(blocks).replace("ncacn_ip_tcp:printhost", server.binding)
    server.password = "secret"
    environment = clean | {"PRINT_PASSWORD": server.password}
    subprocess.run([python, "-c", program], check=True, env=environment, cwd=tmp_path)
    assert [(job.name, job.data) for job in spooler.jobs] == [("Hello", b"Hello, printer\f")]


@pytest.mark.parametrize(
    "command, last_words",
    [(["examples/print_document.py"], "3 pages"), (["bench/bench.py", "--scale=0"], "last tenth")],
)
def test_the_demo_and_the_benchmark_run(command, last_words):
    shown = subprocess.check_output([sys.executable, *command], cwd=ROOT, encoding="utf-8")
    assert last_words in shown.splitlines()[-1]


def test_the_loopback_server_runs_on_its_own():
    environment = os.environ | {"PYTHONPATH": f"{ROOT / 'build/python'}:{ROOT / 'tests'}"}
    command = [sys.executable, "-m", "loopback"]
    with subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, text=True) as server:
        binding = server.stdout.readline().split()[-1]
        open_printer(spoolss.spoolss(binding))
        server.send_signal(signal.SIGINT)
        assert server.wait(10) == 0


def test_the_readme_lists_every_code_of_the_ndr_errors():
    header = (ROOT / "runtime/ndr/error.h").read_text("utf-8")
    named = dict(re.findall(r"(\w+) = (\d+),", header))
    texts = dict(re.findall(r"case Error::(\w+): return \"(.*)\";", header))
    listed = re.findall(r"^\| (\d+) \| (.*) \|$", (ROOT / "README.md").read_text("utf-8"), re.M)
    assert listed == [(named[name], text.replace('\\"', '"')) for name, text in texts.items()]
