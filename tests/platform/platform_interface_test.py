#!/usr/bin/env python3
"""Every method of the Platform interface is one a backend must write.

platform_interface_test.py COMPILER SOURCE_DIR

For every method src/platform/platform.h declares: the declaration is pure
(no default a backend could silently inherit), the backend template
(src/platform/template/template_platform.cpp) defines it, and the template
with that one definition taken out does not compile, because its class is
then abstract. The template as it stands compiles.
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import unittest

COMPILER = None
SOURCE_DIR = None

# Methods whose default every backend can share (the header says why): none.
SHARED_DEFAULTS = set()


def read(relative):
    with open(os.path.join(SOURCE_DIR, relative), encoding="utf-8") as f:
        return f.read()


def without_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def interface_methods(header):
    """(name, declaration) of each virtual method of class Platform but its
    destructor, each declaration from `virtual` to its `;` or body."""
    body = without_comments(header)
    start = body.index("class Platform {")
    end = body.index("\n};", start)
    methods = []
    for match in re.finditer(r"\bvirtual\b", body[start:end]):
        at = start + match.start()
        stop = min(i for i in (body.find(";", at), body.find("{", at)) if i >= 0)
        declaration = " ".join(body[at:stop + 1].split())
        name = re.search(r"(~?\w+)\s*\(", declaration).group(1)
        if not name.startswith("~"):
            methods.append((name, declaration))
    return methods


def definition_lines(source, name):
    """The line range [first, last] of the method's definition in the
    template: from the line that names it with `override` to its body's
    closing brace."""
    lines = source.split("\n")
    for first, line in enumerate(lines):
        if not re.match(r"^  \S[^/]*\b%s\(" % re.escape(name), line):
            continue
        depth = 0
        opened = False
        for last in range(first, len(lines)):
            depth += lines[last].count("{") - lines[last].count("}")
            opened = opened or "{" in lines[last]
            if opened and depth == 0:
                return first, last
    return None


def compile_source(source):
    result = subprocess.run(
        [COMPILER, "-std=c++17", "-fsyntax-only", "-I", os.path.join(SOURCE_DIR, "src"), "-x", "c++",
         "-"],
        input=source, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class PlatformInterface(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.methods = interface_methods(read("src/platform/platform.h"))
        cls.template = read("src/platform/template/template_platform.cpp")

    def test_the_header_declares_the_interface(self):
        names = [name for name, _ in self.methods]
        # A sample the shell cannot do without: the parse found the class.
        for name in ("registerWindowClass", "peekMessage", "waitMessage", "messageBox"):
            self.assertIn(name, names)

    def test_every_method_is_pure(self):
        for name, declaration in self.methods:
            if name in SHARED_DEFAULTS:
                continue
            with self.subTest(method=name):
                self.assertRegex(declaration, r"=\s*0\s*;$",
                                 "has a default a backend would inherit: " + declaration)

    def test_the_template_compiles(self):
        status, output = compile_source(self.template)
        self.assertEqual(status, 0, output)

    def test_a_backend_without_any_one_method_does_not_compile(self):
        cut = {}
        for name, _ in self.methods:
            if name in SHARED_DEFAULTS:
                continue
            lines = definition_lines(self.template, name)
            with self.subTest(method=name):
                self.assertIsNotNone(lines, "the template does not define " + name)
            if lines:
                kept = self.template.split("\n")
                del kept[lines[0]:lines[1] + 1]
                cut[name] = "\n".join(kept)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = dict(zip(cut, pool.map(compile_source, cut.values())))
        for name, (status, output) in results.items():
            with self.subTest(method=name):
                self.assertNotEqual(status, 0, "compiles without " + name)
                # The compiler names the method it finds missing: gcc as
                # "virtual ... Platform::NAME(...)" among the functions pure
                # within the class, clang as "unimplemented pure virtual
                # method 'NAME'".
                self.assertIn("abstract", output)
                self.assertRegex(output, r"Platform::%s\(|pure virtual method '%s'"
                                 % (re.escape(name), re.escape(name)), output)


if __name__ == "__main__":
    COMPILER, SOURCE_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
