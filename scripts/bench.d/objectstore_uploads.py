#!/usr/bin/env python3
"""1 MiB uploads by presigned PUT and through the service; prints MiB/s."""
import base64
import hashlib
import http.client
import json
import os
import socket
import sys
import time
import urllib.parse


def connect(netloc):
    # Headers and body go out in two writes; without this, Nagle's algorithm
    # and delayed ACKs add tens of milliseconds to each upload.
    conn = http.client.HTTPConnection(netloc, timeout=120)
    conn.connect()
    conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return conn


def b64(n):
    return base64.b64encode(os.urandom(n)).decode()


class Api:
    def __init__(self, origin):
        self.origin = urllib.parse.urlsplit(origin)
        self.conn = connect(self.origin.netloc)
        self.token = None

    def call(self, method, path, body=None, raw=None, ctype="application/json"):
        headers = {"Content-Type": ctype}
        if self.token:
            headers["Authorization"] = "Bearer " + self.token
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        self.conn.request(method, "/api" + path, body=data, headers=headers)
        res = self.conn.getresponse()
        text = res.read()
        if res.status >= 300:
            sys.exit(f"objectstore bench: {method} {path} answered {res.status} {text[:200]!r}")
        return json.loads(text) if text else None


def put(url, data, headers):
    parts = urllib.parse.urlsplit(url)
    conn = connect(parts.netloc)
    conn.request("PUT", parts.path + "?" + parts.query, body=data, headers=headers)
    res = conn.getresponse()
    res.read()
    if res.status != 200:
        sys.exit(f"objectstore bench: presigned PUT answered {res.status}")
    return res.getheader("x-amz-version-id") or ""


def main():
    origin, count = sys.argv[1], int(sys.argv[2])
    api = Api(origin)
    user = {"username": "bench", "auth_token": os.urandom(32).hex(), "argon2_salt": b64(16),
            "argon2_params": {"m_cost": 65536, "t_cost": 3, "p_cost": 4}, "classical_public_key": b64(32),
            "pq_public_key": b64(1184), "classical_priv_encrypted": b64(60), "pq_priv_encrypted": b64(2428)}
    api.call("POST", "/auth/register", user)
    api.token = api.call("POST", "/auth/login", {"username": "bench", "auth_token": user["auth_token"]})["access_token"]
    vault = api.call("POST", "/mindmaps", {"title_encrypted": b64(40), "eph_classical_public": b64(32),
                                          "eph_pq_ciphertext": b64(1088), "wrapped_dek": b64(60)})["id"]
    blob = os.urandom(1024 * 1024)
    checksum = hashlib.sha256(blob).hexdigest()

    # One of each first, so that the bucket's pools exist before timing.
    def presigned_once():
        slot = api.call("POST", f"/mindmaps/{vault}/attachments/init",
                        {"name": "f.bin", "content_type": "application/octet-stream", "size": len(blob)})
        headers = dict(slot["upload_headers"])
        headers.setdefault("Content-Type", "application/octet-stream")
        version = put(slot["upload_url"], blob, headers)
        api.call("POST", f"/mindmaps/{vault}/attachments/{slot['attachment_id']}/complete",
                 {"version_id": version, "checksum_sha256": checksum})

    def through_service_once():
        api.call("POST", f"/mindmaps/{vault}/upload", raw=blob, ctype="application/octet-stream")

    results = {}
    for name, once in (("presigned PUT (init, PUT, complete)", presigned_once),
                       ("through the service (POST to the API)", through_service_once)):
        once()
        start = time.perf_counter()
        for _ in range(count):
            once()
        elapsed = time.perf_counter() - start
        results[name] = count / elapsed
    for name, rate in results.items():
        print(f"  1 MiB uploads, {name}: {rate:.1f} MiB/s ({count} uploads)")
    presigned, service = results.values()
    verdict = "met" if presigned >= service else "NOT met"
    print(f"  goal: presigned not slower than through the service: {presigned / service:.2f}x ({verdict})")


if __name__ == "__main__":
    main()
