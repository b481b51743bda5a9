#!/usr/bin/env python3
"""Failover through a running cluster (deploy/cluster up DIR): clients save
through nginx while one instance is killed; every save the service
acknowledged must afterwards be present and byte-identical, and requests
served by either instance must see the same sessions, lists and limits.

usage: failover.py DIR
"""
import hashlib
import json
import os
import signal
import sys
import threading
import urllib.error
import urllib.request

DIR = sys.argv[1]
BASE = open(os.path.join(DIR, "url")).read().strip()


def call(method, path, body=None, token=None, raw=None, base=BASE):
    headers = {}
    data = None
    if body is not None:
        data = json.dumps(body).encode()
        headers["Content-Type"] = "application/json"
    if raw is not None:
        data = raw
        headers["Content-Type"] = "application/octet-stream"
    if token:
        headers["Authorization"] = "Bearer " + token
    req = urllib.request.Request(base + path, data=data, method=method, headers=headers)
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    except (urllib.error.URLError, ConnectionError, TimeoutError) as e:
        return 0, str(e).encode()


def b64(n):
    import base64
    return base64.b64encode(os.urandom(n)).decode()


def sign_up(name, base=BASE):
    token = os.urandom(32).hex()
    body = {
        "username": name, "auth_token": token, "argon2_salt": b64(16),
        "argon2_params": {"m_cost": 65536, "t_cost": 3, "p_cost": 4},
        "classical_public_key": b64(32), "pq_public_key": b64(1184),
        "classical_priv_encrypted": b64(60), "pq_priv_encrypted": b64(2428),
    }
    status, text = call("POST", "/api/auth/register", body, base=base)
    assert status == 201, (status, text)
    status, text = call("POST", "/api/auth/login", {"username": name, "auth_token": token}, base=base)
    assert status == 200, (status, text)
    return token, json.loads(text)["access_token"]


def instances():
    out = []
    i = 1
    while os.path.exists(os.path.join(DIR, f"instance-{i}.port")):
        port = open(os.path.join(DIR, f"instance-{i}.port")).read().strip()
        pid = int(open(os.path.join(DIR, f"instance-{i}.pid")).read().strip())
        out.append(("http://127.0.0.1:" + port, pid))
        i += 1
    return out


def vault_body():
    return {"title_encrypted": b64(40), "eph_classical_public": b64(32),
            "eph_pq_ciphertext": b64(1088), "wrapped_dek": b64(60)}


def same_state_on_both():
    (a, _), (b, _) = instances()[:2]
    name = "cross" + os.urandom(4).hex()
    _, access = sign_up(name, base=a)
    status, text = call("GET", "/api/mindmaps", token=access, base=b)
    assert status == 200 and json.loads(text) == [], (status, text)
    status, text = call("POST", "/api/mindmaps", vault_body(), token=access, base=a)
    assert status == 201, (status, text)
    status, text = call("GET", "/api/mindmaps", token=access, base=b)
    assert status == 200 and len(json.loads(text)) == 1, (status, text)
    wrong = {"username": name, "auth_token": os.urandom(32).hex()}
    codes = [call("POST", "/api/auth/login", wrong, base=(a if i % 2 else b))[0] for i in range(12)]
    assert codes[-1] == 429, codes
    print("failover: sessions, lists and sign-in limits agree across instances")


def failover():
    _, access = sign_up("fail" + os.urandom(4).hex())
    status, text = call("POST", "/api/mindmaps", vault_body(), token=access)
    assert status == 201, (status, text)
    vault = json.loads(text)["id"]
    # Every save stays listed (none is pruned by the default limit).
    status, text = call("PUT", f"/api/mindmaps/{vault}/meta", {"max_versions": 1000}, token=access)
    assert status in (200, 204), (status, text)
    victim_pid = instances()[0][1]
    acknowledged = []
    refused = [0]
    lock = threading.Lock()
    started = threading.Barrier(5)
    killed = threading.Event()

    def saver(n):
        started.wait()
        for i in range(30):
            blob = os.urandom(4096 + n * 100 + i)
            status, text = call("POST", f"/api/mindmaps/{vault}/upload", raw=blob, token=access)
            with lock:
                if status == 200:
                    acknowledged.append((json.loads(text)["version_id"], hashlib.sha256(blob).hexdigest()))
                else:
                    refused[0] += 1
                if len(acknowledged) == 20 and not killed.is_set():
                    # Mid-way through the saves one instance dies without warning.
                    os.kill(victim_pid, signal.SIGKILL)
                    killed.set()

    threads = [threading.Thread(target=saver, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    started.wait()
    for t in threads:
        t.join()
    assert killed.is_set(), "the instance was never killed"
    missing = []
    for version_id, digest in acknowledged:
        status, body = call("GET", f"/api/mindmaps/{vault}/blob?version_id={version_id}", token=access)
        if status != 200 or hashlib.sha256(body).hexdigest() != digest:
            missing.append((version_id, status))
    assert not missing, f"acknowledged saves lost or changed: {missing[:5]}"
    print(f"failover: {len(acknowledged)} acknowledged saves all present and byte-identical "
          f"({refused[0]} refused while the instance died)")


same_state_on_both()
failover()
