#!/usr/bin/env python3
"""Writes the expected files that tags_test and documents_test compare with.

The bytes are put together here from the file formats' own rules, apart from
the program's code, so that a fault in the program does not find its way into
the expected files. Run it from this folder after changing a fixture:
    python3 make_golden.py
"""

CRLF = "\r\n"
VERSION = "0.7.1.9"
HOME = "https://airwavebottler.example.org/"


def write(name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(name, "wb") as f:
        f.write(data)


# --- tags ------------------------------------------------------------------

def audio_fixture():
    # The same 300 bytes that tags_test writes as the song's audio.
    return bytes((i * 7 + 3) % 256 for i in range(300))


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def text(value):
    try:
        return 0, value.encode("latin-1")
    except UnicodeEncodeError:
        return 1, b"\xff\xfe" + value.encode("utf-16-le")


def frame(fid, encoding, content):
    return fid.encode() + len(content + b"x").to_bytes(4, "big") + b"\0\0" + bytes([encoding]) + content


def id3v2(title, artist, album, track, year, genre, comment, link):
    frames = b""
    for fid, value in (("TIT2", title), ("TPE1", artist), ("TALB", album),
                       ("TRCK", str(track) if track else ""), ("TYER", year), ("TCON", genre)):
        if value:
            frames += frame(fid, *text(value))
    enc, body = text(comment)
    frames += frame("COMM", enc, b"eng" + (b"\xff\xfe\0\0" if enc else b"\0") + body)
    frames += frame("WXXX", 0, b"\0" + link.encode("latin-1"))
    return b"ID3\x03\x00\x00" + syncsafe(len(frames)) + frames


def id3v1(title, artist, album, year, comment, genre):
    def field(value, size, keep):
        raw = value.encode("latin-1", errors="replace")[:keep]
        return raw + b"\0" * (size - len(raw))
    return (b"TAG" + field(title, 30, 29) + field(artist, 30, 29) + field(album, 30, 30)
            + field(year, 4, 4) + field(comment, 30, 28) + bytes([genre]))


def tagged(title, artist, album, genre_text, genre_number, track):
    comment = "Ripped with Airwavebottler"
    return (id3v2(title, artist, album, track, "2008", genre_text, comment, HOME)
            + audio_fixture() + id3v1(title, artist, album, "2008", comment, genre_number))


# "AC_DC -  Thunder [Airwavebottler].mp3", station "Radio Sonne", genre
# "Rock & Roll Classics" (17), track number 261 (low byte 5).
write("tagged_ascii.bin", tagged("Thunder", "AC_DC", "Radio Sonne", "Rock & Roll Classics", 17, 5))
# "Sigur Rós - Hoppípolla [Airwavebottler].mp3", station "Радио Рок", genre
# "Post-Rock" (no entry: 0), track number 12.
write("tagged_unicode.bin", tagged("Hoppípolla", "Sigur Rós", "Радио Рок", "Post-Rock", 0, 12))


# --- CUE sheets ------------------------------------------------------------

def cue(file_name, extension, station, genre, songs):
    lines = ['FILE "%s" %s' % (file_name, extension), 'TITLE "%s"' % station,
             'PERFORMER "VA - %s"' % genre]
    for n, (title, index) in enumerate(songs, 1):
        artist, sep, song = title.partition(" - ")
        if not sep:
            artist, song = "", title
        lines += ["  TRACK %02d AUDIO" % n, '    TITLE "%s"' % song, '    PERFORMER "%s"' % artist,
                  "    INDEX 01 " + ("00:00:00" if n == 1 else index)]
    return "".join(line + CRLF for line in lines)


write("cue_two_songs.cue", cue("2008-03-01 18-05-09 - Radio.mp3", "mp3", "Radio", "Pop",
                               [("A - One", "01:00:00"), ("B - Two", "04:00:00")]))

LONG_SONGS = [("Station Jingle", "00:20:00"), ("Artist -  Song", "03:10:00"),
              ('Say "Hi" - The "Band"', "07:00:00"), ("A - B - C", "12:30:00"),
              ("Sigur Rós - Hoppípolla", "18:00:00"), ("Кино - Группа крови", "24:45:00"),
              (" - Lead", "31:00:00"), ("Tail - ", "38:15:00"), ("Nine - 9", "45:00:00"),
              ("Ten - 10", "59:59:00"), ("Eleven - 11", "61:05:00")]
write("cue_long.cue", cue('2008-03-01 18-05-09 - Radio _Best_.aac', "aac", 'Radio "Best"',
                          "Rock & Roll", LONG_SONGS))


# --- song lists ------------------------------------------------------------

ROW = ("<tr class=\"container\" onMouseOver=\"this.style.backgroundColor='#8FACC1'\" "
       "onMouseOut=\"this.style.backgroundColor=''\">")


def esc(value):
    return (value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def html_body(f):
    out = ["<style>", "h3{", "color: #FFFFFF; }", ".container{", "font-size: 12px;",
           "font-weight: bold;", "color: #FFFFFF;", "background: #7198BE; }", "</style>",
           "<center><h3>Airwavebottler " + VERSION + "</h3><br>",
           '<table cellpadding="2" cellspacing="1" bgcolor="#BDBDBD">',
           ROW, '<td width="50%">Stream Name: </td>', "<td>" + esc(f["station"]) + "</td>", "</tr>"]
    body = CRLF.join(out) + CRLF
    for label, value in (("Stream Address", f["address"]), ("Stream Type", f["type"]),
                         ("Stream Genre", f["genre"]), ("Bitrate", f["bitrate"] + "kbps"),
                         ("Total Length", f["total"]), ("File Format", f["format"]),
                         ("Total Songs", str(len(f["songs"])))):
        body += ROW + CRLF + "<td>%s: </td>" % label + CRLF + "<td>" + esc(value) + "</td>" + CRLF + "</tr>" + CRLF
    body += ROW + CRLF + "<td>File Name: </td>" + CRLF + "<td>" + esc(f["file_cell"]) + "</td>" + CRLF + "</tr>"
    if f["new_folder"]:
        body += ROW + CRLF + "<td>Folder Name: </td>" + CRLF + "<td>" + esc(f["folder"]) + "</td>" + CRLF + "</tr>"
    body += CRLF + "</table>" + CRLF + "<br><br>" + CRLF
    body += '<table cellpadding="2" cellspacing="1" bgcolor="#BDBDBD" style="width: 456px;">' + CRLF
    songs = f["songs"]
    for i, (title, length) in enumerate(songs, 1):
        body += CRLF + ROW + CRLF + '<td width="25">%d.</td>' % i + CRLF + "<td>" + esc(title) + "</td>" + CRLF
        if len(songs) == 1:
            body += '<td width="50">' + length + "</td>" + CRLF + "</tr>" + CRLF
        elif i < len(songs):
            body += '<td width="50">' + length + "</td>" + CRLF + "</tr>"
        else:
            body += '<td width="50">' + length + "</td></tr>"
    body += ('</table><br><br><font style="font-size: 10px;">Created with <a href="' + HOME
             + '" target="_blank">Airwavebottler ' + VERSION + '</a> - <a href="https://opensource.org/licenses/MIT"'
             + ' target="_blank">MIT License</a><br>Written by the Airwavebottler developers</font></center>')
    return body


def text_list(f):
    lines = ["Stream Name: " + f["station"], "Stream Address: " + f["address"],
             "Stream Type: " + f["type"], "Stream Genre: " + f["genre"],
             "Bitrate: " + f["bitrate"] + "kbps", "Total Length: " + f["total"],
             "File Format: " + f["format"], "Total Songs: " + str(len(f["songs"])), "",
             "File Name: " + f["file_cell"]]
    if f["new_folder"]:
        lines.append("Folder Name: " + f["folder"])
    lines += ["", "", ""]
    lines += ["%d.- %s\t%s" % (i, t, length) for i, (t, length) in enumerate(f["songs"], 1)]
    lines += ["", "", "", "Created with Airwavebottler " + VERSION + " - free software under the MIT License",
              "Written by the Airwavebottler developers"]
    return "".join(line + CRLF for line in lines)


with open("../../../resources/templates/HTMLBODY.html", encoding="utf-8") as t:
    TEMPLATE = "".join(line.rstrip("\r\n") + CRLF for line in t)

ONE = dict(station="Radio", address="stream.example.net:8000", type="audio/mpeg", genre="Pop",
           bitrate="128", total="00:03:41", format="MP3", file_cell="Various File Names",
           new_folder=False, folder="", songs=[("A - One", "00:03:41")])
THREE = dict(station='Rock <&> "Roll"', address="live.example.org:80/live/stream?x=1&y=2",
             type="audio/aacp", genre="Rock & Roll", bitrate="", total="01:00:00", format="AAC",
             file_cell="Various File Names", new_folder=True, folder="Rock __ _Roll_",
             songs=[("Tom & Jerry - <Live>", "00:03:00"), ("Sigur Rós - Hoppípolla", "00:04:05"),
                    ("A=B, C - \"D\"", "00:02:30")])
write("songlist_one_song.html", TEMPLATE.replace("%DATA%", html_body(ONE)))
write("songlist_one_song.txt", text_list(ONE))
write("songlist_three_songs.html", TEMPLATE.replace("%DATA%", html_body(THREE)))
write("songlist_three_songs.txt", text_list(THREE))


# --- playlists -------------------------------------------------------------

def file_name(title, extension):
    for c in "*,?:\\/%!+<>;'\"&":
        title = title.replace(c, "_")
    return title + " [Airwavebottler]." + extension


def seconds(length):
    h, m, s = (int(x) for x in length.split(":"))
    return h * 3600 + m * 60 + s


def pls(songs, extension):
    lines = ["[playlist]"]
    for i, (title, length) in enumerate(songs, 1):
        lines += ["File%d=%s" % (i, file_name(title, extension)), "Title%d=%s" % (i, title),
                  "Length%d=%d" % (i, seconds(length))]
    lines += ["NumberOfEntries=%d" % len(songs), "Version=2"]
    return "".join(line + CRLF for line in lines)


def m3u(songs, extension):
    lines = ["#EXTM3U"]
    for title, length in songs:
        lines += ["#EXTINF:%d,%s" % (seconds(length), title), file_name(title, extension)]
    return "".join(line + CRLF for line in lines)


write("playlist_one_song.pls", pls(ONE["songs"], "mp3"))
write("playlist_one_song.m3u", m3u(ONE["songs"], "mp3"))
write("playlist_three_songs.pls", pls(THREE["songs"], "aac"))
write("playlist_three_songs.m3u", m3u(THREE["songs"], "aac"))


# --- templates -------------------------------------------------------------

with open("../../../resources/templates/PROCESSMSG.html", encoding="utf-8") as t:
    write("processmsg.html", "".join(line.rstrip("\r\n") + CRLF for line in t))
