#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small, realistic inputs in the shapes the library meets: account,
transfer list and download list pages, transfer descriptions, unrestrict
answers, error documents (the fixed ones read from tests/data, the canned
answers the unit tests and the HTTPS stand-in share), magnet links, bencoded torrent files, settings,
entries, download configurations and release names. Rerun after a change:
    python3 fuzz/seeds.py
"""
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from torrents import FIXTURES, bencode  # noqa: E402  (real v1, hybrid and v2-only torrent files)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")
DATA = os.path.join(HERE, "..", "tests", "data")

HASH40 = "0123456789abcdef0123456789abcdef01234567"
HASH32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
MAGNET = "magnet:?xt=urn:btih:%s&dn=Show.S01.1080p" % HASH40


def js(value):
    return json.dumps(value, separators=(",", ":"))


def canned(name):
    """A canned service answer of tests/data, as the service sends it."""
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return f.read().rstrip("\n")


ERROR_CODES = json.loads(canned("errors.json"))


def error_doc(name):
    return js({"error": name, "error_code": ERROR_CODES[name]})


USER = canned("account.json")
ERR_TOKEN = error_doc("bad_token")
ERR_SLOW = error_doc("too_many_requests")
ERR_UNAVAIL = error_doc("service_unavailable")
TORRENT_ROWS = canned("transfer_list.json")
DOWNLOAD_ROWS = canned("download_list.json")


def info(status, files, links):
    return js({"id": "ABCD1", "filename": "Show.S01.1080p", "original_filename": "Show.S01.1080p",
               "hash": HASH40, "bytes": sum(f[2] for f in files), "split": 2000, "progress": 100,
               "status": status, "added": "2024-01-01T00:00:00.000Z",
               "files": [{"id": i, "path": p, "bytes": b, "selected": s} for (i, p, b, s) in files],
               "links": links})


PACK_FILES = [(1, "/Show.S01/Show.S01E01.mkv", 734003200, 1), (2, "/Show.S01/Show.S01E02.mkv", 734003300, 1),
              (3, "/Show.S01/Show.S01E03.mkv", 734003100, 1), (4, "/Show.S01/extras.rar", 934003100, 0),
              (5, "/Show.S01/readme.txt", 120, 0)]
LINKS = ["https://hoster.example/d/E01", "https://hoster.example/d/E02", "https://hoster.example/d/E03"]
INFO_D1 = info("waiting_files_selection", PACK_FILES, [])
INFO_READY = info("downloaded", PACK_FILES, LINKS)
INFO_BUSY = info("downloading", PACK_FILES, [])
INFO_ONE = info("downloaded", [(1, "/Movie.2019.mkv", 2147483648, 1)], ["https://hoster.example/d/M1"])
ADD = js({"id": "ABCD1", "uri": "https://api.example.test/rest/1.0/torrents/info/ABCD1"})


def unrestrict(name, size, link):
    return js({"id": "U1", "filename": name, "mimeType": "video/x-matroska", "filesize": size,
               "link": link, "host": "hoster.example", "chunks": 16, "crc": 1, "streamable": 1,
               "download": "https://cdn.example/dl/%s" % name})


TORRENT = bencode({"announce": "udp://tracker.example.test:1337/announce", "creation date": 1700000000,
                   "info": {"name": "Show.S01.1080p", "piece length": 262144, "pieces": b"A" * 20,
                            "files": [{"length": 734003200, "path": ["Show.S01E01.mkv"]},
                                      {"length": 120, "path": ["readme.txt"]}]}})
MULTI = bencode({"info": {"name": "x", "files": [{"length": 1, "path": ["a"]}]}})


def answers(op, flags, *chunks):
    parts = []
    for c in chunks:
        parts.append(c if isinstance(c, bytes) else c.encode())
    return op.encode() + flags.encode() + b"\0".join(parts)


def A(body):  # 200
    return "A" + body


SEEDS = {
    "answers": {
        "validate_ok": answers("0", "@", A(USER)),
        "validate_noid": answers("0", "B", A(js({"email": "x@example.test", "premium": True}))),
        "validate_401": answers("0", "@", "E" + ERR_TOKEN),
        "validate_401_html": answers("0", "@", "E<html><body>401</body></html>"),
        "validate_200_error": answers("0", "@", A(ERR_TOKEN)),
        "validate_not_json": answers("0", "@", A("\"just a string\"")),
        "validate_fail": answers("0", "@", "!\r\n  connection reset by peer\r\nsecond line"),
        "validate_nobody": answers("0", "@", "?"),
        "validate_flat": answers("0", "H", A(USER)),
        "validate_small": answers("0", "D", A(USER)),
        "list_torrents": answers("1", "@", A(TORRENT_ROWS)),
        "list_torrents_429": answers("1", "@", "H" + ERR_SLOW),
        "list_torrents_object": answers("1", "@", A(js({"error": "x"}))),
        "list_torrents_flat": answers("1", "P", A(TORRENT_ROWS)),
        "list_downloads": answers("2", "@", A(DOWNLOAD_ROWS)),
        "list_downloads_alt": answers("8", "@", A("[]")),
        "list_transfer": answers("3", "@", A(INFO_READY)),
        "list_transfer_array": answers("3", "@", A("[1,2]")),
        "stream_ok": answers("4", "@", A(unrestrict("Show.S01E02.mkv", 734003300, LINKS[1]))),
        "stream_503": answers("4", "@", "J" + ERR_UNAVAIL),
        "stream_no_download": answers("4", "@", A("{}")),
        "stream_noise": answers("4", "@", "~" + unrestrict("a.mkv", -1, LINKS[0])),
        "magnet_instant": answers("5", "@", A(ADD), A(INFO_ONE), "C", A(INFO_ONE),
                                  A(unrestrict("Movie.2019.mkv", 2147483648, "https://hoster.example/d/M1"))),
        "magnet_not_ready": answers("5", "@", A(ADD), A(INFO_D1), "C", A(INFO_BUSY), A(INFO_BUSY)),
        "magnet_keep_delete": answers("5", "A", A(ADD), A(INFO_D1), "C", A(INFO_BUSY), "C", "G" + ERR_TOKEN),
        "magnet_no_files": answers("5", "A", A(ADD), A(info("magnet_conversion", [], [])), "C"),
        "magnet_add_403": answers("5", "@", "F" + error_doc("permission_denied")),
        "magnet_add_noid": answers("5", "@", A(js({"uri": "x"}))),
        "probe_redirect": answers("6", "@", A(MAGNET + "\r\nLocation: elsewhere"), A(ADD), A(INFO_ONE), "C",
                                  A(INFO_ONE), A(unrestrict("Movie.2019.mkv", 5, "https://hoster.example/d/M1"))),
        "probe_torrent": answers("6", "@", b"G" + TORRENT, A(js({"id": 42})), A(INFO_D1), "C", A(INFO_BUSY),
                                 A(INFO_BUSY)),
        "probe_html": answers("6", "@", A("<html>nothing here</html>")),
        "probe_fail": answers("6", "@", "!could not resolve host"),
        "pack_match": answers("7", "@", A(ADD), A(INFO_D1), "C", A(INFO_READY),
                              A(unrestrict("Show.S01E01.mkv", 1, LINKS[0])),
                              A(unrestrict("Show.S01E02.mkv", 2, LINKS[1]))),
        "pack_no_match": answers("7", "A", A(ADD), A(INFO_D1), "C", A(INFO_READY),
                                 A(unrestrict("Show.S01E01.mkv", 1, LINKS[0])), A(js({"download": LINKS[1]})),
                                 A(unrestrict("Show.S01E03.mkv", 3, LINKS[2])), "C", A(INFO_READY)),
        # Found by fuzzing: a transport error that echoes the request URL shows
        # the token in its percent-encoded form.
        "found_encoded_token": answers("2", "@", "!connection reset for https://api.example.test/rest/1.0/downloads"
                                       "?auth_token=Zq8%2BLm%2FTx3%2BRv9%2FKd2%2BWp7%2FHs4%2BNc6%2FBf1%2BYg5%2FJ"),
        "found_cut_token": answers("0", "@", "E" + js({"error": "p" * 490 + "Zq8+Lm/Tx3+Rv9/Kd2+Wp7/Hs4+Nc6/Bf1+Yg5/J",
                                                      "error_code": 8})),
        "pack_unrestrict_503": answers("7", "@", A(ADD), A(INFO_D1), "C", A(INFO_READY), "J<html>busy</html>"),
    },
    "settings": {
        "apikey": js({"APIKey": "ABCDEFGHIJKLMNOP", "ID": "source-1", "CustomName": "Mine"}),
        "apikey_int": '{"APIKey":1234567,"ID":42,"CustomName":true}',
        "oauth": js({"ClientId": "cid", "ClientSecret": "secret", "refresh_token": "rt",
                     "access_token": "Zq8+Lm/Tx3+Rv9/Kd2+Wp7/Hs4+Nc6/Bf1+Yg5/J"}),
        "oauth_missing": js({"ClientId": "cid", "ClientSecret": "secret", "RefreshToken": "rt"}),
        "runtime_other": js({"RuntimeType": "Realdebrid", "APIKey": "k"}),
        "runtime_ok": js({"RuntimeType": "REALDEBRID", "APIKey": " \tkey-with-blanks\r\n",
                          "Host": "", "REALDEBRIDHost": " api.example.test "}),
        "duplicate": '{"APIKey":null,"APIKey":"second"}',
        "empty": "{}",
        "not_object": "[1,2,3]",
    },
    "entry": {
        "download": js({"name": "Show.S01E01.mkv", "path": "Show.S01E01.mkv", "folder": False, "size": 7,
                        "locator": "https://hoster.example/d/E01", "id": "Show.S01E01.mkv"}),
        "transfer": js({"name": "Show", "path": "tABCD1", "folder": True, "size": -1, "id": "tABCD1",
                        "locator": "tABCD1"}),
        "file": js({"name": "/a b.mkv", "path": "/a b.mkv", "folder": False, "size": 1, "fileid": 2,
                    "id": "/a b.mkv"}),
        "link": js({"locator": "", "link": "https://hoster.example/d/x?y=1&z=2"}),
        "bad": js({"locator": 5, "link": None}),
        "array": "[]",
    },
    "dlcfg": {
        "magnet": js({"Link": MAGNET}),
        "magnet32": js({"Link": "magnet:?dn=x&xt=urn:btih:" + HASH32, "KeepInstantOnly": True}),
        "pack": js({"Link": MAGNET, "FullSeason": True, "Season": 1, "Episode": 2}),
        "pack_nomatch": js({"Link": MAGNET, "FullSeason": True, "Season": 0, "Episode": 2,
                            "KeepInstantOnly": True}),
        "http": js({"Link": "https://files.example/get/show.torrent", "Season": 4294967298, "Episode": -3}),
        "badhash": js({"Link": "magnet:?xt=urn:btih:XYZ"}),
        "nolink": js({"link": MAGNET, "FullSeason": "true"}),
        "existing": js({"Link": MAGNET, "TransferId": "ABCD1", "FullSeason": True, "Season": 1, "Episode": 2}),
        "wholepack": js({"Link": MAGNET, "FullSeason": True, "WholePack": True, "KeepInstantOnly": True}),
    },
    "redact": {
        "userinfo": "https://user:pass@host/path?a=1&token=abc&b=2#frag",
        "auth": "https://api.example/rest/1.0/user?auth_token=Zq8%2BLm%2FTx3",
        "upper": "HTTPS://u:p@HOST/?TOKEN=abc",
        "apikey": "https://host/x?APIKEY=abc#top",
        "noscheme": "host/x?token=v?more&c=d",
        "amp": "https://host/p&token=v/b?c=1",
        "frag": "https://host/p#f&token=v",
        "two_at": "https://a@b@host/p",
        "path_at": "https://host/a@b?x=1",
        "bad_scheme": "my_app://u@host/?token=v",
        "digit_scheme": "1http://u@host/?token=v",
        "bare": "token=v",
        "access": "https://host/a?access_token=v",
        "empty_value": "https://host/a?x=1&&apikey=",
    },
    "season": {n: n for n in [
        "Show.Name.S01E05.1080p.mkv", "show.s02e10.mkv", "Show.E5.S2", "Show.Se7en.S01E02", "Show.S01Ep05",
        "Show.S100E01", "Season 2 Episode 11", "SEASON 02 EPISODE 03", "Show 3x07", "Show 2019x01",
        "Pirates 1015 1080p", "Show 12345 6 end", "Show - 05 [720p]", "Show Ep05", "Show.S01EP05",
        "season finale E5", "Movie.2019.mkv"]},
    "video": {n: n for n in ["Show/Episode.MKV", "movie.mkv.part", "movie.rm", "..mkv", "a.dir/file",
                             "playlist.m3u", "x.averyveryverylongext"]},
    "torrent": {"single": TORRENT,
                "multi": MULTI,
                "show": canned("show.torrent"),
                "announce_only": b"d8:announce9:udp://x:1e"},
    "magnet": {"hex": MAGNET, "base32": "magnet:?xt=urn:btih:" + HASH32,
               "later": "magnet:?dn=x&xt=urn:btih:" + HASH40, "bad": "magnet:?xt=urn:btih:&dn=x",
               "upper": "MAGNET:?xt=urn:btih:" + HASH40},
    "torrent_magnet": dict({kind: f.data for kind, f in FIXTURES.items()}, single=TORRENT, multi=MULTI),
}


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    for target, seeds in SEEDS.items():
        folder = os.path.join(OUT, target)
        os.makedirs(folder)
        for name, value in seeds.items():
            data = value if isinstance(value, bytes) else value.encode()
            safe = "".join(c if c.isalnum() else "_" for c in name)[:40]
            with open(os.path.join(folder, safe), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
