#!/usr/bin/env python3
"""bench/ratios on saved results: which rate counts, which way the ratio goes."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "ratios")


def iteration(name, rate, unit="items_per_second"):
    return {"name": name, "run_name": name, "run_type": "iteration", unit: rate}


def aggregate(name, which, rate):
    return {"name": name + "_" + which, "run_name": name, "run_type": "aggregate",
            "aggregate_name": which, "items_per_second": rate}


def run_ratios(*results):
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, result in enumerate(results):
            path = os.path.join(folder, "%d.json" % i)
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"context": {}, "benchmarks": result}, f)
            paths.append(path)
        done = subprocess.run([sys.executable, SCRIPT] + paths, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    return done.returncode, done.stdout, done.stderr


def table_rows(stdout):
    return [line for line in stdout.splitlines() if line.startswith("| ") and "---" not in line]


class Ratios(unittest.TestCase):
    def test_ratio_is_ours_over_peer_and_the_median_counts(self):
        code, out, err = run_ratios([
            # repeated runs: the median aggregate counts, not the mean
            aggregate("jpeg/4096/420/q90/ours", "mean", 999e6),
            aggregate("jpeg/4096/420/q90/ours", "median", 300e6),
            aggregate("jpeg/4096/420/q90/turbo-float", "median", 200e6),
            aggregate("jpeg/4096/420/q90/stb_image", "median", 600e6),
            # single runs: the median of the iterations
            iteration("jpeg/2048/grey/q75/ours", 10e6),
            iteration("jpeg/2048/grey/q75/ours", 90e6),
            iteration("jpeg/2048/grey/q75/ours", 40e6),
            iteration("jpeg/2048/grey/q75/turbo-float", 20e6),
        ])
        self.assertEqual(code, 0, err)
        self.assertEqual(table_rows(out), [
            "| input | ours (M/s) | turbo-float | stb_image |",
            "| 4096/420/q90 | 300.0 | 1.50 | 0.50 |",
            "| 2048/grey/q75 | 40.0 | 2.00 |  |",
        ])

    def test_families_get_their_own_tables_and_failed_runs_are_named(self):
        # The inflater's benchmarks count bytes per second, not items.
        code, out, err = run_ratios(
            [iteration("png/2048/rgb/6/up/ours", 100e6), iteration("png/2048/rgb/6/up/libspng", 50e6)],
            [iteration("inflate/2048/rgb/6/up/ours", 300e6, "bytes_per_second"),
             {"name": "inflate/2048/rgb/6/up/zlib", "run_name": "inflate/2048/rgb/6/up/zlib",
              "run_type": "iteration", "error_occurred": True, "error_message": "zlib and ours disagree"},
             iteration("inflate/2048/rgb/6/up/libdeflate", 400e6, "bytes_per_second"),
             # an input without our run has no row
             iteration("inflate/4096/rgb/6/up/libdeflate", 400e6, "bytes_per_second")])
        self.assertEqual(code, 0, err)
        self.assertIn("### png:", out)
        self.assertIn("### inflate:", out)
        self.assertEqual(table_rows(out), [
            "| input | ours (M/s) | libspng |",
            "| 2048/rgb/6/up | 100.0 | 2.00 |",
            "| input | ours (M/s) | libdeflate |",
            "| 2048/rgb/6/up | 300.0 | 0.75 |",
        ])
        self.assertIn("inflate/2048/rgb/6/up/zlib failed: zlib and ours disagree", err)

    def test_unreadable_results_are_an_error(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
            f.write("{ not json")
            f.flush()
            done = subprocess.run([sys.executable, SCRIPT, f.name], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("cannot read " + f.name, done.stderr)


if __name__ == "__main__":
    unittest.main()
