#!/usr/bin/env python3
"""Fails when a CTest entry of the build tree has no TIMEOUT.
  check_time_limits.py <ctest> <build dir>"""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
out = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True, check=True)
tests = json.loads(out.stdout)["tests"]
limits = {t["name"]: next((p["value"] for p in t.get("properties", []) if p["name"] == "TIMEOUT"), None)
          for t in tests}
missing = sorted(name for name, limit in limits.items() if not limit)
if not tests or missing:
    print("entries without a TIMEOUT: %s" % (", ".join(missing) or "(no entries found)"))
    sys.exit(1)
print("%d entries, each with a TIMEOUT (%s s at most)" % (len(limits), max(limits.values())))
