#!/usr/bin/env python3
"""The SARIF log of a call with several warnings, with and without -Werror: it
validates against the SARIF 2.1.0 schema kept in the fixtures, and its
results are the warnings of the same call in the compilers' form, file, line,
column, level, rule and text.
Exit 77 (skipped) when Python's jsonschema is missing."""
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

try:
    import jsonschema
except ImportError:
    print("jsonschema is missing (Debian: python3-jsonschema)")
    sys.exit(77)

program, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
with open(os.path.join(fixtures, "sarif-2.1.0-required.schema.json"), encoding="utf-8") as schema_file:
    schema = json.load(schema_file)

programs = {
    "flange.iso": open(os.path.join(fixtures, "programs", "flange.iso"), "rb").read(),
    "odd name %1.iso": b"N10 MSG (A)\r\nN20 XZ\r\nN30 M300 M05\r\n\x1aN40\r\n",
    "a.iso": b"DFS,P1001,A,\r\nN9 M30\r\n",
    "b.iso": b"DFS,P101,B,\r\nN9 M30\r\n",
}
failures = []
with tempfile.TemporaryDirectory() as directory:
    for name, content in programs.items():
        with open(os.path.join(directory, name), "wb") as file:
            file.write(content)
    names = list(programs)
    # Without -Werror each result is a warning; with it, an error, as the
    # compilers' form of the same call says.
    for as_errors in ([], ["-Werror"]):
        call = [program, "--subprogram", "--check"] + as_errors
        log_run = subprocess.run(call + ["--warnings-format=json"] + names, cwd=directory, capture_output=True)
        text_run = subprocess.run(call + names, cwd=directory, capture_output=True)
        if log_run.returncode != 1 or text_run.returncode != 1:
            failures.append(f"{as_errors}: exit statuses {log_run.returncode} and {text_run.returncode}, not 1")
        log = json.loads(log_run.stdout)
        validator = jsonschema.Draft4Validator(schema, format_checker=jsonschema.FormatChecker())
        for error in validator.iter_errors(log):
            failures.append(f"{as_errors}: not valid SARIF: {error.message} at {list(error.absolute_path)}")

        run = log["runs"][0]
        rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
        from_log = []
        for result in run["results"]:
            place = result["locations"][0]["physicalLocation"]
            if rules[result["ruleIndex"]] != result["ruleId"]:
                failures.append(f"rule index {result['ruleIndex']} is not {result['ruleId']}")
            name = urllib.parse.unquote(place["artifactLocation"]["uri"])
            region = place["region"]
            from_log.append((name, region["startLine"], region["startColumn"], result["level"],
                             result["message"]["text"], result["ruleId"]))
        from_text = []
        for line in text_run.stderr.decode().splitlines():
            found = re.fullmatch(r"(.*):(\d+):(\d+): (warning|error): (.*) \[-W(?:error=)?([a-z0-9-]+)\]", line)
            if found:
                name, row, column, level, text, rule = found.groups()
                from_text.append((name, int(row), int(column), level, text, rule))
        if not from_text or len({entry[0] for entry in from_text}) < 3:
            failures.append(f"{as_errors}: too few warnings to compare: {from_text}")
        if {entry[3] for entry in from_text} != {"error" if as_errors else "warning"}:
            failures.append(f"{as_errors}: the warnings are not all of the level asked for: {from_text}")
        if from_log != from_text:
            failures.append(f"{as_errors}: the log's results differ from the warnings:\n{from_log}\n{from_text}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
