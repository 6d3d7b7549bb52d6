#!/usr/bin/env python3
"""A loopback stand-in for the three listing sites, the hit counter and the note service, for
taking screenshots of the real program. Prints its root URL and serves until killed."""
import http.server
import sys

MARKER = '周边资讯</a> </div> <div class="list-wrap">'
TITLES = [
    "QQ会员年费5折抢购，限时开通送超级会员体验",
    "手机话费充值满50元送1G全国流量包",
    "微信支付新用户立减活动，最高随机立减88元",
    "QQ飞车手游周年庆，登录即领永久A车",
    "腾讯视频VIP月卡免费领取，每日限量1000份",
    "QQ钱包红包雨，每天三场整点开抢",
    "王者荣耀新英雄上线，参与活动送皮肤碎片",
    "QQ音乐绿钻豪华版1元体验7天",
    "京东E卡抽奖，签到7天必中5元",
    "QQ空间黄钻免费领取3天，新老用户均可",
    "移动用户专享：每月领取2GB免费流量",
    "支付宝集福卡活动攻略，分享最新玩法",
    "QQ阅读书币免费领，连续签到送会员",
    "和平精英新赛季手册，限时任务送点券",
    "联通大王卡流量加油包，每月特惠",
    "QQ炫舞新版本活动，登录领取限定服饰",
    "腾讯动漫VIP周卡，参与问答即可领取",
    "微信读书无限卡免费体验30天",
]


def listing(ids):
    items = "".join(
        '<li> <a href="/html/2024/{0}.html" title="{1}"> <span class="time">12-{2:02d}</span>{1}</a></li>\r\n'.format(
            i, TITLES[(i - 1) % len(TITLES)], 10 + i)
        for i in ids)
    return ("<html><body>\r\n" + MARKER + "\n" + items + "page-nav</body></html>").encode("gbk")


# Source 3 lists its activities newest first; /control/hold-newest keeps the two newest back
# until /control/release, so that a second run finds two new ones.
held_back = [0]


def portal():
    """A site's front page as the add-source dialog meets it: navigation, a dated list, a ranking."""
    nav = "".join('<a href="/{0}/">{1}</a>'.format(p, n) for p, n in
                  [("qq", "QQ活动"), ("game", "游戏活动"), ("phone", "话费流量"), ("cash", "现金活动"),
                   ("wx", "微信活动"), ("about", "关于我们")])
    latest = "".join('<li><a href="/html/2024/{0}.html" target="_blank">{1}</a><span>12-{2:02d}</span></li>\n'
                     .format(100 + i, TITLES[i], 28 - i) for i in range(12))
    ranking = "".join('<li><a href="/html/2023/{0}.html">{1}</a></li>\n'.format(50 + i, TITLES[-1 - i])
                      for i in range(6))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>爱Q生活网 - 活动大全</title>"
            "</head><body><div class=\"nav\">" + nav + "</div>\n<div class=\"main\"><h3>最新活动</h3>"
            "<ul class=\"news\">\n" + latest + "</ul></div>\n<div class=\"side\"><h3>热门排行</h3>"
            "<ol>\n" + ranking + "</ol></div></body></html>").encode("utf-8")


PAGES = {
    "/qqnews/xw/": listing([]),      # source 4: nothing found, the notice shows
    "/mine/": "<html><body>改版后的页面</body></html>".encode("gbk"),  # a file source's page
    "/count/count.asp": "今天访问：1024&#32;累计访问：86531&#32;".encode("gbk"),
    "/portal/": portal(),  # a page to add as a source in the dialog
}


def page(path):
    if path == "/qqnews/qzqb/":  # source 3: a filled list
        return listing(range(len(TITLES) - held_back[0], 0, -1))
    if path.startswith("/control/"):
        held_back[0] = 2 if path == "/control/hold-newest" else 0
        return b"ok"
    if path.startswith("/yws/public/note/"):
        return "<p>版本 quorvatide-1.0-</p>".encode("utf-8")
    return PAGES.get(path)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        body = page(path)
        if body is None:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
