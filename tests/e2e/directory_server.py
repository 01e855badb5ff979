#!/usr/bin/python3
"""A local station directory site for desktop_test.sh, on 127.0.0.1.

It serves the page fixture tests/data/directory/front.html (with CR LF line
ends, as the site sends it) under "HTTP/1.1 200 OK": as it is for "/", and
for any other path with its first station renamed "Jazz Three", so that a
followed link shows a page of its own. Each request line's method and path
go to REQUEST_LOG as "GET /path", one a line. The port it listens on is
printed as the first line of standard output.

Usage: directory_server.py FIXTURE REQUEST_LOG
"""

import http.server
import sys

FIXTURE, LOG = sys.argv[1:3]
with open(FIXTURE, "rb") as source:
    FRONT = source.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
GENRE = FRONT.replace(b"Radio One", b"Jazz Three")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(LOG, "a", encoding="utf-8") as log:
            log.write("GET %s\n" % self.path)
        body = FRONT if self.path == "/" else GENRE
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
