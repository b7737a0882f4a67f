import gc

import gavroc
import loopback
import pytest
import spoolss


def pytest_configure(config):
    config.addinivalue_line("markers", "release_only: says nothing new under the sanitizers")


@pytest.fixture
def no_leak():
    """Fails a test that leaves blocks of the allocator behind."""
    gc.collect()
    before = gavroc.live_blocks()
    yield
    gc.collect()
    assert gavroc.live_blocks() <= before


@pytest.fixture
def spooler():
    return loopback.Spooler()


@pytest.fixture
def server(spooler):
    with loopback.Server(spooler) as server:
        yield server


@pytest.fixture
def connection(server):
    return spoolss.spoolss(server.binding)
