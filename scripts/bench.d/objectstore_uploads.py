#!/usr/bin/env python3
"""1 MiB uploads by presigned PUT and through the service; prints MiB/s."""
import base64
import hashlib
import json
import os
import socket
import sys
import time
import urllib.parse


def http_request(netloc, method, target, headers, body=b""):
    """One HTTP/1.1 exchange on a fresh connection. Python's http.client adds
    tens of milliseconds to a 1 MiB upload here, more than the servers
    spend, so the figures would measure the client."""
    host, port = netloc.rsplit(":", 1)
    head = f"{method} {target} HTTP/1.1\r\nHost: {netloc}\r\nContent-Length: {len(body)}\r\nConnection: close\r\n"
    head += "".join(f"{k}: {v}\r\n" for k, v in headers.items()) + "\r\n"
    with socket.create_connection((host, int(port)), timeout=120) as sock:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.sendall(head.encode() + body)
        data = b""
        while b"\r\n\r\n" not in data:
            more = sock.recv(65536)
            if not more:
                break
            data += more
        top, _, rest = data.partition(b"\r\n\r\n")
        lines = top.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1])
        fields = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:] if ":" in l)}
        length = int(fields.get("content-length", "0"))
        while len(rest) < length:
            more = sock.recv(65536)
            if not more:
                break
            rest += more
        return status, fields, rest


def b64(n):
    return base64.b64encode(os.urandom(n)).decode()


class Api:
    def __init__(self, origin):
        self.netloc = urllib.parse.urlsplit(origin).netloc
        self.token = None

    def call(self, method, path, body=None, raw=None, ctype="application/json"):
        headers = {"Content-Type": ctype}
        if self.token:
            headers["Authorization"] = "Bearer " + self.token
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        status, _, text = http_request(self.netloc, method, "/api" + path, headers, data or b"")
        if status >= 300:
            sys.exit(f"objectstore bench: {method} {path} answered {status} {text[:200]!r}")
        return json.loads(text) if text else None


def put(url, data, headers):
    parts = urllib.parse.urlsplit(url)
    status, fields, _ = http_request(parts.netloc, "PUT", parts.path + "?" + parts.query, headers, data)
    if status != 200:
        sys.exit(f"objectstore bench: presigned PUT answered {status}")
    return fields.get("x-amz-version-id", "")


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

    # The same file road with the bytes posted to the API, which writes them
    # to the store; completion reads them back either way.
    def through_service_once():
        slot = api.call("POST", f"/mindmaps/{vault}/attachments/init",
                        {"name": "f.bin", "content_type": "application/octet-stream", "size": len(blob)})
        aid = slot["attachment_id"]
        version = api.call("POST", f"/mindmaps/{vault}/attachments/{aid}/upload", raw=blob,
                           ctype="application/octet-stream")["version_id"]
        api.call("POST", f"/mindmaps/{vault}/attachments/{aid}/complete",
                 {"version_id": version, "checksum_sha256": checksum})

    # Vault content, which always arrives at the API (one POST, no completion).
    def vault_content_once():
        api.call("POST", f"/mindmaps/{vault}/upload", raw=blob, ctype="application/octet-stream")

    results = {}
    for name, once in (("file by presigned PUT (init, PUT to the store, complete)", presigned_once),
                       ("file through the service (init, POST to the API, complete)", through_service_once),
                       ("vault content (one POST to the API)", vault_content_once)):
        once()
        start = time.perf_counter()
        for _ in range(count):
            once()
        elapsed = time.perf_counter() - start
        results[name] = count / elapsed
    for name, rate in results.items():
        print(f"  1 MiB uploads, {name}: {rate:.1f} MiB/s ({count} uploads)")
    presigned, service, _ = results.values()
    verdict = "met" if presigned >= service else "NOT met"
    print(f"  goal: presigned not slower than through the service: {presigned / service:.2f}x ({verdict})")


if __name__ == "__main__":
    main()
