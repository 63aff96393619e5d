"""A PostgreSQL cluster of Debian's own server for the tests: made in a temporary directory that an
unprivileged user owns, listening on a Unix socket in that directory only, stopped by its pid."""

import os
import pwd
import secrets
import shutil
import signal
import subprocess
import tempfile
import time

BIN = "/usr/lib/postgresql/15/bin"
# The server refuses to run as root; as root the tests hand it to this user.
SERVER_USER = "nobody"
# Bounds of the waits for the server to answer and to be gone.
READY_TIMEOUT_S = 60
STOP_TIMEOUT_S = 60
POLL_S = 0.05
PORT = 5432  # on the private socket only: no other server can be in its way
ADMIN = "qrxadmin"


def _demote():
    """For the server's processes when the tests run as root: become SERVER_USER."""
    if os.getuid() != 0:
        return None
    user = pwd.getpwnam(SERVER_USER)

    def drop():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)

    return drop


def wait_until(condition, timeout_s, what):
    deadline = time.monotonic() + timeout_s
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what}: not within {timeout_s} s")
        time.sleep(POLL_S)


class Server:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="qrx-postgres-")
        self.data = os.path.join(self.dir, "data")
        self.socket_dir = self.dir
        self.admin_password = secrets.token_hex(16)
        self.process = None
        os.chmod(self.dir, 0o700)
        if os.getuid() == 0:
            user = pwd.getpwnam(SERVER_USER)
            os.chown(self.dir, user.pw_uid, user.pw_gid)
        password_file = os.path.join(self.dir, "admin-password")
        with open(password_file, "w") as f:
            f.write(self.admin_password + "\n")
        if os.getuid() == 0:
            os.chown(password_file, pwd.getpwnam(SERVER_USER).pw_uid, -1)
        subprocess.run(
            [f"{BIN}/initdb", "-D", self.data, "-U", ADMIN, "--pwfile", password_file,
             "--auth-local=scram-sha-256", "--auth-host=scram-sha-256", "-E", "UTF8",
             "--locale=C.UTF-8"],
            check=True, stdout=subprocess.DEVNULL, preexec_fn=_demote(), cwd=self.dir)
        os.remove(password_file)

    def start(self):
        with open(os.path.join(self.dir, "server.log"), "ab") as log:
            self.process = subprocess.Popen(
                [f"{BIN}/postgres", "-D", self.data, "-c", "listen_addresses=", "-c",
                 f"unix_socket_directories={self.socket_dir}", "-p", str(PORT), "-c",
                 "max_connections=50"],
                stdout=log, stderr=log, preexec_fn=_demote(), cwd=self.dir)
        wait_until(self.ready, READY_TIMEOUT_S, "PostgreSQL starting")

    def ready(self):
        if self.process.poll() is not None:
            raise RuntimeError("PostgreSQL ended at start; see " + self.dir + "/server.log")
        return subprocess.run([f"{BIN}/pg_isready", "-q", "-h", self.socket_dir, "-p", str(PORT)],
                              check=False).returncode == 0

    def pid(self):
        """The postmaster's pid: the first line of postmaster.pid."""
        with open(os.path.join(self.data, "postmaster.pid")) as f:
            return int(f.readline())

    def kill(self):
        """SIGKILL to the postmaster; then waits for it and every backend it had to be gone."""
        os.kill(self.pid(), signal.SIGKILL)
        self.process.wait(STOP_TIMEOUT_S)
        # A backend whose postmaster died ends by itself; until then it holds the shared memory,
        # and a new postmaster would refuse to start.
        wait_until(lambda: not self._backends_left(), STOP_TIMEOUT_S, "backends ending")

    def _backends_left(self):
        """Whether a process of this cluster (working in its data directory) is still there."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if f.read().startswith(b"postgres: "):
                        cwd = os.readlink(f"/proc/{entry}/cwd")
                        if cwd.startswith(self.data):
                            return True
            except OSError:
                continue
        return False

    def stop(self):
        """A fast shutdown (SIGINT) of the postmaster by its pid, waited for."""
        if self.process is None or self.process.poll() is not None:
            return
        os.kill(self.pid(), signal.SIGINT)
        self.process.wait(STOP_TIMEOUT_S)

    def remove(self):
        shutil.rmtree(self.dir)

    def uri(self, user, password, database):
        return (f"postgresql://{user}:{password}@/{database}"
                f"?host={self.socket_dir}&port={PORT}")

    def psql(self, database, sql, user=ADMIN, password=None):
        """Runs SQL as the administrator (or `user`); returns its rows as tab-separated text."""
        env = dict(os.environ, PGPASSWORD=password or self.admin_password)
        done = subprocess.run(
            ["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-h",
             self.socket_dir, "-p", str(PORT), "-U", user, "-d", database, "-c", sql],
            capture_output=True, text=True, env=env, check=False)
        if done.returncode != 0:
            raise RuntimeError(f"psql: {sql}: {done.stderr}")
        return done.stdout
