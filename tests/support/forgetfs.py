#!/usr/bin/python3
"""A file system that forgets, at a power cut, what was not made durable.

Usage: forgetfs.py MOUNTPOINT CONTROL_SOCKET

Everything lives in memory. A file's bytes survive a cut only as they stood at its last fsync
(a file never flushed comes back empty); a folder's names survive only as they stood at its
last fsync (a rename, a new file, a removal whose folder was not flushed is undone). That is
what a disk with a volatile cache and a journalled file system may do, at its harshest.

The control socket takes one command per connection and answers one line:
  settle        everything now in the tree is durable (a clean shutdown and a new boot)
  cut-after N   the power goes just before the (N+1)-th change from now: that change and every
                later one fail with EIO and the tree falls back to its durable state
  cut           the power goes now
  revive        power again: the tree as it came back is live and durable, changes work again
  changes       how many changes were made since the last settle, revive or cut-after
"""

import errno
import os
import socket
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class Node:
    def __init__(self, mode, now):
        self.mode = mode
        self.data = bytearray()
        self.entries = {} if stat.S_ISDIR(mode) else None
        self.synced = bytes()  # the bytes as of the last fsync
        self.durable = {}  # a folder's names as of its last fsync
        self.target = b""  # a link's target
        self.times = (now, now)

    def is_dir(self):
        return self.entries is not None


class ForgetFs(Operations):
    def __init__(self):
        self.mutex = threading.RLock()
        self.root = Node(stat.S_IFDIR | 0o755, time.time())
        self.handles = {}
        self.next_handle = 1
        self.changes = 0
        self.budget = None  # changes left before the cut; None: no cut planned
        self.dead = False

    # The power.
    def each_node(self, visit):
        """Every node of the tree once (a file linked twice too), each folder before what it holds."""
        seen, todo = set(), [self.root]
        while todo:
            n = todo.pop()
            if id(n) in seen:
                continue
            seen.add(id(n))
            visit(n)
            if n.is_dir():
                todo.extend(n.entries.values())

    def settle(self):
        def keep(n):
            n.synced = bytes(n.data)
            if n.is_dir():
                n.durable = dict(n.entries)
        self.each_node(keep)
        self.changes = 0

    def fall_back(self):
        def forget(n):
            n.data = bytearray(n.synced)
            if n.is_dir():
                n.entries = dict(n.durable)
        self.each_node(forget)
        self.dead = True

    def command(self, line):
        with self.mutex:
            words = line.split()
            if words == ["settle"]:
                self.settle()
                return "ok"
            if len(words) == 2 and words[0] == "cut-after":
                self.budget = int(words[1])
                self.changes = 0
                return "ok"
            if words == ["cut"]:
                self.fall_back()
                return "ok"
            if words == ["revive"]:
                self.dead = False
                self.budget = None
                self.settle()
                return "ok"
            if words == ["changes"]:
                return str(self.changes)
            return "unknown command"

    def change(self):
        """Every change passes here first: it is refused once the power has gone."""
        if self.dead:
            raise FuseOSError(errno.EIO)
        if self.budget is not None:
            if self.budget == 0:
                self.fall_back()
                raise FuseOSError(errno.EIO)
            self.budget -= 1
        self.changes += 1

    # The tree.
    def find(self, path):
        n = self.root
        for part in [p for p in path.split("/") if p]:
            if not n.is_dir() or part not in n.entries:
                raise FuseOSError(errno.ENOENT)
            n = n.entries[part]
        return n

    def parent(self, path):
        head, name = os.path.split(path.rstrip("/"))
        folder = self.find(head or "/")
        if not folder.is_dir():
            raise FuseOSError(errno.ENOTDIR)
        return folder, name

    def node(self, path, fh):
        return self.handles.get(fh) or self.find(path)

    def add(self, path, mode):
        with self.mutex:
            folder, name = self.parent(path)
            if name in folder.entries:
                raise FuseOSError(errno.EEXIST)
            self.change()
            n = Node(mode, time.time())
            folder.entries[name] = n
            return n

    def handle(self, n):
        fh = self.next_handle
        self.next_handle += 1
        self.handles[fh] = n
        return fh

    # Operations.
    def getattr(self, path, fh=None):
        with self.mutex:
            n = self.node(path, fh)
            size = len(n.target) if stat.S_ISLNK(n.mode) else len(n.data)
            return dict(st_mode=n.mode, st_nlink=2 if n.is_dir() else 1, st_size=size,
                        st_uid=os.getuid(), st_gid=os.getgid(), st_atime=n.times[0],
                        st_mtime=n.times[1], st_ctime=n.times[1], st_blksize=4096,
                        st_blocks=(size + 511) // 512)

    def readdir(self, path, fh):
        with self.mutex:
            return [".", ".."] + list(self.find(path).entries)

    def statfs(self, path):
        return dict(f_bsize=4096, f_frsize=4096, f_blocks=1 << 20, f_bfree=1 << 19,
                    f_bavail=1 << 19, f_files=1 << 16, f_ffree=1 << 15, f_namemax=255)

    def access(self, path, amode):
        with self.mutex:
            self.find(path)
            return 0

    def mkdir(self, path, mode):
        self.add(path, stat.S_IFDIR | (mode & 0o7777))

    def create(self, path, mode, fi=None):
        with self.mutex:
            folder, name = self.parent(path)
            n = folder.entries.get(name)
            if n is None:
                n = self.add(path, stat.S_IFREG | (mode & 0o7777))
            return self.handle(n)

    def open(self, path, flags):
        with self.mutex:
            n = self.find(path)
            if flags & os.O_TRUNC and n.data:
                self.change()
                n.data = bytearray()
            return self.handle(n)

    def opendir(self, path):
        with self.mutex:
            return self.handle(self.find(path))

    def release(self, path, fh):
        with self.mutex:
            self.handles.pop(fh, None)
            return 0

    releasedir = release

    def read(self, path, size, offset, fh):
        with self.mutex:
            return bytes(self.node(path, fh).data[offset:offset + size])

    def write(self, path, data, offset, fh):
        with self.mutex:
            self.change()
            n = self.node(path, fh)
            if len(n.data) < offset:
                n.data.extend(bytes(offset - len(n.data)))
            n.data[offset:offset + len(data)] = data
            n.times = (n.times[0], time.time())
            return len(data)

    def truncate(self, path, length, fh=None):
        with self.mutex:
            self.change()
            n = self.node(path, fh)
            del n.data[length:]
            n.data.extend(bytes(length - len(n.data)))

    def fsync(self, path, datasync, fh):
        with self.mutex:
            self.change()
            n = self.node(path, fh)
            n.synced = bytes(n.data)
            return 0

    def fsyncdir(self, path, datasync, fh):
        with self.mutex:
            self.change()
            n = self.node(path, fh)
            n.durable = dict(n.entries)
            return 0

    def flush(self, path, fh):
        return 0

    def rename(self, old, new):
        with self.mutex:
            src, a = self.parent(old)
            dst, b = self.parent(new)
            if a not in src.entries:
                raise FuseOSError(errno.ENOENT)
            n = src.entries[a]
            target = dst.entries.get(b)
            if target is not None and target.is_dir() and target.entries:
                raise FuseOSError(errno.ENOTEMPTY)
            self.change()
            del src.entries[a]
            dst.entries[b] = n

    def link(self, target, source):
        with self.mutex:
            n = self.find(source)
            folder, name = self.parent(target)
            if name in folder.entries:
                raise FuseOSError(errno.EEXIST)
            self.change()
            folder.entries[name] = n

    def unlink(self, path):
        with self.mutex:
            folder, name = self.parent(path)
            if name not in folder.entries:
                raise FuseOSError(errno.ENOENT)
            if folder.entries[name].is_dir():
                raise FuseOSError(errno.EISDIR)
            self.change()
            del folder.entries[name]

    def rmdir(self, path):
        with self.mutex:
            folder, name = self.parent(path)
            n = folder.entries.get(name)
            if n is None:
                raise FuseOSError(errno.ENOENT)
            if n.entries:
                raise FuseOSError(errno.ENOTEMPTY)
            self.change()
            del folder.entries[name]

    def chmod(self, path, mode):
        with self.mutex:
            self.change()
            n = self.find(path)
            n.mode = (n.mode & ~0o7777) | (mode & 0o7777)

    def chown(self, path, uid, gid):
        return 0

    def utimens(self, path, times=None):
        with self.mutex:
            now = time.time()
            self.find(path).times = times or (now, now)

    def symlink(self, target, source):
        n = self.add(target, stat.S_IFLNK | 0o777)
        n.target = source.encode() if isinstance(source, str) else source

    def readlink(self, path):
        with self.mutex:
            return self.find(path).target.decode()


def serve(fs, path):
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    while True:
        conn, _ = server.accept()
        with conn:
            line = conn.makefile().readline().strip()
            conn.sendall((fs.command(line) + "\n").encode())


def main():
    mountpoint, control = sys.argv[1], sys.argv[2]
    fs = ForgetFs()
    threading.Thread(target=serve, args=(fs, control), daemon=True).start()
    # No names or sizes cached by the kernel, and a file's cached bytes dropped at every open:
    # after a cut, a file opened again shows what came back. (Not direct_io: SQLite maps its
    # shared-memory file, which direct_io refuses.)
    FUSE(fs, mountpoint, foreground=True, nothreads=True, big_writes=True, max_write=131072,
         attr_timeout=0, entry_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    main()
