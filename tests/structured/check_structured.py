#!/usr/bin/env python3
"""Checks the structured forms against the text log of the same run.

For generated captures in every input form and several system kinds: the --json
stream parses line by line (jq and Python), its message objects correspond one to
one and in order to the message lines of the text log (same raw words, same text),
its summary equals the text summary; the CSV parses into as many rows as there are
message lines; a talkgroup filter keeps exactly the messages that hold the
talkgroup; and the activity report's counts equal counts made here from the JSON
stream.

Usage: check_structured.py OSWLOG OSWGEN
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

MESSAGE_LINE = re.compile(r"^([0-9A-F]{3}) ([GI]) ([0-9A-F]{4})  (.*)$")
RAW_LINE = re.compile(r"^([0-9A-F]{3}) ([GI]) ([0-9A-F]{4})$")
FORMS = {"4": [], "6": ["-6"], "text": ["-T"], "columns": ["-A"]}
KINDS = ["newer", "900", "fleet", "hybrid", "vhf", "old"]

failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")


def run(program, args, capture):
    with open(capture, "rb") as stdin:
        done = subprocess.run([program] + args, stdin=stdin, capture_output=True, check=False)
    return done.stdout.decode("latin-1"), done.stderr.decode("latin-1"), done.returncode


def lines_of(text):
    return text.replace("\r\n", "\n").split("\n")


def text_messages(log):
    """The message lines of a text log, each with the raw form of its second line."""
    messages = []
    lines = lines_of(log)
    for i, line in enumerate(lines):
        m = MESSAGE_LINE.match(line)
        if not m or (m.group(1) == "2F8" and m.group(4) == "Idle"):
            continue
        messages.append({"raw": [m.group(1, 2, 3)], "text": m.group(4), "index": i})
    for n, message in enumerate(messages):
        end = messages[n + 1]["index"] if n + 1 < len(messages) else len(lines)
        for line in lines[message["index"] + 1:end]:
            r = RAW_LINE.match(line)
            if r:
                message["raw"].append(r.group(1, 2, 3))
                break
    return messages


def word_raw(word):
    return (word["cmd"], "G" if word["group"] else "I", word["id"])


def text_summary(log, errors):
    """The values of the text summary, in the JSON summary's terms."""
    summary = {}
    lines = lines_of(log)
    start = max(i for i, line in enumerate(lines) if line.startswith("Summary: "))
    parts = lines[start][len("Summary: "):].split(", ")
    system = parts[0].split(" ")[-1]
    summary["system"] = system if re.fullmatch(r"[0-9A-F]{4}", system) else None
    site = parts[1].split(" ")[-1]
    summary["latest_site"] = int(site) if site.lstrip("-").isdigit() else None

    def flag(part):
        return part.endswith("yes") or (part.endswith(" seen") and not part.endswith("not seen"))

    summary["one_word_system_id"] = flag(parts[2])
    summary["cw_identification"] = flag(parts[3])
    summary["site_identifier_text"] = None
    summary["sites"] = []
    summary["fleet_map_mismatch"] = False
    summary["repeat_alerts"] = 0
    for line in lines[start + 1:]:
        m = re.match(r'^Site identifier text: "(.*)"$', line)
        if m:
            summary["site_identifier_text"] = m.group(1)
        if line.startswith("Sites heard"):
            summary["sites"] = [int(n) for n in line.split(":")[1].split() if n.isdigit()]
        if line.startswith("Warning: some IDs"):
            summary["fleet_map_mismatch"] = True
        m = re.match(r"^Warning: (\d+) ", line)
        if m:
            summary["repeat_alerts"] = int(m.group(1))
    m = re.search(r"([\d,]+) OSW's; ([\d,]+) table lookups \(([\d.]+) per OSW\)", errors)
    summary["statistics"] = None
    if m:
        summary["statistics"] = {
            "searches": int(m.group(1).replace(",", "")),
            "table_lookups": int(m.group(2).replace(",", "")),
            "per_search": float(m.group(3)),
        }
    return summary


def parse_json_stream(case, stream):
    objects = []
    for number, line in enumerate(lines_of(stream)):
        if line == "":
            continue
        try:
            objects.append(json.loads(line))
        except json.JSONDecodeError as error:
            fail(case, f"line {number + 1} is not JSON: {error}: {line[:120]}")
            return []
    jq = subprocess.run(["jq", "-c", "."], input=stream.encode("utf-8"), capture_output=True, check=False)
    if jq.returncode != 0:
        fail(case, "jq rejects the stream: " + jq.stderr.decode("utf-8", "replace")[:200])
    return objects


def check_json(case, log, errors, objects):
    expected = text_messages(log)
    got = [o for o in objects if o.get("type") == "message"]
    if len(got) != len(expected):
        fail(case, f"{len(got)} message objects, {len(expected)} message lines")
    for n, (o, e) in enumerate(zip(got, expected)):
        raws = [word_raw(w) for w in o["words"]]
        if o["text"] != e["text"] or raws != e["raw"][: len(raws)] or len(raws) != len(e["raw"]):
            fail(case, f"message {n + 1} differs: {o['text']!r} {raws} / {e['text']!r} {e['raw']}")
            break
        for name, value in o["fields"].items():
            # Every value shown in hexadecimal or in decimal stands in the text.
            if isinstance(value, str) and re.fullmatch(r"[0-9A-F]{1,4}", value) and value not in o["text"]:
                fail(case, f"message {n + 1}: field {name} {value} not in {o['text']!r}")
            if type(value) is int and not name.endswith("_dec") and str(value) not in o["text"]:
                fail(case, f"message {n + 1}: field {name} {value} not in {o['text']!r}")
    if not objects or objects[0].get("type") != "header":
        fail(case, "the stream does not start with the header")
    summaries = [o for o in objects if o.get("type") == "summary"]
    if len(summaries) != 1:
        fail(case, f"{len(summaries)} summary objects")
        return
    summary = dict(summaries[0])
    for key in ("type", "system_dec"):
        summary.pop(key, None)
    if summary.get("statistics"):
        summary["statistics"]["per_search"] = float(summary["statistics"]["per_search"])
    want = text_summary(log, errors)
    if summary != want:
        fail(case, f"summary differs: {summary} / {want}")


def check_csv(case, log, stream):
    rows = list(csv.reader(io.StringIO(stream.replace("\r\n", "\n"))))
    expected = text_messages(log)
    if not rows or rows[0][:3] != ["record", "offset", "time"]:
        fail(case, "the CSV has no heading row")
        return
    if len(rows) - 1 != len(expected):
        fail(case, f"{len(rows) - 1} CSV rows, {len(expected)} message lines")
        return
    text_column = rows[0].index("text")
    for n, (row, e) in enumerate(zip(rows[1:], expected)):
        if len(row) != len(rows[0]) or row[text_column] != e["text"]:
            fail(case, f"CSV row {n + 1} differs: {row} / {e['text']!r}")
            break


def talkgroups_of(message):
    return {v for k, v in message["fields"].items() if k in ("talkgroup", "talkgroup_2")}


def check_filter(case, program, args, capture, objects):
    messages = [o for o in objects if o.get("type") == "message"]
    counts = {}
    for message in messages:
        for talkgroup in talkgroups_of(message):
            counts[talkgroup] = counts.get(talkgroup, 0) + 1
    if not counts:
        return
    talkgroup = max(counts, key=counts.get)
    out, _, _ = run(program, args + ["--json", "--talkgroup=" + talkgroup], capture)
    kept = [o for o in parse_json_stream(case + " filtered", out) if o.get("type") == "message"]
    if any(talkgroup not in talkgroups_of(o) for o in kept):
        fail(case, f"the filter on talkgroup {talkgroup} kept a message without it")
    want = [(o["record"], o["text"]) for o in messages if talkgroup in talkgroups_of(o)]
    if [(o["record"], o["text"]) for o in kept] != want:
        fail(case, f"the filter on talkgroup {talkgroup} kept {len(kept)} messages of {len(want)}")
    log, _, _ = run(program, args + ["--talkgroup=" + talkgroup], capture)
    if len(text_messages(log)) != len(want):
        fail(case, f"the filtered text log has {len(text_messages(log))} messages of {len(want)}")


CALL_WINDOW = 1000


def expected_activity(messages):
    """The activity counts made from the message objects, by the manual page's rules."""
    talkgroups, radios, channels, tg_radio, tg_channel = {}, {}, {}, set(), {}
    for m in messages:
        f, name, record = m["fields"], m["name"], m["record"]
        tg = f.get("talkgroup_dec")
        radio = f.get("radio_dec")
        channel = f.get("channel", f.get("output_channel"))
        grant = name == "group_voice_grant"
        update = name == "group_call_update"
        private = name == "private_call_grant"
        if tg is not None:
            t = talkgroups.setdefault(tg, {"calls": 0, "grants": 0, "updates": 0, "radios": 0, "channels": 0,
                                           "messages": 0, "first_record": record})
            t["messages"] += 1
            t["last_record"] = record
            t["grants"] += grant
            t["updates"] += update
            if radio is not None and (tg, radio) not in tg_radio:
                tg_radio.add((tg, radio))
                t["radios"] += 1
                radios.setdefault(radio, {}).setdefault("talkgroups", 0)
                radios[radio]["talkgroups"] += 1
            if channel is not None:
                pair = tg_channel.get((tg, channel))
                if pair is None:
                    pair = tg_channel[(tg, channel)] = {"last": 0, "calls": 0}
                    t["channels"] += 1
                if grant or update:
                    if not (pair["last"] != 0 and record - pair["last"] <= CALL_WINDOW):
                        t["calls"] += 1
                        pair["calls"] += 1
                        channels.setdefault(channel, {}).setdefault("calls", 0)
                        channels[channel]["calls"] += 1
                    pair["last"] = record
        if radio is not None:
            r = radios.setdefault(radio, {})
            for key in ("talkgroups", "grants", "affiliations", "statuses", "emergencies", "messages"):
                r.setdefault(key, 0)
            r["messages"] += 1
            r["grants"] += grant or private
            r["affiliations"] += name == "affiliation"
            r["statuses"] += name == "status_message"
            r["emergencies"] += name.startswith("emergency")
        if channel is not None:
            c = channels.setdefault(channel, {})
            for key in ("grants", "calls", "messages"):
                c.setdefault(key, 0)
            c["messages"] += 1
            c["grants"] += grant or private
    for (tg, channel), pair in tg_channel.items():
        c = channels[channel]
        best = c.get("busiest")
        if pair["calls"] and (best is None or pair["calls"] > best[1] or (pair["calls"] == best[1] and tg < best[0])):
            c["busiest"] = (tg, pair["calls"])
    return talkgroups, radios, channels


def check_activity(case, program, args, capture, objects):
    out, _, _ = run(program, args + ["--json", "--activity"], capture)
    reports = [o for o in parse_json_stream(case + " activity", out) if o.get("type") == "activity"]
    if len(reports) != 1:
        fail(case, f"{len(reports)} activity objects")
        return
    report = reports[0]
    talkgroups, radios, channels = expected_activity([o for o in objects if o.get("type") == "message"])
    got = {t["talkgroup_dec"]: {k: t[k] for k in ("calls", "grants", "updates", "radios", "channels", "messages",
                                                   "first_record", "last_record")} for t in report["talkgroups"]}
    if got != talkgroups:
        fail(case, "the talkgroup activity differs from the messages' counts")
    got = {r["radio_dec"]: {k: r[k] for k in ("talkgroups", "grants", "affiliations", "statuses", "emergencies",
                                               "messages")} for r in report["radios"]}
    if got != radios:
        fail(case, "the radio activity differs from the messages' counts")
    got = {}
    for c in report["channels"]:
        got[c["channel"]] = {k: c[k] for k in ("grants", "calls", "messages")}
        if c["busiest_talkgroup"] is not None:
            got[c["channel"]]["busiest"] = (int(c["busiest_talkgroup"], 16), c["busiest_talkgroup_calls"])
    if got != channels:
        fail(case, "the channel activity differs from the messages' counts")
    calls = [t["calls"] for t in report["talkgroups"]]
    if calls != sorted(calls, reverse=True):
        fail(case, "the talkgroups are not sorted busiest first")
    log, _, _ = run(program, args + ["--activity"], capture)
    lines = lines_of(log)
    start = next((i for i, line in enumerate(lines) if line.startswith("Activity by talkgroup")), None)
    if start is None:
        fail(case, "the text log has no activity report")
        return
    width = max(len(line) for line in lines[start:])
    if width > 100:
        fail(case, f"a line of the text report is {width} characters wide")


def main():
    program, generator = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        shutil.copy(program, os.path.join(work, "oswlog"))
        program = os.path.join(work, "oswlog")
        seed = 0
        for form, args in FORMS.items():
            for kind in KINDS:
                seed += 1
                case = f"{kind} in form {form} (seed {seed})"
                capture = os.path.join(work, "capture")
                fleetmap = os.path.join(work, "fleetmap.txt")
                if os.path.exists(fleetmap):
                    os.remove(fleetmap)
                # The old kind sends no system ID, so no fleet-map line can name it.
                with_map = [] if kind == "old" else ["--fleetmap", fleetmap]
                with open(capture, "wb") as out:
                    subprocess.run([generator, "--seed", str(seed), "--words", "6000", "--traffic", "300",
                                    "--format", form, "--kind", kind] + with_map, stdout=out, check=True)
                log, errors, code = run(program, args, capture)
                stream, _, json_code = run(program, args + ["--json"], capture)
                if code != json_code:
                    fail(case, f"exit code {json_code} with --json, {code} without")
                objects = parse_json_stream(case, stream)
                check_json(case, log, errors, objects)
                table, _, _ = run(program, args + ["--csv"], capture)
                check_csv(case, log, table)
                check_filter(case, program, args, capture, objects)
                check_activity(case, program, args, capture, objects)
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
