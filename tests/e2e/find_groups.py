#!/usr/bin/env python3
"""Finds the end-to-end groups: every unittest.TestCase class with tests in a
*cases*.py file of the folder is one group, run as `python3 <file> <class>`.
Prints one "<file> <class>" line per group, in file and source order.

Reads the files without running them. Stops (exit status 1, one line per
problem, naming the file and the class) when a test would never run: a test
class in a file that is not a *cases*.py file, a TestCase class without tests
that no other class builds on, two groups of one name, a test function
outside a class, a *cases*.py file that does not run unittest.main().
  find_groups.py FOLDER"""
import ast
import fnmatch
import os
import sys

folder = sys.argv[1]
files = sorted(f for f in os.listdir(folder) if f.endswith(".py"))
classes = []  # (file, node), in file and source order
problems = []
for name in files:
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        tree = ast.parse(f.read(), name)
    runs_main = False
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and ast.unparse(node.func) == "unittest.main":
            runs_main = True
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            classes.append((name, node))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and node.name.startswith("test"):
            problems.append("%s: function %s is outside a TestCase class, so it never runs" % (name, node.name))
    if fnmatch.fnmatch(name, "*cases*.py") and not runs_main:
        problems.append("%s: does not run unittest.main(), so its groups would run nothing" % name)

bases = {node.name: [ast.unparse(b).split(".")[-1] for b in node.bases] for _, node in classes}
own_tests = {node.name: any(isinstance(m, (ast.FunctionDef, ast.AsyncFunctionDef)) and m.name.startswith("test")
                            for m in node.body) for _, node in classes}


def is_test_case(name, seen=()):
    if name in ("TestCase", "IsolatedAsyncioTestCase"):
        return True
    return name in bases and name not in seen and any(is_test_case(b, seen + (name,)) for b in bases[name])


def has_tests(name, seen=()):
    return name in own_tests and name not in seen and (
        own_tests[name] or any(has_tests(b, seen + (name,)) for b in bases[name]))


built_on = {b for bs in bases.values() for b in bs}
groups = {}
for name, node in classes:
    if not is_test_case(node.name):
        continue
    if not has_tests(node.name):
        if node.name not in built_on:
            problems.append("%s: TestCase class %s has no test method and no class builds on it" % (name, node.name))
        continue
    if not fnmatch.fnmatch(name, "*cases*.py"):
        problems.append("%s: TestCase class %s is not in a *cases*.py file, so it never runs" % (name, node.name))
    elif node.name in groups:
        problems.append("%s: TestCase class %s has the name of a group in %s" % (name, node.name, groups[node.name]))
    else:
        groups[node.name] = name
        print(name, node.name)

for line in problems:
    print("tests/e2e/" + line, file=sys.stderr)
sys.exit(1 if problems else 0)
