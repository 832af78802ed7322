"""A pytest plugin: with TMV72_PYTEST_SHARD=K/N only the K-th of every N
tests (1 to N, in the order pytest collects them) runs, so that N ctests
together run every test of the files and each of them stays short on a busy
machine. Without the variable every test runs.
"""

import os


def pytest_collection_modifyitems(config, items):
    shard = os.environ.get("TMV72_PYTEST_SHARD")
    if not shard:
        return
    try:
        k, n = (int(part) for part in shard.split("/"))
    except ValueError:
        raise ValueError("TMV72_PYTEST_SHARD is %r, not K/N" % shard) from None
    if not 1 <= k <= n:
        raise ValueError("TMV72_PYTEST_SHARD is %r: K must be from 1 to N" % shard)
    kept = [item for i, item in enumerate(items) if i % n == k - 1]
    config.hook.pytest_deselected(items=[item for i, item in enumerate(items) if i % n != k - 1])
    items[:] = kept
