"""The soak run's scenario for the stand-in platform, as JSON on stdout.

usage: python3 -m soak.scenario SECONDS

The platform's timeline has no loop, so the schedule is written out for the whole run: a new one
every 10-20 s cycling live HLS, live RTSP, the live web player page, a preloaded notice, a notice
sent at its start, on-demand and no task, with faults in between. The seed is fixed: every run
sees the same scenario.
"""
import json
import random
import sys

KINDS = ["hls", "rtsp", "web", "notice-preload", "notice", "vod", "idle"]

# Bytes that are no frame, frames in pieces, a broken header and a frame whose body is not JSON.
FAULTS = [
    {"fault": "garbage", "text": "this is not a frame"},
    {"fault": "split", "parts": 3, "delayMs": 80},
    {"fault": "garbage", "hex": "00ff13370a0d7b7d"},
    {"fault": "brokenHeader"},
    {"frame": "a frame whose body is not JSON"},
    {"fault": "coalesce"},
]


def task_of(kind, round_number):
    if kind == "hls":
        return {"type": 0, "data": {"RTMP": "", "RTSP": "", "HLS": "{media}/live.m3u8"}}
    if kind == "rtsp":
        return {"type": 0, "data": {"RTMP": "", "RTSP": "{rtsp}/live", "HLS": ""}}
    if kind == "web":
        return {"type": 0, "data": {"RTMP": "rtmp://127.0.0.1/live/live", "RTSP": "", "HLS": ""}}
    if kind.startswith("notice"):
        page = "timetable" if round_number % 2 else "welcome"
        return {"type": 2, "data": {"CONTENT": "{http}/notice/" + page, "ATTACHMENT": []}}
    if kind == "vod":
        return {"type": 1, "data": {"RTMP": "{media}/clip.mp4", "RTMP_H": "", "RTMP_SH": ""}}
    return None


def timeline(length):
    rnd = random.Random(7)
    events = []
    t, i, sid = 1.0, 0, 1000
    while t < length:
        kind = KINDS[i % len(KINDS)]
        span = rnd.randint(10, 20)
        start, end = round(t), round(t) + span
        sid += 1
        task = task_of(kind, i // len(KINDS))
        if task is None:
            events.append({"at": t, "schedule": {"tasks": []}})
        else:
            task.update({"scheduleId": sid, "start": start, "end": end})
            # A preloaded notice is sent ahead of its start, in place of what is on.
            at = max(t - 6, 1.0) if kind == "notice-preload" else t + 0.5
            events.append({"at": at, "schedule": {"tasks": [task]}})
        t = float(end)
        i += 1

    for n, at in enumerate(range(23, length, 37)):
        events.append(dict({"at": at + rnd.random()}, **FAULTS[n % len(FAULTS)]))
    # The platform closes the connection about every minute.
    for at in range(60, length, 60):
        events.append({"at": at + rnd.uniform(-5, 5), "fault": "close"})
    events.sort(key=lambda e: e["at"])
    for e in events:
        e["at"] = round(e["at"], 1)
    return events


def scenario(length):
    return {
        "login": {"username": "1001", "password": "1234", "terminalId": 1001, "terminalGroupId": 7},
        "notices": {
            "welcome": {"title": "欢迎使用 Vireo", "text": "长时间运行中的通知。"},
            "timetable": {"title": "下午课程调整", "text": "第三节改在报告厅上课。",
                          "alert": "新通知已加载：下午课程调整"},
        },
        "timeline": timeline(length),
    }


def main(argv):
    if len(argv) != 1 or not argv[0].isdigit():
        print("usage: python3 -m soak.scenario SECONDS", file=sys.stderr)
        return 2
    print(json.dumps(scenario(int(argv[0])), ensure_ascii=False, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
