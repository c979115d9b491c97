#!/usr/bin/env python3
"""Stand-in for the registration server, for tests only.

Listens on 127.0.0.1 on a port chosen at start and prints "PORT <n>" as its
first line. It serves the three product routes (reserve, free, set-rtc), the
private routes of the stand-in "app_adapter" package and a few control routes
through which a test scripts devices, injects faults and reads the request log.
It ends when its standard input closes (the test process went away).
"""
import argparse
import json
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

LOCK = threading.Lock()
STATE = {
    # Each device: id, name, state (service state when nobody holds it),
    # holder (who text or None), ip, port, family, type, serial_number, host,
    # remote (bool).
    "devices": [],
    # route -> {"mode": "error"|"override"|"drop"|"value_error"|"hang"|
    #           "delay"|"non_json"|"http500", "reply": {...}, "keys": [...],
    #           "seconds": s, "message": text}
    # "hang" acts at once and answers late; "delay" waits before it acts
    # (a reservation granted late), then answers.
    "faults": {},
    "set_rtc": {"UTC offset": 1, "Wait": 5},
    "log": [],
}


def split_who(who):
    parts = [p.strip() for p in (who or "").split(" - ")]
    while len(parts) < 3:
        parts.append("")
    return parts[0], parts[1], parts[-1]


def find(dev_id):
    for d in STATE["devices"]:
        if d["id"] == dev_id:
            return d
    return None


def state_for(d, who):
    holder = d.get("holder")
    if holder:
        return 3 if holder == who else 2
    return d.get("state", 1)


def holder_tuple(d):
    holder = d.get("holder")
    if not holder:
        return ["False", "", "", ""]
    app, user, host = split_who(holder)
    return ["True", app, host, user]


def filter_ok(d, flt):
    if not flt:
        return True
    for f in flt:
        if f.get("family") == d.get("family", 1) and d.get("type", 1) in f.get("type", []):
            return True
    return False


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # -- plumbing ----------------------------------------------------------
    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(n) if n else b""
        return raw.decode("utf-8", "replace")

    def send_text(self, code, text, ctype="application/json"):
        data = text.encode("utf-8")
        try:
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass

    def reply(self, obj, route):
        fault = STATE["faults"].get(route)
        if fault:
            mode = fault.get("mode")
            if mode == "hang":
                time.sleep(float(fault.get("seconds", 30)))
            elif mode == "non_json":
                return self.send_text(200, "this is not JSON", "text/plain")
            elif mode == "http500":
                return self.send_text(500, json.dumps({"Error": "internal"}))
            elif mode == "value_error":
                obj = {"value_error": fault.get("message", "no answer from the device")}
            elif mode in ("error", "override"):
                obj = dict(obj)
                obj.update(fault.get("reply", {}))
            elif mode == "drop":
                obj = {k: v for k, v in obj.items() if k not in fault.get("keys", [])}
        self.send_text(200, json.dumps(obj))

    def route(self, method):
        url = urlsplit(self.path)
        raw_parts = url.path.split("/")[1:]
        parts = [unquote(p) for p in raw_parts]
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        body = self.body() if method == "POST" else ""
        if parts and parts[0] == "control":
            return self.control(parts, body)
        with LOCK:
            entry = {"method": method, "path": url.path, "parts": parts, "query": query, "body": body}
            if body:
                try:
                    entry["json"] = json.loads(body)
                except ValueError:
                    pass
            STATE["log"].append(entry)
        if len(parts) == 3 and parts[0] == "list" and method == "GET" and parts[2] in ("reserve", "free"):
            return self.service_list(parts[1], parts[2], query)
        if len(parts) == 3 and parts[0] == "instruments" and parts[2] == "set-rtc" and method == "POST":
            reply = {"Error code": 0, "Error": "ok"}
            reply.update(STATE["set_rtc"])
            return self.reply(reply, "set-rtc")
        if len(parts) == 2 and parts[0] == "adapter" and method == "POST":
            try:
                args = json.loads(body or "{}")
            except ValueError:
                return self.send_text(400, "{}")
            return self.adapter(parts[1], args)
        self.send_text(404, json.dumps({"Error code": 404, "Error": "no such route"}))

    def do_GET(self):
        self.route("GET")

    def do_POST(self):
        self.route("POST")

    def delay(self, route):
        fault = STATE["faults"].get(route)
        if fault and fault.get("mode") == "delay":
            time.sleep(float(fault.get("seconds", 12)))

    # -- product routes ----------------------------------------------------
    def service_list(self, dev_id, action, query):
        self.delay(action)
        with LOCK:
            d = find(dev_id)
            if d is None:
                reply = {"Error code": 3, "Error": "unknown device"}
            elif action == "free":
                d["holder"] = None
                reply = {"Error code": 0, "Error": "ok"}
            else:
                who = query.get("who", "")
                if d.get("holder") and d["holder"] != who:
                    reply = {"Error code": 5, "Error": "held by " + d["holder"]}
                else:
                    d["holder"] = who
                    reply = {"Error code": 0, "Error": "ok"}
        self.reply(reply, action)

    # -- the stand-in package's routes -------------------------------------
    def adapter(self, call, args):
        app = args.get("app") or ""
        self.delay(call)
        with LOCK:
            if call == "devices":
                names, ids, states, holders = [], [], [], []
                for d in STATE["devices"]:
                    if args.get("hide_remote") and d.get("remote"):
                        continue
                    if not filter_ok(d, args.get("filter")):
                        continue
                    names.append(d["name"])
                    ids.append(d["id"])
                    states.append(str(state_for(d, app)))  # texts: callers convert
                    holders.append(holder_tuple(d))
                reply = {"names": names, "ids": ids, "states": states, "holders": holders}
            elif call == "socket":
                d = find(args.get("id"))
                if d is None:
                    reply = {"error_code": 3, "error": "unknown device", "active": False}
                elif d.get("state") == 6 and not d.get("holder"):
                    reply = {"value_error": "device does not answer"}
                elif d.get("holder") and d["holder"] != app:
                    reply = {"error_code": 5, "error": "Device is occupied by " + d["holder"], "active": False}
                else:
                    code = 10 if d.get("holder") == app else False
                    d["holder"] = app
                    reply = {"error_code": code, "error": "", "active": True, "ip": d.get("ip", "127.0.0.1"),
                             "port": d.get("port", 0), "family": d.get("family", 1), "type": d.get("type", 1),
                             "name": d["name"], "host": d.get("host", "localhost"),
                             "serial_number": d.get("serial_number", 0)}
            elif call == "state":
                d = find(args.get("id"))
                reply = {"state": str(state_for(d, app)) if d else "0"}
            elif call == "release":
                d = find(args.get("id"))
                if d is None:
                    reply = {"error": "unknown device", "error_code": 3}
                else:
                    d["holder"] = None
                    reply = {"error": "", "error_code": 0}
            elif call in ("scan", "start_sign_of_life", "stop_sign_of_life"):
                reply = {"ok": True}
            else:
                return self.send_text(404, "{}")
        self.reply(reply, call)

    # -- control -------------------------------------------------------------
    def control(self, parts, body):
        what = parts[1] if len(parts) > 1 else ""
        with LOCK:
            if what == "config":
                cfg = json.loads(body or "{}")
                for key in ("devices", "faults", "set_rtc"):
                    if key in cfg:
                        STATE[key] = cfg[key]
                out = {"ok": True}
            elif what == "log":
                out = STATE["log"]
            elif what == "clear_log":
                STATE["log"] = []
                out = {"ok": True}
            elif what == "devices":
                out = STATE["devices"]
            else:
                out = {"ok": False}
        self.send_text(200, json.dumps(out))


def main():
    parser = argparse.ArgumentParser(description="Stand-in registration server (tests and demonstrations).")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: a free one)")
    parser.add_argument("--config", help="JSON file with the initial devices, faults and set_rtc answer")
    parser.add_argument("--forever", action="store_true",
                        help="serve until interrupted or terminated, not until standard input closes")
    args = parser.parse_args()
    if args.config:
        with open(args.config, encoding="utf-8") as f:
            cfg = json.load(f)
        for key in ("devices", "faults", "set_rtc"):
            if key in cfg:
                STATE[key] = cfg[key]

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        if args.forever:
            stop = threading.Event()
            signal.signal(signal.SIGTERM, lambda *_: stop.set())
            while not stop.wait(3600):
                pass
        else:
            # Ends with the test: its end closes our standard input.
            while sys.stdin.readline():
                pass
    except (OSError, KeyboardInterrupt):
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
