#!/usr/bin/env python3
"""Creates the service's bucket with versioning and CORS rules.

Reads the settings deploy/objectstore wrote (an env file of `export` lines)
and signs each request with AWS Signature Version 4 (standard library only).
The browser uploads by PUT straight to the bucket and reads the version id
from the answer, so CORS allows PUT and GET from the origins given in
CBN_S3_CORS_ORIGINS (none when it is empty) and exposes x-amz-version-id.
"""
import base64
import datetime
import hashlib
import hmac
import os
import sys
import urllib.error
import urllib.parse
import urllib.request
from xml.sax.saxutils import escape


def read_env(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("export ") and "=" in line:
                k, v = line[len("export "):].split("=", 1)
                values[k] = v
    return values


def sign(method, url, body, access, secret, region):
    parts = urllib.parse.urlsplit(url)
    now = datetime.datetime.now(datetime.timezone.utc)
    stamp = now.strftime("%Y%m%dT%H%M%SZ")
    day = stamp[:8]
    payload_hash = hashlib.sha256(body).hexdigest()
    headers = {"host": parts.netloc, "x-amz-content-sha256": payload_hash, "x-amz-date": stamp}
    if body:
        headers["content-md5"] = base64.b64encode(hashlib.md5(body).digest()).decode()
    names = sorted(headers)
    query = "&".join(
        f"{urllib.parse.quote(k, safe='-_.~')}={urllib.parse.quote(v, safe='-_.~')}"
        for k, v in sorted(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
    )
    canonical = "\n".join(
        [method, urllib.parse.quote(parts.path or "/", safe="/-_.~"), query]
        + [f"{n}:{headers[n]}" for n in names]
        + ["", ";".join(names), payload_hash]
    )
    scope = f"{day}/{region}/s3/aws4_request"
    to_sign = "\n".join(["AWS4-HMAC-SHA256", stamp, scope, hashlib.sha256(canonical.encode()).hexdigest()])
    key = ("AWS4" + secret).encode()
    for part in (day, region, "s3", "aws4_request"):
        key = hmac.new(key, part.encode(), hashlib.sha256).digest()
    signature = hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()
    headers["authorization"] = (
        f"AWS4-HMAC-SHA256 Credential={access}/{scope}, SignedHeaders={';'.join(names)}, Signature={signature}"
    )
    del headers["host"]
    return headers


def call(env, method, query, body=b""):
    url = f"{env['CBN_S3_ENDPOINT']}/{env['CBN_S3_BUCKET']}{query}"
    headers = sign(method, url, body, env["CBN_S3_ACCESS_KEY"], env["CBN_S3_SECRET_KEY"], env["CBN_S3_REGION"])
    req = urllib.request.Request(url, data=body if method == "PUT" else None, method=method, headers=headers)
    try:
        with urllib.request.urlopen(req, timeout=60) as res:
            return res.status, res.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def main():
    env = read_env(sys.argv[1])
    origins = [o.strip() for o in os.environ.get("CBN_S3_CORS_ORIGINS", "").split(",") if o.strip()]
    status, text = call(env, "PUT", "")
    if status not in (200, 409):
        sys.exit(f"create bucket: {status} {text[:300]!r}")
    versioning = (
        b'<VersioningConfiguration xmlns="http://s3.amazonaws.com/doc/2006-03-01/">'
        b"<Status>Enabled</Status></VersioningConfiguration>"
    )
    status, text = call(env, "PUT", "?versioning=", versioning)
    if status != 200:
        sys.exit(f"bucket versioning: {status} {text[:300]!r}")
    if not origins:
        # No page on another origin may reach the bucket.
        status, text = call(env, "DELETE", "?cors=")
        if status not in (200, 204, 404):
            sys.exit(f"bucket CORS: {status} {text[:300]!r}")
        return
    rule_origins = "".join(f"<AllowedOrigin>{escape(o)}</AllowedOrigin>" for o in origins)
    cors = (
        '<CORSConfiguration><CORSRule>'
        f"{rule_origins}"
        "<AllowedMethod>PUT</AllowedMethod><AllowedMethod>GET</AllowedMethod><AllowedMethod>HEAD</AllowedMethod>"
        "<AllowedHeader>*</AllowedHeader>"
        "<ExposeHeader>x-amz-version-id</ExposeHeader><ExposeHeader>ETag</ExposeHeader>"
        "<MaxAgeSeconds>600</MaxAgeSeconds>"
        "</CORSRule></CORSConfiguration>"
    ).encode()
    status, text = call(env, "PUT", "?cors=", cors)
    if status != 200:
        sys.exit(f"bucket CORS: {status} {text[:300]!r}")


if __name__ == "__main__":
    main()
