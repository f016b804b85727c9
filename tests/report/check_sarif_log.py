#!/usr/bin/env python3
"""The SARIF logs of the program, validated against the official SARIF 2.1.0
schema kept in the fixtures and held to what code scanning needs: every log
of a call with warnings, with failures that have a place and failures that
have none, of a run over folder trees (one log for the whole call) and of
standard input. Their results are the warnings of the same call in the
compilers' form, file, line, column, rule and text, and the failures with
a place in their file, as errors; the failures without one are
notifications of an invocation that did not succeed. With and without
-Werror each warning's level is the text's. Each result's fingerprint is
the same in a second run and when a block is put in above it. Exit 77
(skipped) when Python's jsonschema is missing."""
import json
import os
import pathlib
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
with open(os.path.join(fixtures, "sarif-schema-2.1.0.json"), encoding="utf-8") as schema_file:
    schema = json.load(schema_file)
# The draft the schema names for itself.
Validator = jsonschema.validators.validator_for(schema)
Validator.check_schema(schema)
validator = Validator(schema, format_checker=getattr(Validator, "FORMAT_CHECKER", jsonschema.FormatChecker()))
FINGERPRINT = "cc300to850/v1"
failures = []


def sarif_of(call, cwd, what, stdin=None):
    """The one log a call writes on standard output, checked against the
    schema and against what code scanning needs of it."""
    run = subprocess.run([program] + call, cwd=cwd, capture_output=True, input=stdin)
    try:
        log = json.loads(run.stdout)
    except json.JSONDecodeError as error:
        failures.append(f"{what}: standard output is not one JSON document: {error}: {run.stdout[:200]!r}")
        return run, None
    for error in validator.iter_errors(log):
        failures.append(f"{what}: not valid SARIF: {error.message} at {list(error.absolute_path)}")
    if len(log.get("runs", [])) != 1:
        failures.append(f"{what}: not one run: {len(log.get('runs', []))}")
        return run, log
    sarif_run = log["runs"][0]
    base = sarif_run.get("originalUriBaseIds", {}).get("%SRCROOT%", {}).get("uri")
    if base != pathlib.Path(cwd).resolve().as_uri() + "/":
        failures.append(f"{what}: %SRCROOT% is {base!r}, not the working folder {cwd}")
    for rule in sarif_run["tool"]["driver"]["rules"]:
        if not rule.get("fullDescription", {}).get("text") or not rule.get("shortDescription", {}).get("text"):
            failures.append(f"{what}: rule {rule['id']} lacks a description: {rule}")
    notes = sarif_run["invocations"][0].get("toolExecutionNotifications", [])
    for place in ([loc for r in sarif_run["results"] for loc in r["locations"]] +
                  [loc for n in notes for loc in n["locations"]]):
        artifact = place["physicalLocation"]["artifactLocation"]
        uri = artifact["uri"]
        if uri == "-" or uri.startswith("file:///"):
            if "uriBaseId" in artifact:
                failures.append(f"{what}: {uri} has a base: {artifact}")
        elif artifact.get("uriBaseId") != "%SRCROOT%" or ":" in uri.split("/")[0] or "./" in "/" + uri:
            failures.append(f"{what}: relative {uri} is not a plain name under %SRCROOT%: {artifact}")
    fingerprints = []
    for result in sarif_run["results"]:
        region = result["locations"][0]["physicalLocation"]["region"]
        if region.get("endLine") != region["startLine"] or not region.get("endColumn", 0) > region["startColumn"]:
            failures.append(f"{what}: the region ends nowhere after its start: {region}")
        fingerprints.append(result.get("partialFingerprints", {}).get(FINGERPRINT))
    if None in fingerprints or len(set(fingerprints)) != len(fingerprints):
        failures.append(f"{what}: fingerprints missing or not distinct: {fingerprints}")
    return run, log


def uri_of(result):
    return result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]


def fingerprints_of(log):
    """Each warning's rule and line with its fingerprint, in order."""
    if log is None:
        return []
    return [(r.get("ruleId"), r["locations"][0]["physicalLocation"]["region"]["startLine"],
             r["partialFingerprints"][FINGERPRINT]) for r in log["runs"][0]["results"]]


programs = {
    "flange.iso": open(os.path.join(fixtures, "programs", "flange.iso"), "rb").read(),
    "odd name %1.iso": b"N10 MSG (A)\r\nN20 XZ\r\nN30 M300 M05\r\n\x1aN40\r\n",
    "a.iso": b"DFS,P1001,A,\r\nN9 M30\r\n",
    "b.iso": b"DFS,P101,B,\r\nN9 M30\r\n",
    "bad header.iso": b"N1 G0\r\n\r\n\nN2 G0\nDFS,P1001\r\n",
}
missing = "gone.iso"
with tempfile.TemporaryDirectory() as directory:
    for name, content in programs.items():
        with open(os.path.join(directory, name), "wb") as file:
            file.write(content)
    names = list(programs) + [missing]
    call = ["--subprogram", "--check"]
    log_run, log = sarif_of(call + ["--warnings-format=json"] + names, directory, "warnings and failures")
    text_run = subprocess.run([program] + call + names, cwd=directory, capture_output=True)
    if log_run.returncode != 1 or text_run.returncode != 1:
        failures.append(f"exit statuses {log_run.returncode} and {text_run.returncode}, not 1")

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
    # Names relative to the working folder stay as given, under %SRCROOT%.
    if errors_from_log != errors_from_text or not errors_from_text:
        failures.append(f"the log's errors differ from the text's:\n{errors_from_log}\n{errors_from_text}")
    if errors_from_text != [("bad header.iso", 5, 1, "a header block that cannot be translated (it needs three commas)")]:
        failures.append(f"the header's failure is not at the file's line 5: {errors_from_text}")
    if [(n[0], n[1]) for n in notified] != notified_in_text or any(n[2] != "error" for n in notified):
        failures.append(f"the notifications differ from the text's failures:\n{notified}\n{notified_in_text}")
    if [n[0] for n in notified_in_text] != [missing]:
        failures.append(f"the missing file is not the one failure without a place: {notified_in_text}")

    # Without -Werror each warning's result is a warning; with it, an error,
    # as the compilers' form of the same call says.
    for as_errors in ([], ["-Werror"]):
        call = ["--subprogram", "--check"] + as_errors
        _, leveled = sarif_of(call + ["--warnings-format=json"] + names, directory, f"{as_errors}")
        text_run = subprocess.run([program] + call + names, cwd=directory, capture_output=True)
        results = leveled["runs"][0]["results"]
        levels_in_log = [(urllib.parse.unquote(uri_of(r)),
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

# Folder trees and single files in one call give one log with all their
# results: relative names under %SRCROOT%, a full name as a file URI, and a
# name with a colon or a backslash as the plain file of the folder it is.
with tempfile.TemporaryDirectory() as directory:
    tree = {
        "tree/top.iso": b"DFS,P1,T,\r\nN9 M300\r\n",
        "tree/sub/deeper/low.iso": b"DFS,P2,T,\r\nN5 G0 Z0\r\nN9 M30 M05\r\n",
        "tree/sub/bad.iso": b"N1 G0\r\nDFS,P1001\r\n",
        "A:PART\\1.ISO": b"DFS,P3,T,\r\nN9 M300\r\n",
        "apart/full.iso": b"DFS,P4,T,\r\nN9 M300\r\n",
    }
    for name, content in tree.items():
        os.makedirs(os.path.join(directory, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(directory, name), "wb") as file:
            file.write(content)
    full = os.path.join(directory, "apart", "full.iso")
    for recursion in ("-r", "-R"):
        call = ["--main", "--check", "--warnings-format=json", recursion, "tree", "A:PART\\1.ISO", full]
        _, walked = sarif_of(call, directory, f"{recursion} over a tree")
        if walked is None:
            continue
        uris = sorted({uri_of(r) for r in walked["runs"][0]["results"]})
        wanted = sorted(["tree/top.iso", "tree/sub/deeper/low.iso", "tree/sub/bad.iso", "A%3APART%5C1.ISO",
                         pathlib.Path(full).as_uri()])
        if uris != wanted:
            failures.append(f"{recursion}: the log's files are not those of the call:\n{uris}\n{wanted}")

# Standard input is "-", with its warnings, and with a failure at its place.
with tempfile.TemporaryDirectory() as directory:
    for what, data, status in (("standard input", programs["odd name %1.iso"], 1),
                               ("standard input that fails", programs["bad header.iso"], 1)):
        run, piped = sarif_of(["--subprogram", "--check", "--warnings-format=json", "-"], directory, what, data)
        if piped is None:
            continue
        results = piped["runs"][0]["results"]
        if run.returncode != status or not results or {uri_of(r) for r in results} != {"-"}:
            failures.append(f"{what}: exit {run.returncode}, results {results}")

# The same program converted twice has the same fingerprints; a block put in
# above a warned block leaves its fingerprint alone though its line moves;
# two equal warned blocks have fingerprints of their own.
with tempfile.TemporaryDirectory() as directory:
    def fingerprints(content, what):
        with open(os.path.join(directory, "part.iso"), "wb") as file:
            file.write(content)
        return fingerprints_of(sarif_of(["-m", "--check", "--warnings-format=json", "part.iso"], directory, what)[1])

    before = b"DFS,P1,T,\r\nN5 G0 X1\r\nN9 M300\r\nN10 M30 M05\r\nN11 G0 Z1\r\nN10 M30 M05\r\n"
    first = fingerprints(before, "first run")
    second = fingerprints(before, "second run")
    inserted = fingerprints(before.replace(b"N5 G0 X1\r\n", b"N5 G0 X1\r\nN6 G1 X2 F0.2\r\n"), "block put in")
    if not first or first != second:
        failures.append(f"a second run changes the fingerprints:\n{first}\n{second}")
    moved = [(rule, line - 1, print_) for rule, line, print_ in inserted]
    if moved != first:
        failures.append(f"a block put in above changes the fingerprints:\n{first}\n{inserted}")
    cuts = [print_ for rule, _, print_ in first if rule == "m30-cut"]
    if len(cuts) != 2 or cuts[0] == cuts[1]:
        failures.append(f"two equal blocks do not have fingerprints of their own: {first}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
