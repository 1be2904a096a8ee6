#!/usr/bin/python3
"""A small MCP agent for the program's tests: starts `zeltrav --mcp` with its standard
input on a pipe (or a UNIX socket pair), writes newline-delimited JSON-RPC requests and
reads the answers line by line.

Usage: mcp_agent_client.py <zeltrav> <scenario> <folder> [<picture.png>]

Each scenario prints one "FAIL: ..." line per broken expectation and exits with 1 when
there was any, 0 otherwise. <folder> is an empty folder for the run's home, data folder
and working directory.
"""

import base64
import json
import os
import pty
import resource
import shutil
import select
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

FAILURES = []


def expect(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)
    return condition


def expect_equal(actual, wanted, what):
    return expect(actual == wanted, "%s: got %r, wanted %r" % (what, actual, wanted))


class Agent:
    """One running `zeltrav --mcp` and the agent's ends of its streams."""

    def __init__(self, program, folder, use_socket=False, extra_arguments=(), file_size_limit=None):
        env = dict(os.environ)
        env["HOME"] = os.path.join(folder, "home")
        env["ZELTRAV_DATA_DIR"] = os.path.join(folder, "data")
        env.pop("XDG_DATA_HOME", None)
        env.pop("ZELTRAV_WAIT_FOR_TRACY", None)
        self.socket = None
        if use_socket:
            self.socket, child_end = socket.socketpair()
            stdin = child_end
        else:
            stdin = subprocess.PIPE
        def limit_file_size():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        self.process = subprocess.Popen(
            [program, "--mcp", *extra_arguments], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=env, cwd=folder, preexec_fn=limit_file_size)
        if use_socket:
            child_end.close()
        self.stdout = b""  # every byte the program wrote on standard output
        self.pending = b""  # of that, what has not been read as lines yet
        self.stderr = []
        self.stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self.stderr_reader.start()

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr.append(line)

    def write(self, data):
        try:
            if self.socket is not None:
                self.socket.sendall(data)
            else:
                self.process.stdin.write(data)
                self.process.stdin.flush()
        except BrokenPipeError:
            expect(False, "the program stopped reading its input (exit code %r)" % self.process.poll())

    def close_input(self):
        if self.socket is not None:
            self.socket.close()
            self.socket = None
        else:
            self.process.stdin.close()

    def request(self, request_id, method, params=None):
        message = {"jsonrpc": "2.0", "id": request_id, "method": method}
        if params is not None:
            message["params"] = params
        self.write((json.dumps(message) + "\n").encode())

    def call(self, request_id, tool, arguments=None):
        params = {"name": tool}
        if arguments is not None:
            params["arguments"] = arguments
        self.request(request_id, "tools/call", params)

    def read_line(self, timeout=60):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                return None
            self.stdout += chunk
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def answer(self, request_id, timeout=60):
        """The answer to `request_id`; answers to other ids met on the way are kept."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(max(0.0, deadline - time.monotonic()))
            if line is None:
                expect(False, "no answer to request %r" % (request_id,))
                return None
            message = json.loads(line)
            if message.get("id") == request_id:
                return message

    def answers(self, count, timeout=60):
        lines = []
        for _ in range(count):
            line = self.read_line(timeout)
            if line is None:
                expect(False, "only %d of %d answers arrived" % (len(lines), count))
                break
            lines.append(line)
        return lines

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Ends the program as a window close would, and reaps it."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.wait(30)
        if code is None:
            self.process.kill()
            code = self.process.wait()
        self.stderr_reader.join(5)
        return code

    def signal_and_wait(self, signal_number, within):
        """Sends the signal; the exit code when the program ended within `within` seconds."""
        self.process.send_signal(signal_number)
        code = self.wait(within)
        expect(code is not None, "the program ends within %r s of signal %d" % (within, signal_number))
        return code

    def log_text(self):
        self.stderr_reader.join(5)
        return b"".join(self.stderr)

    def expect_orderly_end(self, what):
        """The frame loop ran to the end: the log's last line is written."""
        expect(b"Shutting down the application logger." in self.log_text(), what + ": the run ended in order")

    def expect_only_protocol_lines(self):
        """Every byte of standard output is a line holding one JSON-RPC answer."""
        expect(self.stdout.endswith(b"\n") or not self.stdout, "standard output ends inside a line")
        for line in self.stdout.split(b"\n")[:-1]:
            try:
                message = json.loads(line)
            except ValueError:
                expect(False, "standard output holds a line that is no JSON: %r" % line[:200])
                continue
            expect(isinstance(message, dict) and message.get("jsonrpc") == "2.0" and "id" in message
                   and ("result" in message or "error" in message),
                   "standard output holds a line that is no answer: %r" % line[:200])


def png_size(data):
    expect_equal(data[:8], b"\x89PNG\r\n\x1a\n", "PNG signature")
    expect_equal(data[12:16], b"IHDR", "first PNG chunk")
    return struct.unpack(">II", data[16:24])


def screenshot(agent, request_id):
    agent.call(request_id, "screenshot")
    answer = agent.answer(request_id)
    if answer is None:
        return None, None
    result = answer["result"]
    content = result["content"]
    expect_equal(len(content), 1, "items of a screenshot answer")
    expect_equal(content[0]["type"], "image", "screenshot item type")
    expect_equal(content[0]["mimeType"], "image/png", "screenshot MIME type")
    return base64.b64decode(content[0]["data"]), result["structuredContent"]


# ---- scenarios ------------------------------------------------------------------------------

def scenario_session(program, folder, picture=None):
    agent = Agent(program, folder)
    agent.request(1, "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "test", "version": "1"}})
    initialized = agent.answer(1)
    expect_equal(initialized["result"]["protocolVersion"], "2025-06-18", "negotiated version")
    agent.write(b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n')
    agent.request(2, "tools/list")
    tools = agent.answer(2)["result"]["tools"]
    expect_equal([tool["name"] for tool in tools],
                 ["screenshot", "mouse_move", "mouse_click", "mouse_button", "mouse_drag", "key", "type_text",
                  "quit"], "tool names")
    for tool in tools:
        expect_equal(tool["outputSchema"]["required"], ["handled", "committed", "rendered_frame"],
                     tool["name"] + " output schema")

    png, report = screenshot(agent, 3)
    if png is not None:
        expect_equal(png_size(png), (960, 640), "screenshot size")
        expect_equal(sorted(report), ["committed", "handled", "rendered_frame"], "screenshot report members")
        expect_equal((report["committed"], report["handled"]), (False, False), "screenshot report flags")
        if picture:
            with open(picture, "wb") as file:
                file.write(png)
        agent.call(4, "mouse_click", {"x": 480, "y": 320, "capture": False})
        clicked = agent.answer(4)["result"]
        expect_equal(clicked["content"], [{"type": "text", "text": "ok"}], "click answer")
        expect(clicked["structuredContent"]["rendered_frame"] >= report["rendered_frame"] + 3,
               "a click renders at least three frames")

    agent.call(5, "quit")
    quit_answer = agent.answer(5)
    expect_equal(quit_answer["result"]["content"][0]["text"], "ok", "quit answer")
    expect_equal(agent.wait(10), 0, "exit code after quit")
    agent.read_line(1)
    agent.stop()
    agent.expect_only_protocol_lines()
    expect(any(b"Application logger initialized." in line for line in agent.stderr), "log line on standard error")


MALFORMED = [
    (b"garbage", {"error": {"code": -32700, "message": "Parse error"}, "id": None, "jsonrpc": "2.0"}),
    (b'[{"jsonrpc":"2.0","id":1,"method":"ping"}]',
     {"error": {"code": -32600, "message": "Invalid Request"}, "id": None, "jsonrpc": "2.0"}),
    (b"\r\r", {"error": {"code": -32700, "message": "Parse error"}, "id": None, "jsonrpc": "2.0"}),
    (b'{"jsonrpc":"2.0","id":2,"method":"\xff"}',
     {"error": {"code": -32700, "message": "Parse error"}, "id": None, "jsonrpc": "2.0"}),
    (b'{"jsonrpc":"2.0","id":3,"method":"nothing/here"}',
     {"error": {"code": -32601, "message": "Method not found"}, "id": 3, "jsonrpc": "2.0"}),
    (b'{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"nope"}}',
     {"error": {"code": -32602, "message": "Unknown tool: nope"}, "id": 4, "jsonrpc": "2.0"}),
    (b'{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"mouse_move","arguments":{"x":"1","y":1}}}',
     {"error": {"code": -32602, "message": "Invalid arguments for tool: mouse_move"}, "id": 5, "jsonrpc": "2.0"}),
    (b'{"jsonrpc":"2.0","id":6,"method":"ping"}', {"id": 6, "jsonrpc": "2.0", "result": {}}),
]


def scenario_malformed(program, folder, use_socket=False):
    agent = Agent(program, folder, use_socket=use_socket)
    agent.write(b"".join(line + b"\n" for line, _ in MALFORMED))
    for line, (sent, wanted) in zip(agent.answers(len(MALFORMED)), MALFORMED):
        compact = json.dumps(wanted, separators=(",", ":"), sort_keys=True, ensure_ascii=False).encode()
        expect_equal(line, compact, "answer to %r" % sent)
    expect(agent.process.poll() is None, "the program keeps running after malformed input")
    png, _ = screenshot(agent, 7)
    if png is not None:
        expect_equal(png_size(png), (960, 640), "screenshot size after malformed input")
    agent.stop()
    agent.expect_only_protocol_lines()


def scenario_inference(program, folder):
    agent = Agent(program, folder)
    agent.call(1, "key", {"key": "l", "capture": False})
    agent.answer(1)
    # The default view shows the origin in the middle of the viewport the panels leave
    # visible: x 0 to 617, y 86 to 606 at 960 x 640.
    agent.call(2, "mouse_move", {"x": 308, "y": 346, "capture": False})
    moved = agent.answer(2)["result"]["structuredContent"]
    expect_equal(moved.get("inferences"), ["origin"], "inferences at the origin")
    expect_equal(moved.get("model_point"), [0.0, 0.0, 0.0], "model point at the origin")
    agent.call(3, "mouse_click", {"x": 308, "y": 346, "capture": False})
    first = agent.answer(3)["result"]["structuredContent"]
    expect_equal(first["committed"], False, "first click commits nothing")
    agent.call(4, "mouse_click", {"x": 500, "y": 346, "capture": False})
    second = agent.answer(4)["result"]["structuredContent"]
    expect_equal(second["committed"], True, "second click commits the line")
    expect_equal(second["handled"], True, "second click is handled")
    agent.call(5, "quit")
    agent.answer(5)
    agent.stop()
    agent.expect_only_protocol_lines()


def scenario_report(program, folder):
    """Each answer tells what that call's own input did: a tool's shortcut, the clicks of a
    line, shortcuts and menu items the interface takes, and a menu click right after a
    commit, which once answered with the commit's report."""
    agent = Agent(program, folder)
    steps = [
        ("the Line tool's key", "key", {"key": "l"}, True, False),
        ("the line's first click", "mouse_click", {"x": 480, "y": 320}, True, False),
        ("the line's second click", "mouse_click", {"x": 600, "y": 320}, True, True),
        ("the Edit menu right after the commit", "mouse_click", {"x": 72, "y": 13}, True, False),
        ("the menu's Undo", "mouse_click", {"x": 118, "y": 52}, True, False),
        ("Ctrl+Y", "key", {"key": "y", "modifiers": ["control"]}, True, False),
        ("Ctrl+Z", "key", {"key": "z", "modifiers": ["control"]}, True, False),
        ("a key nothing takes", "key", {"key": "f12"}, False, False),
    ]
    for request_id, (what, tool, arguments, handled, committed) in enumerate(steps, start=1):
        agent.call(request_id, tool, dict(arguments, capture=False))
        answer = agent.answer(request_id)
        if answer is not None:
            report = answer["result"].get("structuredContent", {})
            expect_equal((report.get("handled"), report.get("committed")), (handled, committed), what)
    agent.call(50, "quit")
    agent.answer(50)
    agent.stop()
    agent.expect_only_protocol_lines()


QUESTION_WAITS = ("The window asks whether to save the unsaved changes before quitting; "
                  "answer its question with clicks or keys")


def draw_line(agent, first_id):
    agent.call(first_id, "key", {"key": "l", "capture": False})
    agent.answer(first_id)
    agent.call(first_id + 1, "mouse_click", {"x": 480, "y": 320, "capture": False})
    agent.answer(first_id + 1)
    agent.call(first_id + 2, "mouse_click", {"x": 600, "y": 320, "capture": False})
    committed = agent.answer(first_id + 2)["result"]["structuredContent"]["committed"]
    expect_equal(committed, True, "the line is drawn")
    agent.call(first_id + 3, "key", {"key": "escape", "capture": False})
    agent.answer(first_id + 3)


def scenario_quit_unsaved(program, folder):
    """An agent's quit over unsaved changes raises the question instead of ending the
    program; SIGTERM then still ends it at once, writing nothing."""
    agent = Agent(program, folder)
    draw_line(agent, 1)
    agent.call(10, "quit")
    answer = agent.answer(10)
    if answer is not None:
        result = answer["result"]
        expect_equal(result["content"], [{"type": "text", "text": QUESTION_WAITS}], "quit answer")
        expect("isError" not in result, "the quit answer is no error")
    time.sleep(1.5)
    expect(agent.process.poll() is None, "the program waits for the question's answer")
    png, _ = screenshot(agent, 11)
    expect(png is not None, "the agent is still served")
    expect_equal(agent.signal_and_wait(signal.SIGTERM, 5), 0, "exit code after SIGTERM")
    agent.expect_orderly_end("SIGTERM over the question")
    agent.expect_only_protocol_lines()
    expect_equal(sorted(name for name in os.listdir(folder) if name.endswith(".zelt")), [], "files written")


def scenario_signals(program, folder):
    """SIGINT is a close request: it ends a run without changes and raises the question over
    unsaved ones. SIGTERM ends both."""
    agent = Agent(program, folder)
    agent.request(1, "ping")
    agent.answer(1)
    expect_equal(agent.signal_and_wait(signal.SIGINT, 5), 0, "exit code after SIGINT without changes")
    agent.expect_orderly_end("SIGINT without changes")

    agent = Agent(program, folder)
    draw_line(agent, 1)
    agent.process.send_signal(signal.SIGINT)
    time.sleep(1.5)
    expect(agent.process.poll() is None, "SIGINT over unsaved changes waits for the question")
    png, _ = screenshot(agent, 10)
    expect(png is not None, "the agent is still served after SIGINT")
    expect_equal(agent.signal_and_wait(signal.SIGTERM, 5), 0, "exit code after SIGTERM")
    agent.expect_orderly_end("SIGTERM after SIGINT")


def scenario_never_reads(program, folder):
    """An agent that asks for many pictures and never reads its answers: the window goes on
    drawing frames (the answers wait in the program), and SIGTERM ends the run in order."""
    agent = Agent(program, folder)
    agent.request(1, "ping")
    agent.answer(1)
    for request_id in range(2, 102):
        agent.call(request_id, "screenshot")
    # Long enough for the pipe (64 KiB) to fill many times over.
    time.sleep(3)
    expect(agent.process.poll() is None, "the program runs while its answers are unread")
    expect_equal(agent.signal_and_wait(signal.SIGTERM, 5), 0, "exit code after SIGTERM")
    agent.expect_orderly_end("SIGTERM with unread answers")


def scenario_file_size_limit(program, folder, project):
    """Under a file-size limit below the project's size, Ctrl+S reports the failed save
    like a full disk; the program lives on and the old file stays as it was."""
    house = os.path.join(folder, "house.zelt")
    shutil.copyfile(project, house)
    with open(house, "rb") as file:
        before = file.read()
    agent = Agent(program, folder, extra_arguments=(house,), file_size_limit=len(before) // 2)
    png, _ = screenshot(agent, 1)
    expect(png is not None, "the project opens")
    agent.call(2, "key", {"key": "s", "modifiers": ["control"], "capture": False})
    agent.answer(2)
    png, _ = screenshot(agent, 3)
    expect(png is not None, "the program lives after the save")
    expect(agent.process.poll() is None, "the program runs after the failed save")
    with open(house, "rb") as file:
        expect(file.read() == before, "the project is unchanged")
    expect_equal([name for name in os.listdir(folder) if ".tmp-" in name], [], "temporaries left")
    expect_equal(agent.stop(), 0, "exit code after SIGTERM")
    expect(b"Could not write or replace project; the existing file was preserved" in agent.log_text(),
           "the failed save is reported")


def scenario_closing(program, folder, use_socket=False):
    # The answer to a call sent just before the input ends still arrives.
    agent = Agent(program, folder, use_socket=use_socket)
    agent.request(1, "ping")
    agent.answer(1)
    agent.call(2, "screenshot")
    agent.close_input()
    answer = agent.answer(2)
    expect(answer is not None and answer["result"]["content"][0]["type"] == "image", "answer after input closed")
    time.sleep(1)
    expect(agent.process.poll() is None, "the program keeps running after its input closed")
    expect_equal(agent.stop(), 0, "exit code after a window close")
    if use_socket:
        return

    # Without a reader of standard output a further answer fails to write, quietly.
    agent = Agent(program, folder)
    agent.request(1, "ping")
    agent.answer(1)
    agent.process.stdout.close()
    agent.call(2, "screenshot")
    agent.call(3, "mouse_move", {"x": 1, "y": 1})
    time.sleep(2)
    expect(agent.process.poll() is None, "the program survives a closed reader (%r)" % agent.process.poll())
    expect_equal(agent.stop(), 0, "exit code after a window close")


def scenario_refused(program, folder):
    """Standard input that is no pipe: /dev/null, a regular file, a terminal."""
    def run(stdin):
        return subprocess.run([program, "--mcp"], stdin=stdin, capture_output=True, timeout=60,
                              env=dict(os.environ, HOME=folder, ZELTRAV_DATA_DIR=os.path.join(folder, "data")),
                              cwd=folder)

    regular = os.path.join(folder, "requests.txt")
    with open(regular, "w") as file:
        file.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\n')
    primary, secondary = pty.openpty()
    with open(os.devnull, "rb") as null, open(regular, "rb") as file:
        for name, stdin in (("/dev/null", null), ("a regular file", file), ("a terminal", secondary)):
            done = run(stdin)
            expect_equal(done.stderr, b"zeltrav: MCP input must be a pipe\n", "error text with " + name)
            expect_equal(done.stdout, b"", "standard output with " + name)
            expect_equal(done.returncode, 1, "exit code with " + name)
    os.close(primary)
    os.close(secondary)


SCENARIOS = {
    "session": lambda program, folder, rest: scenario_session(program, folder, *rest),
    "malformed": lambda program, folder, rest: scenario_malformed(program, folder),
    "malformed-socket": lambda program, folder, rest: scenario_malformed(program, folder, use_socket=True),
    "inference": lambda program, folder, rest: scenario_inference(program, folder),
    "report": lambda program, folder, rest: scenario_report(program, folder),
    "closing": lambda program, folder, rest: scenario_closing(program, folder),
    "closing-socket": lambda program, folder, rest: scenario_closing(program, folder, use_socket=True),
    "refused": lambda program, folder, rest: scenario_refused(program, folder),
    "quit-unsaved": lambda program, folder, rest: scenario_quit_unsaved(program, folder),
    "signals": lambda program, folder, rest: scenario_signals(program, folder),
    "never-reads": lambda program, folder, rest: scenario_never_reads(program, folder),
    "file-size-limit": lambda program, folder, rest: scenario_file_size_limit(program, folder, *rest),
}


def main():
    program, scenario, folder = sys.argv[1:4]
    program = os.path.abspath(program)
    SCENARIOS[scenario](program, folder, sys.argv[4:])
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
