#!/usr/bin/env python3
"""The SARIF log of a call with several warnings and failures: it validates
against the SARIF 2.1.0 schema kept in the fixtures, its results are the
warnings of the same call in the compilers' form, file, line, column, rule
and text, and the failures with a place in their file, as errors; the
failures without one are notifications of an invocation that did not
succeed. With and without -Werror each warning's level is the text's.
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
    "bad header.iso": b"N1 G0\r\n\r\n\nN2 G0\nDFS,P1001\r\n",
}
missing = "gone.iso"
failures = []
with tempfile.TemporaryDirectory() as directory:
    for name, content in programs.items():
        with open(os.path.join(directory, name), "wb") as file:
            file.write(content)
    names = list(programs) + [missing]
    call = [program, "--subprogram", "--check"]
    log_run = subprocess.run(call + ["--warnings-format=json"] + names, cwd=directory, capture_output=True)
    text_run = subprocess.run(call + names, cwd=directory, capture_output=True)
    if log_run.returncode != 1 or text_run.returncode != 1:
        failures.append(f"exit statuses {log_run.returncode} and {text_run.returncode}, not 1")
    log = json.loads(log_run.stdout)
    validator = jsonschema.Draft4Validator(schema, format_checker=jsonschema.FormatChecker())
    for error in validator.iter_errors(log):
        failures.append(f"not valid SARIF: {error.message} at {list(error.absolute_path)}")

    run = log["runs"][0]
    rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
    from_log = []
    errors_from_log = []
    for result in run["results"]:
        place = result["locations"][0]["physicalLocation"]
        if "ruleId" not in result:
            if result.get("level") != "error":
                failures.append(f"a result without a rule is not an error: {result}")
            region = place["region"]
            errors_from_log.append((urllib.parse.unquote(place["artifactLocation"]["uri"]), region["startLine"],
                                    region["startColumn"], result["message"]["text"]))
            continue
        if rules[result["ruleIndex"]] != result["ruleId"]:
            failures.append(f"rule index {result['ruleIndex']} is not {result['ruleId']}")
        name = urllib.parse.unquote(place["artifactLocation"]["uri"])
        region = place["region"]
        from_log.append((name, region["startLine"], region["startColumn"], result["message"]["text"],
                         result["ruleId"]))
    invocations = run.get("invocations", [])
    if not invocations or invocations[0].get("executionSuccessful") is not False:
        failures.append(f"the invocation is not marked as failed: {invocations}")
    notified = [(urllib.parse.unquote(note["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]),
                 note["message"]["text"], note.get("level"))
                for note in (invocations[0].get("toolExecutionNotifications", []) if invocations else [])]
    from_text = []
    errors_from_text = []
    notified_in_text = []
    for line in text_run.stderr.decode().splitlines():
        placed = re.fullmatch(r"(.*):(\d+):(\d+): error: (.*)", line)
        if placed:
            name, row, column, text = placed.groups()
            errors_from_text.append((name, int(row), int(column), text))
            continue
        unplaced = re.fullmatch(r"(.*): error: (.*)", line)
        if unplaced:
            notified_in_text.append(unplaced.groups())
            continue
        found = re.fullmatch(r"(.*):(\d+):(\d+): warning: (.*) \[-W([a-z0-9-]+)\]", line)
        if found:
            name, row, column, text, rule = found.groups()
            from_text.append((name, int(row), int(column), text, rule))
    if not from_text or len({entry[0] for entry in from_text}) < 3:
        failures.append(f"too few warnings to compare: {from_text}")
    if from_log != from_text:
        failures.append(f"the log's results differ from the warnings:\n{from_log}\n{from_text}")
    # The log names the files by their full paths, the text as given.
    def base(path):
        return path.rsplit("/", 1)[-1]
    if [(base(e[0]),) + e[1:] for e in errors_from_log] != errors_from_text or not errors_from_text:
        failures.append(f"the log's errors differ from the text's:\n{errors_from_log}\n{errors_from_text}")
    if errors_from_text != [("bad header.iso", 5, 1, "a header block that cannot be translated (it needs three commas)")]:
        failures.append(f"the header's failure is not at the file's line 5: {errors_from_text}")
    if [(base(n[0]), n[1]) for n in notified] != notified_in_text or any(n[2] != "error" for n in notified):
        failures.append(f"the notifications differ from the text's failures:\n{notified}\n{notified_in_text}")
    if [n[0] for n in notified_in_text] != [missing]:
        failures.append(f"the missing file is not the one failure without a place: {notified_in_text}")

    # Without -Werror each warning's result is a warning; with it, an error,
    # as the compilers' form of the same call says.
    for as_errors in ([], ["-Werror"]):
        call = [program, "--subprogram", "--check"] + as_errors
        log_run = subprocess.run(call + ["--warnings-format=json"] + names, cwd=directory, capture_output=True)
        text_run = subprocess.run(call + names, cwd=directory, capture_output=True)
        results = json.loads(log_run.stdout)["runs"][0]["results"]
        levels_in_log = [(urllib.parse.unquote(r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]),
                          r["locations"][0]["physicalLocation"]["region"]["startLine"], r["level"], r["ruleId"])
                         for r in results if "ruleId" in r]
        levels_in_text = []
        for line in text_run.stderr.decode().splitlines():
            found = re.fullmatch(r"(.*):(\d+):(\d+): (warning|error): (.*) \[-W(?:error=)?([a-z0-9-]+)\]", line)
            if found:
                levels_in_text.append((found[1], int(found[2]), found[4], found[6]))
        if not levels_in_text or {entry[2] for entry in levels_in_text} != {"error" if as_errors else "warning"}:
            failures.append(f"{as_errors}: the warnings are not all of the level asked for: {levels_in_text}")
        if levels_in_log != levels_in_text:
            failures.append(f"{as_errors}: the log's levels differ from the text's:\n{levels_in_log}\n{levels_in_text}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
