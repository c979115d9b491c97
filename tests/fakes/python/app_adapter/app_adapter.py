"""Stand-in "app_adapter": the calls the program relies on, answered by the
stand-in registration server (tests/fakes/python/regserver_standin.py)."""
import json
import urllib.request


class App:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return "App(%r)" % self.name


class AppAdapter:
    def __init__(self):
        self.zrs_ip = "localhost"
        self.zrs_port = 8008
        self.device_filter = []
        self.app = None
        self.hide_remote_devices = False
        self.sign_of_life = None
        # Seconds a call waits for the service's answer.
        self.timeout = 10
        # Never through a proxy from the environment: the service is local.
        self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def _base(self):
        host = str(self.zrs_ip)
        if ":" in host and not host.startswith("["):
            host = "[%s]" % host
        return "http://%s:%d" % (host, int(self.zrs_port))

    def _app_name(self):
        return self.app.name if isinstance(self.app, App) else ""

    def _call(self, call, **args):
        args.setdefault("app", self._app_name())
        req = urllib.request.Request(self._base() + "/adapter/" + call, data=json.dumps(args).encode("utf-8"),
                                     headers={"Content-Type": "application/json"}, method="POST")
        with self._opener.open(req, timeout=float(self.timeout)) as r:
            reply = json.loads(r.read().decode("utf-8"))
        if isinstance(reply, dict) and "value_error" in reply:
            raise ValueError(reply["value_error"])
        return reply

    def get_device_list(self):
        r = self._call("devices", hide_remote=bool(self.hide_remote_devices), filter=self.device_filter)
        return (r["names"], r["ids"], r["states"], [tuple(h) for h in r["holders"]])

    def get_socket_address(self, app_name, dev_id):
        return self._call("socket", app=app_name, id=dev_id)

    def get_device_state(self, dev_id):
        return self._call("state", id=dev_id)["state"]

    def release_device(self, dev_id):
        return self._call("release", id=dev_id)

    def scan(self):
        self._call("scan")

    def start_sign_of_life(self, app_name):
        self.sign_of_life = app_name
        self._call("start_sign_of_life", app=app_name)

    def stop_sign_of_life(self):
        self.sign_of_life = None
        self._call("stop_sign_of_life")


app_adapter = AppAdapter()
