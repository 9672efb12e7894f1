"""A small LAN for the discovery tests: the test's own network namespace holds a bridge, and
each further PC is a network namespace of its own (and a host name of its own) joined to it by
a veth pair, with a Wine prefix and a test driver that live inside it, since the sockets of a
prefix live in its wineserver. Broadcast and link-local multicast do not work on loopback.
Root and the test's own namespace (scripts/process-test) are needed."""

import os
import shutil
import subprocess
import time

import voktest

BRIDGE = "vokbr"
SUBNET = "10.77.0."


def run(*args, check=True):
    result = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))
    return result


def wait_addresses_ready(namespace, device, timeout=10):
    """Waits until the device's IPv6 link-local address has passed duplicate address detection."""
    command = (["ip", "netns", "exec", namespace] if namespace else []) + ["ip", "-6", "addr", "show", "dev", device]
    voktest.wait_until(lambda: "fe80" in run(*command).stdout and "tentative" not in run(*command).stdout,
                       timeout, 0.1, "no link-local address on %s" % device)


def link_local(namespace, device):
    command = (["ip", "netns", "exec", namespace] if namespace else []) + ["ip", "-6", "addr", "show", "dev", device]
    for line in run(*command).stdout.splitlines():
        line = line.strip()
        if line.startswith("inet6 fe80"):
            return line.split()[1].split("/")[0]
    return None


class NamespaceDriver(voktest.Driver):
    """A test driver started inside a namespace, with a host name and a Wine prefix of its own."""

    def __init__(self, namespace, host_name, prefix, japanese=False):
        self.namespace, self.host_name, self.prefix = namespace, host_name, prefix
        super().__init__(japanese)

    def _start(self):
        environment = dict(self.environment, WINEPREFIX=self.prefix)
        # X cookies are kept per host name: the display's is copied for any host (family ffff).
        cookie = self.prefix + ".xauth"
        subprocess.run("xauth nlist \"$DISPLAY\" | sed -e 's/^..../ffff/' | xauth -f %s nmerge -" % cookie,
                       shell=True, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(cookie):
            environment["XAUTHORITY"] = cookie
        command = ["ip", "netns", "exec", self.namespace, "unshare", "--uts", "sh", "-c",
                   'hostname "$0" && exec "$@"', self.host_name, voktest.env("VOK_WINE_RUN"), voktest.env("VOK_DRIVER")]
        self.environment = environment
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=environment)
        import queue
        import threading
        self._answers = queue.Queue()
        self._reader = threading.Thread(target=self._read_answers, daemon=True)
        self._reader.start()
        self.call("hello", timeout=60)


def copy_prefix(template, prefix):
    """A prefix of its own, hard-linked from the template but for the files Wine rewrites."""
    shutil.rmtree(prefix, ignore_errors=True)
    run("cp", "-al", template, prefix)
    for name in os.listdir(template):
        if name.endswith(".reg") or name == ".update-timestamp":
            os.remove(os.path.join(prefix, name))
            shutil.copy2(os.path.join(template, name), os.path.join(prefix, name))


class Lan:
    """The bridge in the test's namespace (this PC is SUBNET.1) and PCs added to it."""

    def __init__(self, test):
        if not voktest.in_own_network_namespace():
            test.skipTest("needs root and a network namespace of its own (scripts/process-test)")
        self.test = test
        self.base = os.environ["VOK_NETNS"]
        self.pcs = []
        run("ip", "link", "add", BRIDGE, "type", "bridge", check=False)
        run("ip", "addr", "add", SUBNET + "1/24", "dev", BRIDGE, check=False)
        run("ip", "link", "set", BRIDGE, "up")
        test.addCleanup(self.close)

    def add_pc(self, host_name, japanese=False, template=None):
        """A PC of its own: (its namespace, its driver, its IPv4 address). Its Wine prefix is a
        copy of the template prefix (by default the process tests' one of its language)."""
        number = len(self.pcs) + 2
        namespace = "%s-pc%d" % (self.base, number)
        run("ip", "netns", "del", namespace, check=False)
        run("ip", "netns", "add", namespace)
        outer, inner = "vokv%d" % number, "eth0"
        # A namespace deleted by the test before goes away in the background, and the outer end
        # of its pair with it: one still there is deleted now.
        run("ip", "link", "del", outer, check=False)
        run("ip", "link", "add", outer, "type", "veth", "peer", "name", inner, "netns", namespace)
        run("ip", "link", "set", outer, "master", BRIDGE)
        run("ip", "link", "set", outer, "up")
        inside = ["ip", "netns", "exec", namespace]
        run(*inside, "ip", "link", "set", "lo", "up")
        run(*inside, "ip", "addr", "add", "%s%d/24" % (SUBNET, number), "dev", inner)
        run(*inside, "ip", "link", "set", inner, "up")
        template = template or os.path.join(voktest.env("VOK_BUILD"), "wine-template-ja" if japanese else "wine-template")
        prefix = os.path.join(voktest.env("VOK_BUILD"), "prefixes", namespace)
        copy_prefix(template, prefix)
        self.pcs.append((namespace, prefix, None))
        driver = NamespaceDriver(namespace, host_name, prefix, japanese)
        self.pcs[-1] = (namespace, prefix, driver)
        wait_addresses_ready(namespace, inner)
        wait_addresses_ready(None, BRIDGE)
        return namespace, driver, "%s%d" % (SUBNET, number)

    def close(self):
        for namespace, prefix, driver in self.pcs:
            if driver is not None:
                driver.close()
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), stderr=subprocess.DEVNULL)
            shutil.rmtree(prefix, ignore_errors=True)
            if os.path.exists(prefix + ".xauth"):
                os.remove(prefix + ".xauth")
            run("ip", "link", "del", "vokv" + namespace.rsplit("-pc", 1)[1], check=False)
            run("ip", "netns", "del", namespace, check=False)
        run("ip", "link", "del", BRIDGE, check=False)


def vok_on(test, driver, name, language="-ENGLISH"):
    """A VOK started through the given driver (a PC of the LAN), stopped when the test ends."""
    vok = test.make_vok(name, language)
    vok.driver = driver
    vok.encoding = driver.encoding
    return vok.start()
