#!/usr/bin/env python3
"""vxdbg: the runner's remote debugger, a command line over its debug link.

    scripts/run -game data.win -debugport 6510      (in one terminal)
    tools/vxdbg/vxdbg.py --port 6510                (in another)

Commands at the prompt:
    list [text]            the code entries (with bytecode) whose name holds text
    source <entry>         the entry's source text with line numbers
    break <entry> <line>   a breakpoint on the first instruction of that line
    break <entry> <line> if <expression>
                           the same, stopping only when the expression holds
    watch <expression>     the expression's value where the game stands
    clear [<entry> <line>] removes one breakpoint, or all of them
    pause | resume         holds or lets the game go
    step [into|over|out]   one line (over by default), then where
    where                  the code entry, line and text where the game stands
    stack                  the same with arguments and locals, then every caller
    vars [id]              an instance's variables (default: the running code's self)
    members <handle>       the members of a struct whose address a value showed
    restart | quit         restarts the game / ends the game and this client
    ds KIND INDEX [PAGE]   a data structure's contents (KIND: list, map, stack,
                           queue, priority, grid); large ones a page of 50
                           entries (a grid: one column) at a time
    ds set KIND INDEX POS [ROW] VALUE
                           replaces one element (ROW for grids only); VALUE
                           "quoted" is a string, a number a real
    status                 frame rate, memory, the log since the last status
    buffer <index> <page>  1024 bytes of a script buffer, as hex
    pixels texture|surface <id> <out.png>
                           the pixels of a texture or surface, as a PNG file

Watches and conditions are compiled by the expression front end, the
`vxexpr` tool built beside this file (tools/vxdbg/Watch_Expression.*), which
assembles them with the project's bytecode assembler; --vxexpr names it.

Only the Python standard library is used. The module's functions and
classes (Debugger, the parsers) are also what the project's tests drive.
"""
import argparse
import glob
import os
import socket
import struct
import subprocess
import sys
import time
import zlib

MAGIC = 0xBE11C0DE
MARKER = 44
GREETING = b"DV:Roradi-Connect\0"
HANDSHAKE_REPLY = struct.pack("<4I", 0x5AC0FFEE, 0x0D15EA5E, 16, 0)
HANDSHAKE_ACCEPT = struct.pack("<3I", 0xACCE5501, 0x600DF00D, 12)
UNSET = 0x00FFFFFF
STEP_MODES = {"into": 0, "over": 1, "out": 2}

# Snapshot flag bits.
FLAG_INSTANCES, FLAG_RENDER, FLAG_TEXTURES, FLAG_GLOBALS = 0x01, 0x02, 0x04, 0x08
SNAP_LOCALS, SNAP_SELF, SNAP_STACK = 0x10, 0x20, 0x40

# The debugger's data-structure kinds and the page size of their contents.
DS_KINDS = {"list": 0, "map": 1, "stack": 2, "queue": 3, "priority": 4, "grid": 5}
DS_PAGE = 50


class Reader:
    """Little-endian fields read in order from bytes."""

    def __init__(self, data, at=0):
        self.data = data
        self.at = at

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def u32(self):
        return self.take("I")

    def s32(self):
        return self.take("i")

    def u64(self):
        return self.take("Q")

    def f64(self):
        return self.take("d")

    def string(self):
        """A string field: u32 length + 1, then the text and its NUL."""
        n = self.u32()
        raw = self.data[self.at:self.at + n]
        self.at += n
        return raw[:-1].decode("utf-8", "replace") if n else ""

    def left(self):
        return len(self.data) - self.at


def parse_value(r):
    """One value of the debug value encoding: (kind word, payload)."""
    kind = r.u32()
    k = kind & 0x0FFFFFFF
    if k in (0, 13):
        return kind, r.f64()
    if k == 1:
        return kind, r.string()
    if k in (2, 3, 10, 15):
        return kind, r.u64()
    if k == 6:
        return kind, (r.u64(), r.s32())
    if k == 7:
        return kind, r.s32()
    return kind, None


def format_value(value):
    """A value of the debug value encoding as text."""
    kind, payload = value
    k = kind & 0x0FFFFFFF
    if k == 0:
        return "%.15g" % payload
    if k == 1:
        return '"%s"' % payload
    if k == 13:
        return "true" if payload else "false"
    if k in (7, 10):
        return str(payload)
    if k in (2, 3, 15):
        return "%s@0x%x" % ({2: "array", 3: "ptr", 15: "ref"}[k], payload)
    if k == 6:
        return "object@0x%x (kind %d)" % payload
    return {5: "undefined", 12: "null"}.get(k, "kind 0x%x" % kind)


def parse_ds_section(r, kind):
    """One section of the data-structure contents (command 13): None for a
    structure that does not exist; a grid as {"width", "height", "columns"
    (lists of cells)}; the other kinds as {"size", "entries"}, a map entry
    being (key, value) and a priority entry (value, priority)."""
    first = r.u32()
    if first == 0xFFFFFFFF:
        return None
    if kind == DS_KINDS["grid"]:
        height, columns = r.u32(), r.u32()
        return {"width": first, "height": height,
                "columns": [[parse_value(r) for _ in range(height)] for _ in range(columns)]}
    entries = []
    for _ in range(r.u32()):
        if kind == DS_KINDS["map"]:
            entries.append((parse_value(r), parse_value(r)))
        elif kind == DS_KINDS["priority"]:
            entries.append((parse_value(r), r.f64()))
        else:
            entries.append(parse_value(r))
    return {"size": first, "entries": entries}


def edit_value(text):
    """The value typed for an edit: "quoted" is a string, a number a real,
    anything else the string as typed."""
    if len(text) >= 2 and text[0] == text[-1] == '"':
        return text[1:-1]
    try:
        return float(text)
    except ValueError:
        return text


def parse_object_ref(r):
    """An instance id, or ('value', encoded value) for anything else."""
    word = r.u32()
    if word != 0xFFFFFFFF:
        return word
    return ("value", parse_value(r))


def parse_snapshot(r, flags, layer_mode=True):
    """The full snapshot (command 11 while paused) as a dict."""
    snap = {}
    code = r.u64()
    snap["code"] = code
    if code != 0xFFFFFFFFFFFFFFFF:
        snap["pc"] = r.u32()
        snap["self"] = parse_object_ref(r)
        snap["other"] = parse_object_ref(r)
        snap["locals"] = parse_locals(r)
        snap["self_variables"] = parse_instance_variables(r, layer_mode) if r.u32() == 1 else None
        snap["stack"] = parse_call_stack(r)
    snap.update(parse_short_snapshot(r, flags, full=True))
    return snap


def parse_short_snapshot(r, flags, full=False):
    snap = {"globals": []}
    for _ in range(r.u32()):
        snap["globals"].append((r.s32(), parse_value(r)))
    if full:
        snap["log"] = r.string()
    snap["ds_sizes"] = [r.u32() for _ in range(6)]
    snap["instances"] = [r.take("II") for _ in range(r.u32())]
    if full:
        words = r.u32()
        snap["render"] = [r.u32() for _ in range(words)]
        textures, surfaces = r.u32(), r.u32()
        snap["textures"] = [r.s32() for _ in range(textures)]
        snap["surfaces"] = [r.take("ii") for _ in range(surfaces)]
        snap["error"] = r.string()
    return snap


# The instance-variables section: (name, struct format) in order; the
# twelve alarms after image_yscale, the physics block after sprite_yoffset,
# layer (layer-mode games only) after timeline_loop.
INSTANCE_FIELDS = (
    [("id", "I"), ("object_index", "I")]
    + [(n, "f") for n in ("x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed",
                          "speed", "xprevious", "yprevious")]
    + [("sprite_index", "I"), ("image_alpha", "f"), ("image_angle", "f"), ("image_blend", "I"),
       ("image_index", "f"), ("image_number", "I"), ("image_speed", "f"), ("image_xscale", "f"),
       ("image_yscale", "f")]
    + [("alarm[%d]" % i, "I") for i in range(12)]
    + [("path_index", "I"), ("path_position", "f"), ("path_positionprevious", "f"), ("path_endaction", "I"),
       ("path_scale", "f"), ("path_speed", "f"), ("path_orientation", "f"), ("xstart", "f"), ("ystart", "f"),
       ("persistent", "I"), ("depth", "f"), ("visible", "I"), ("mask_index", "i"), ("solid", "I")]
    + [(n, "f") for n in ("bbox_top", "bbox_bottom", "bbox_left", "bbox_right", "sprite_width", "sprite_height",
                          "sprite_xoffset", "sprite_yoffset")]
    + [("phy_active", "I"), ("phy_fixed_rotation", "I")]
    + [(n, "f") for n in ("phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                          "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation")]
    + [("phy_bullet", "I"), ("phy_com_x", "f"), ("phy_com_y", "f"), ("phy_dynamic", "I"), ("phy_kinematic", "I"),
       ("phy_inertia", "f"), ("phy_mass", "f"), ("phy_sleeping", "I")]
    + [("timeline_index", "I"), ("timeline_running", "I"), ("timeline_speed", "f"), ("timeline_position", "f"),
       ("timeline_loop", "I")]
)


def parse_instance_variables(r, layer_mode=True):
    """One instance's section: {builtin name: number, "sequence_instance":
    value, "own": [(id, or name when sent by name, value)]}."""
    v = {}
    for name, fmt in INSTANCE_FIELDS:
        v[name] = r.take(fmt)
    if layer_mode:
        v["layer"] = r.take("f")
    v["sequence_instance"] = parse_value(r)
    own = []
    for _ in range(r.u32()):
        vid = r.s32()
        key = r.string() if vid == -1 else vid
        own.append((key, parse_value(r)))
    v["own"] = own
    return v


def parse_locals(r):
    """A locals section: [(variable id, value)]."""
    return [(r.s32(), parse_value(r)) for _ in range(r.u32())]


def parse_call_stack(r):
    """The stack-and-callers section, or None when not asked for:
    {"arguments": [...], "frames": [{code, pc, self, other, arguments,
    locals}]}, frames newest first."""
    count = r.u32()
    if count == 0xFFFFFFFF:
        return None
    stack = {"arguments": [parse_value(r) for _ in range(count)], "frames": []}
    for _ in range(r.u32()):
        frame = {"code": r.u64(), "pc": r.u32(), "self": parse_object_ref(r), "other": parse_object_ref(r)}
        frame["arguments"] = [parse_value(r) for _ in range(r.u32())]
        frame["locals"] = parse_locals(r)
        stack["frames"].append(frame)
    return stack


def parse_members(r):
    """A member list: [(name, value)], own members first."""
    return [(r.string(), parse_value(r)) for _ in range(r.u32())]


def tag(r, letters):
    got = r.u32()
    want = struct.unpack(">I", letters.encode())[0]
    if got != want:
        raise ValueError("expected section %s, got 0x%08x" % (letters, got))


def parse_game_data(r):
    """The game description (command 2): code entries, objects with events,
    scripts, names, rooms and timelines; `places` maps a code index to its
    code address (0: compiled code, no bytecode)."""
    g = {"codes": {}, "objects": [], "scripts": [], "rooms": [], "timelines": [], "places": {}}
    tag(r, "VER_")
    g["version"] = r.u32()
    r.u32()
    tag(r, "CODE")
    for _ in range(r.u32()):
        index = r.u32()
        g["codes"][index] = r.string()
    tag(r, "OBJ_")
    for _ in range(r.u32()):
        index, flags, sprite, mask, depth, parent = r.take("6I")
        obj = {"index": index, "name": r.string(), "events": []}
        for event_type in range(15):
            for _ in range(r.u32()):
                subtype, code, address = r.u32(), r.u32(), r.u64()
                name = r.string()
                obj["events"].append((event_type, subtype, code, address, name))
                g["places"][code] = address
        g["objects"].append(obj)
    tag(r, "SCRT")
    for _ in range(r.u32()):
        code = r.u32()
        if code == 0xFFFFFFFF:
            g["scripts"].append((None, 0, 0, r.string()))
            continue
        address, entry = r.u64(), r.u64()
        g["scripts"].append((code, address, entry, r.string()))
        g["places"][code] = address
    tag(r, "FUNC")
    g["builtins"] = [r.string() for _ in range(r.u32())]
    g["variables"] = {}
    for _ in range(r.u32()):
        vid = r.s32()
        g["variables"][vid] = r.string()
    tag(r, "CCOD")
    for _ in range(r.u32()):
        room = {"name": r.string(), "instances": []}
        code = r.u32()
        room["code"] = None if code == 0xFFFFFFFF else (code, r.u64())
        for _ in range(r.u32()):
            code, address = r.u32(), r.u64()
            room["instances"].append((code, address, r.string(), r.u32()))
            g["places"][code] = address
        g["rooms"].append(room)
    tag(r, "TMLN")
    for _ in range(r.u32()):
        name = r.string()
        moments = [r.take("IIQ") for _ in range(r.u32())]
        for _, code, address in moments:
            g["places"][code] = address
        g["timelines"].append((name, moments))
    return g


def parse_companion(data):
    """The debug companion (command 21): per code index with a source,
    {"name", "source", "pairs": [(offset, position), ...]}."""
    entries = {}
    if len(data) < 8 or data[:4] != b"FORM":
        return entries
    at = 8
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if name == b"DBGI":
            r = Reader(data, body)
            records = [r.u32() for _ in range(r.u32())]
            offsets = [r.u32() for _ in range(r.u32())]
            for index, record in enumerate(records):
                if record >= len(offsets):
                    continue
                rr = Reader(data, offsets[record])
                name_at, source_at, count = rr.take("III")
                if not source_at:
                    continue
                pairs = [rr.take("ii") for _ in range(count)]
                entries[index] = {"name": c_text(data, name_at), "source": c_text(data, source_at), "pairs": pairs}
        at = body + size
    return entries


def c_text(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("utf-8", "replace")


def line_table(text):
    """The line starts of a source text as the runner's line map builds
    them: [(code-point position, line, file)], with " #line file n"."""
    entries = [(0, 1, None)]
    line, file = 1, None
    for position, ch in enumerate(text):
        if ch != "\n":
            continue
        following = text[position + 1:].split("\n", 1)[0]
        if following[1:7] == "#line ":
            parts = following[7:].split(None, 1)
            file = parts[0] if parts else ""
            digits = ""
            for c in (parts[1] if len(parts) > 1 else "").lstrip():
                if not c.isdigit():
                    break
                digits += c
            line = int(digits or 0) - 1
        line += 1
        entries.append((position, line, file))
    entries.append((len(text), line, None))
    return entries


def map_line(text, position):
    table = line_table(text)
    for i in range(len(table) - 1):
        if table[i][0] <= position < table[i + 1][0]:
            return table[i][1]
    return -1


def line_of_offset(entry, offset):
    """The line of a bytecode offset of a companion entry, or -1."""
    pair = None
    for p in entry["pairs"]:
        if p[0] > offset:
            break
        pair = p
    return -1 if pair is None else map_line(entry["source"], pair[1])


def offset_of_line(entry, line):
    """The offset of the first instruction of a line, or None."""
    for offset, position in entry["pairs"]:
        if map_line(entry["source"], position) == line:
            return offset
    return None


def find_vxexpr():
    """The expression tool: $VXEXPR, else one built in the project's build
    folders, else `vxexpr` on the PATH."""
    if os.environ.get("VXEXPR"):
        return os.environ["VXEXPR"]
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    built = sorted(glob.glob(os.path.join(root, "build", "*", "tools", "vxdbg", "vxexpr")))
    return built[0] if built else "vxexpr"


def pack_expression(text, condition=False, tool=None):
    """The DebugExpression bytes of a watch (or, with condition, of a
    breakpoint condition); ValueError with the front end's reason."""
    command = [tool or find_vxexpr()] + (["--condition"] if condition else []) + [text]
    try:
        done = subprocess.run(command, capture_output=True, text=True)
    except OSError:
        raise ValueError("the expression tool %s is missing: build it with "
                         "`cmake --build build/release --target vxexpr` (scripts/run does) "
                         "or name it with --vxexpr" % command[0])
    if done.returncode != 0:
        raise ValueError(done.stderr.strip() or "vxexpr failed")
    return bytes.fromhex(done.stdout.strip())


def parse_profiler_report(r):
    """The profiler's report at the end of a status reply."""
    report = {"frames": r.s32()}
    if report["frames"] == 0:
        return report
    report["frame_ms"], report["step_ms"], report["between_ms"] = r.take("fff")
    count = r.s32()
    report["nodes"] = [r.take("IIIii") for _ in range(count)] if count >= 2 else []
    if r.u32() == 1:
        raw = r.data[r.at:]
        r.at = len(r.data)
        report["samples"] = list(struct.unpack("<%dI" % (len(raw) // 4), raw[:len(raw) // 4 * 4]))
    return report


def parse_status(r, version2=True):
    """The status report (command 1) after its command number, as a dict.
    The frame rate comes as samples with fps in version-2 games, as an
    average otherwise; only version-2 games send the log entries."""
    status = {"paused": r.u32() == 1, "tag": r.u32()}
    if version2:
        status["samples"] = [r.take("f") for _ in range(r.u32())]
        status["fps"] = r.s32()
    else:
        status["average"] = r.s32()
    status["memory"] = (r.u32(), r.u64())
    status["log"] = []
    if version2:
        for _ in range(r.take("H")):
            kind = r.take("H")
            status["log"].append((kind, r.string()))
    status["console"] = r.string()
    status["profiler"] = parse_profiler_report(r)
    return status


def parse_buffer_page(r):
    """One entry of command 16: None for a missing buffer, else a dict."""
    index = r.s32()
    size = r.u32()
    if size == 0xFFFFFFFF:
        return index, None
    page = {"size": size, "kind": r.u32(), "alignment": r.u32(), "position": r.u32(), "offset": r.u32()}
    n = r.u32()
    page["bytes"] = r.data[r.at:r.at + n]
    r.at += n
    return index, page


def parse_pixels(r):
    """One entry of command 18: None on failure, else a dict whose pixels
    are RGBA8 rows from the top."""
    texture = r.s32()
    if texture == -1:
        return None
    entry = {"texture": texture, "surface": r.s32(), "width": r.u32(), "height": r.u32()}
    n = r.u32()
    entry["pixels"] = r.data[r.at:r.at + n]
    r.at += n
    return entry


def write_png(path, width, height, rgba):
    """RGBA8 rows from the top as a PNG file (no filter, one IDAT)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Debugger:
    """One connection to the runner's debug link."""

    def __init__(self, host="127.0.0.1", port=6510, timeout=60, conditions=True):
        self.socket = socket.create_connection((host, port), timeout=timeout)
        self.breakpoints = {}  # address -> set
        # Breakpoint entries carry a condition size with version-2 data
        # files (the runner's header word 11 at 2 or more); the client must
        # match the game it talks to.
        self.conditions = conditions

    def close(self):
        self.socket.close()

    def _read(self, n):
        data = b""
        while len(data) < n:
            more = self.socket.recv(n - len(data))
            if not more:
                raise EOFError("the runner closed the link")
            data += more
        return data

    def handshake(self):
        if self._read(len(GREETING)) != GREETING:
            raise ValueError("not a runner's debug link")
        self.socket.sendall(HANDSHAKE_REPLY)
        if self._read(len(HANDSHAKE_ACCEPT)) != HANDSHAKE_ACCEPT:
            raise ValueError("handshake refused")

    def send(self, command, body=b""):
        self.socket.sendall(struct.pack("<4I", MAGIC, MARKER, 16 + len(body), command) + body)

    def reply(self):
        """The content of the next reply (after magic and length)."""
        magic, length = struct.unpack("<2I", self._read(8))
        if magic != MAGIC or length < 8:
            raise ValueError("bad reply header")
        return self._read(length - 8)

    # Commands.
    def game_data(self):
        self.send(2)
        r = Reader(self.reply())
        if r.u32() != 2:
            raise ValueError("not a game description")
        return parse_game_data(r)

    def pause(self):
        self.send(3)

    def resume(self):
        self.send(4)

    def step(self, mode=1):
        self.send(6, struct.pack("<I", mode))

    def set_breakpoints(self, entries):
        """entries: [(address, set)] or [(address, set, condition bytes)];
        the runner takes them without reply."""
        body = struct.pack("<I", len(entries))
        for address, on, *condition in entries:
            body += struct.pack("<QI", address, 1 if on else 0)
            if self.conditions:
                condition = condition[0] if condition and condition[0] else b""
                body += struct.pack("<I", len(condition)) + condition
        self.send(9, body)

    def watches(self, watches):
        """watches: [(id, DebugExpression bytes)]; [(id, (kind, payload))]."""
        body = struct.pack("<I", len(watches))
        for watch_id, expression in watches:
            body += struct.pack("<I", watch_id) + expression
        self.send(10, body)
        r = Reader(self.reply())
        if r.u32() != 10:
            raise ValueError("not a watch reply")
        return [(r.u32(), parse_value(r)) for _ in range(r.u32())]

    def snapshot(self, flags=0):
        """(paused, snapshot dict)."""
        self.send(11, struct.pack("<i", flags))
        r = Reader(self.reply())
        if r.u32() != 11:
            raise ValueError("not a snapshot reply")
        if r.u32() == 1:
            r.u32()
            r.u64()
            return True, parse_snapshot(r, flags, self.conditions)
        return False, parse_short_snapshot(r, flags)

    def instances(self, ids):
        """Command 7: {id: instance section, or None when no instance}."""
        self.send(7, struct.pack("<I%dI" % len(ids), len(ids), *[i & 0xFFFFFFFF for i in ids]))
        r = Reader(self.reply())
        if r.u32() != 7:
            raise ValueError("not an instances reply")
        found = {}
        for _ in range(r.u32()):
            vid = r.s32()
            found[vid] = parse_instance_variables(r, self.conditions) if r.u32() == 1 else None
        return found

    def members(self, handles):
        """Command 8: {handle: member list, or None for no live struct}."""
        self.send(8, struct.pack("<I%dQ" % len(handles), len(handles), *handles))
        r = Reader(self.reply())
        if r.u32() != 8:
            raise ValueError("not a members reply")
        found = {}
        for _ in range(r.u32()):
            handle = r.u64()
            found[handle] = parse_members(r) if r.u32() == 1 else None
        return found

    def restart(self):
        self.send(14)

    def instance_under_mouse(self):
        self.send(15)
        r = Reader(self.reply())
        r.u32()
        return r.s32()

    def batch(self, commands):
        """commands: [(command, body)]; the raw answers after the count."""
        body = struct.pack("<i", len(commands))
        for command, part in commands:
            body += struct.pack("<i", command) + part
        self.send(19, body)
        return self.reply()

    def ds_contents(self, requests):
        """requests: [(kind, index, start)], start -1 for a first look;
        answers [(kind, index, start, section)] (parse_ds_section)."""
        body = struct.pack("<I", len(requests))
        for kind, index, start in requests:
            body += struct.pack("<Iii", kind, index, start)
        self.send(13, body)
        r = Reader(self.reply())
        r.u32()
        answers = []
        for _ in range(r.u32()):
            kind, index, start = r.u32(), r.s32(), r.u32()
            answers.append((kind, index, start, parse_ds_section(r, kind) if kind <= 5 else None))
        return answers

    def ds_set(self, kind, index, position, row, value):
        """Replaces one element (command 17) by a string (str) or a real;
        True when it was replaced."""
        if isinstance(value, str):
            text = value.encode() + b"\0"
            encoded = struct.pack("<II", 1, len(text)) + text
        else:
            encoded = struct.pack("<Id", 0, float(value))
        self.send(17, struct.pack("<Iiii", kind, index, position, row) + encoded)
        r = Reader(self.reply())
        r.u32()
        return r.u32() == 1

    def status(self, flags=0, tag=0):
        """The status report; flags bit 0 turns the profiler on, bit 1 the
        frame-timing wait off."""
        self.send(1, struct.pack("<Ii", tag, flags))
        r = Reader(self.reply())
        if r.u32() != 1:
            raise ValueError("not a status reply")
        return parse_status(r, self.conditions)

    def buffer_pages(self, requests):
        """requests: [(buffer index, page)]; [(index, page dict or None)]."""
        body = struct.pack("<i", len(requests)) + b"".join(struct.pack("<iI", i, p) for i, p in requests)
        self.send(16, body)
        r = Reader(self.reply())
        if r.u32() != 16:
            raise ValueError("not a buffer reply")
        return [parse_buffer_page(r) for _ in range(r.u32())]

    def pixels(self, requests):
        """requests: [(id, is texture)]; per request a dict or None."""
        body = struct.pack("<i", len(requests)) + b"".join(struct.pack("<II", i, 1 if t else 0) for i, t in requests)
        self.send(18, body)
        r = Reader(self.reply())
        if r.u32() != 18:
            raise ValueError("not a pixels reply")
        return [parse_pixels(r) for _ in range(r.u32())]

    def quit(self):
        self.send(20)

    def companion(self):
        self.send(21)
        data = self.reply()
        return b"" if data == b"\0\0\0\0" else data


class Session:
    """The command line's state: the description and the companion."""

    def __init__(self, debugger, out=sys.stdout, vxexpr=None):
        self.d = debugger
        self.out = out
        self.vxexpr = vxexpr
        self.game = debugger.game_data()
        self.entries = parse_companion(debugger.companion())

    def say(self, text):
        print(text, file=self.out)

    def find(self, name):
        for index, entry in self.entries.items():
            if entry["name"] == name or name in entry["name"]:
                return index, entry
        raise KeyError("no code entry with bytecode named %r" % name)

    def address_of(self, name, line):
        index, entry = self.find(name)
        offset = offset_of_line(entry, line)
        base = self.game["places"].get(index, 0)
        if offset is None or not base:
            raise KeyError("line %d of %s holds no instruction" % (line, entry["name"]))
        return base + offset

    def wait_paused(self, limit=60.0):
        """Asks until the game stands paused; False after limit seconds."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if self.d.snapshot(0)[0]:
                return True
            time.sleep(0.01)
        return False

    def where(self):
        paused, snap = self.d.snapshot(0)
        if not paused:
            return None
        if snap["code"] == 0xFFFFFFFFFFFFFFFF:
            return ("(between frames)", -1, "")
        for index, address in self.game["places"].items():
            if address == snap["code"] and index in self.entries:
                entry = self.entries[index]
                line = line_of_offset(entry, snap["pc"])
                text = entry["source"].split("\n")[line - 1] if line > 0 else ""
                return (entry["name"], line, text.strip())
        return ("code at 0x%x" % snap["code"], -1, "")

    def ds(self, words):
        """ds KIND INDEX [PAGE] and ds set KIND INDEX POS [ROW] VALUE."""
        if words[0] == "set":
            kind = DS_KINDS[words[1]]
            coordinates = 3 if kind == DS_KINDS["grid"] else 2
            numbers = [int(w) for w in words[2:2 + coordinates]]
            row = numbers[2] if coordinates == 3 else 0
            value = edit_value(" ".join(words[2 + coordinates:]))
            done = self.d.ds_set(kind, numbers[0], numbers[1], row, value)
            self.say("replaced" if done else "not replaced")
            return
        kind, index = DS_KINDS[words[0]], int(words[1])
        start = -1
        if len(words) > 2:
            start = int(words[2]) * (1 if kind == DS_KINDS["grid"] else DS_PAGE)
        _, _, start, section = self.d.ds_contents([(kind, index, start)])[0]
        if section is None:
            self.say("%s %d: no such structure" % (words[0], index))
        elif kind == DS_KINDS["grid"]:
            self.say("grid %d: %d x %d" % (index, section["width"], section["height"]))
            for x, cells in enumerate(section["columns"], start):
                self.say("  column %d: %s" % (x, ", ".join(format_value(c) for c in cells)))
            if not section["columns"] and start == 0:
                self.say("  (ask for a column: ds grid %d X)" % index)
        else:
            self.say("%s %d: %d entries" % (words[0], index, section["size"]))
            for at, entry in enumerate(section["entries"], start):
                if kind == DS_KINDS["map"]:
                    text = "%s: %s" % (format_value(entry[0]), format_value(entry[1]))
                elif kind == DS_KINDS["priority"]:
                    text = "%s (priority %g)" % (format_value(entry[0]), entry[1])
                else:
                    text = format_value(entry)
                self.say("  [%d] %s" % (at, text))
            if not section["entries"] and section["size"] and len(words) < 3:
                self.say("  (ask for a page: ds %s %d PAGE)" % (words[0], index))

    def place(self, code, pc):
        """'entry line N' for a code address and offset."""
        for index, address in self.game["places"].items():
            if address == code and index in self.entries:
                entry = self.entries[index]
                return "%s line %d" % (entry["name"], line_of_offset(entry, pc))
        return "code at 0x%x+%d" % (code, pc)

    def variable_name(self, key):
        return key if isinstance(key, str) else self.game["variables"].get(key, "#%d" % key)

    def show_vars(self, rest):
        """vars [id]: the builtin and own variables of an instance (by
        default the running code's self)."""
        if rest:
            v = self.d.instances([int(rest[0])]).get(int(rest[0]))
        else:
            paused, snap = self.d.snapshot(SNAP_SELF)
            v = snap.get("self_variables") if paused else None
        if v is None:
            self.say("no such instance" if rest else "not stopped in an instance's code")
            return
        for name, fmt in INSTANCE_FIELDS + ([("layer", "f")] if "layer" in v else []):
            number = v[name]
            if fmt == "I" and number >= 0x80000000:
                number -= 0x100000000  # -1 (none) travels as FF FF FF FF
            self.say("%-22s %.10g" % (name, number))
        self.say("%-22s %s" % ("sequence_instance", format_value(v["sequence_instance"])))
        for key, value in v["own"]:
            self.say("%-22s %s" % (self.variable_name(key), format_value(value)))

    def show_stack(self, rest):
        """stack: where the game stands with its arguments and locals, then
        each caller newest first."""
        paused, snap = self.d.snapshot(SNAP_LOCALS | SNAP_STACK)
        if not paused or snap["code"] == 0xFFFFFFFFFFFFFFFF:
            self.say("not stopped in code")
            return
        frames = [{"code": snap["code"], "pc": snap["pc"], "arguments": snap["stack"]["arguments"],
                   "locals": snap["locals"]}] + snap["stack"]["frames"]
        for n, frame in enumerate(frames):
            # A caller's position is where it goes on after the call: the
            # call itself lies just before it.
            self.say("#%d %s" % (n, self.place(frame["code"], frame["pc"] - (1 if n else 0))))
            for i, value in enumerate(frame["arguments"]):
                self.say("    argument%d = %s" % (i, format_value(value)))
            for vid, value in frame["locals"]:
                self.say("    %s = %s" % (self.variable_name(vid), format_value(value)))

    def show_members(self, rest):
        """members HANDLE: the members of a struct (its address, as values
        show it)."""
        handle = int(rest[0], 0)
        members = self.d.members([handle]).get(handle)
        if members is None:
            self.say("no struct at 0x%x" % handle)
            return
        for name, value in members:
            self.say("%-22s %s" % (name, format_value(value)))

    def watch(self, words):
        """watch <expression>: its value where the game stands."""
        text = " ".join(words)
        [(_, (kind, payload))] = self.d.watches([(1, pack_expression(text, tool=self.vxexpr))])
        self.say("%s = %s" % (text, format_value((kind, payload))))

    def break_if(self, words):
        """break <entry> <line> if <expression>."""
        if len(words) < 4 or words[2] != "if":
            raise ValueError("break <entry> <line> if <expression>")
        address = self.address_of(words[0], int(words[1]))
        condition = pack_expression(" ".join(words[3:]), condition=True, tool=self.vxexpr)
        self.d.breakpoints[address] = True
        # A breakpoint already there keeps its old condition: cleared first.
        self.d.set_breakpoints([(address, False), (address, True, condition)])
        self.say("breakpoint at 0x%x if %s" % (address, " ".join(words[3:])))

    def run(self, words):
        if not words:
            return True
        head, rest = words[0], words[1:]
        if head in SESSION_COMMANDS:
            SESSION_COMMANDS[head](self, rest)
        elif head == "list":
            for index, entry in sorted(self.entries.items()):
                if not rest or rest[0] in entry["name"]:
                    self.say("%6d %s" % (index, entry["name"]))
        elif head == "source":
            _, entry = self.find(rest[0])
            for n, text in enumerate(entry["source"].split("\n"), 1):
                self.say("%4d  %s" % (n, text))
        elif head == "break" and "if" in rest:
            self.break_if(rest)
        elif head == "break":
            address = self.address_of(rest[0], int(rest[1]))
            self.d.breakpoints[address] = True
            self.d.set_breakpoints([(address, True)])
            self.say("breakpoint at 0x%x" % address)
        elif head == "clear":
            if rest:
                gone = [self.address_of(rest[0], int(rest[1]))]
            else:
                gone = list(self.d.breakpoints)
            for address in gone:
                self.d.breakpoints.pop(address, None)
            self.d.set_breakpoints([(a, False) for a in gone])
        elif head == "pause":
            self.d.pause()
        elif head == "resume":
            self.d.resume()
        elif head == "step":
            mode = STEP_MODES.get(rest[0], 1) if rest else 1
            where = self.where()
            if mode != 0 and (where is None or where[1] < 0):
                # Stepping over or out from outside any code only resumes.
                self.say("not stopped in code: 'step into' stops at the next line run")
                return True
            self.d.step(mode)
            if self.wait_paused():
                self.run(["where"])
        elif head == "where":
            where = self.where()
            self.say("running" if where is None else "%s line %d: %s" % where)
        elif head == "ds":
            self.ds(rest)
        elif head == "restart":
            self.d.restart()
        elif head == "quit":
            self.d.quit()
            return False
        else:
            self.say("commands: list, source, break, clear, pause, resume, step, where, ds, restart, quit, "
                     + ", ".join(sorted(SESSION_COMMANDS)))
        return True


def show_status(session, rest):
    s = session.d.status()
    rate = ("fps %d, %d samples" % (s["fps"], len(s["samples"]))) if "fps" in s else "fps %d" % s["average"]
    session.say("%s, %s, memory %d + %d pooled" % ("paused" if s["paused"] else "running", rate, *s["memory"]))
    for kind, text in s["log"]:
        session.say("log %d: %s" % (kind, text))
    if s["console"]:
        session.say(s["console"].rstrip("\n"))


def show_buffer(session, rest):
    index, page = session.d.buffer_pages([(int(rest[0]), int(rest[1]) if len(rest) > 1 else 0)])[0]
    if page is None:
        session.say("no buffer %d" % index)
        return
    session.say("buffer %d: %d bytes, kind %d, alignment %d, position %d; offset %d" %
                (index, page["size"], page["kind"], page["alignment"], page["position"], page["offset"]))
    data = page["bytes"]
    for at in range(0, len(data), 16):
        session.say("%08x  %s" % (page["offset"] + at, data[at:at + 16].hex(" ")))


def save_pixels(session, rest):
    entry = session.d.pixels([(int(rest[1]), rest[0] == "texture")])[0]
    if entry is None or not entry["width"]:
        session.say("no pixels for %s %s" % (rest[0], rest[1]))
        return
    write_png(rest[2], entry["width"], entry["height"], entry["pixels"])
    session.say("texture %d (%d x %d) written to %s" % (entry["texture"], entry["width"], entry["height"], rest[2]))


# Commands of the command line: name -> function(session, words).
SESSION_COMMANDS = {
    "vars": Session.show_vars,
    "stack": Session.show_stack,
    "members": Session.show_members,
    "watch": Session.watch,
    "status": show_status,
    "buffer": show_buffer,
    "pixels": save_pixels,
}


def main():
    parser = argparse.ArgumentParser(description="The runner's remote debugger.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=6510)
    parser.add_argument("--old-format", action="store_true",
                        help="the game's data file is of the first version: breakpoints carry no condition size")
    parser.add_argument("--vxexpr", help="the expression front end (default: $VXEXPR or the build's vxexpr)")
    parser.add_argument("commands", nargs="*", help="commands to run first (each one quoted)")
    args = parser.parse_args()
    try:
        debugger = Debugger(args.host, args.port, conditions=not args.old_format)
        debugger.handshake()
    except OSError as e:
        print("vxdbg: no game listens on %s:%d (start one with -debugport %d): %s"
              % (args.host, args.port, args.port, e.strerror or e), file=sys.stderr)
        return 1
    except ValueError as e:
        print("vxdbg: what listens on %s:%d is no game's debug link (%s)" % (args.host, args.port, e),
              file=sys.stderr)
        return 1
    session = Session(debugger, vxexpr=args.vxexpr)
    def run(words):
        """False when the session ends."""
        try:
            return session.run(words)
        except (KeyError, IndexError, ValueError) as e:
            session.say("error: %s" % e)
        except OSError:
            session.say("error: the game closed the debug link")
            return False
        return True

    for command in args.commands:
        if not run(command.split()):
            return 0
    while True:
        try:
            line = input("vxdbg> ")
        except EOFError:
            break
        if not run(line.split()):
            break
    debugger.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
