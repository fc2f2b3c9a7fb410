# Generates the demo news directory and the prompt animations (CP437, CR LF
# line ends). Run from the top of the repository: python3 demo/make_demo.py
import os
ESC = "\x1b"
def cp437(s):
    return s.encode("cp437")

def write(path, lines):
    with open(path, "wb") as f:
        for l in lines:
            f.write(cp437(l) + b"\r\n")

# --- the header screen: clears, draws a double frame on rows 1-22 ----------
W0, W1 = 2, 79          # frame columns
inner = W1 - W0 - 1     # 76
ans = []
ans.append(ESC + "[0m" + ESC + "[2J" + ESC + "[1;%dH" % W0 + ESC + "[1;36;40m" + "╔" + "═" * inner + "╗")
title = "M O X   N E W S"
ans.append(ESC + "[2;%dH" % W0 + "║" + ESC + "[0;30;46m" + " " * inner + ESC + "[1;36;40m" + "║" +
           ESC + "[2;%dH" % (W0 + 3) + ESC + "[1;37;46m" + title + ESC + "[0;30;46m" +
           ESC + "[2;%dH" % (W0 + 24) + "the daily news of @BOARDNAME@")
ans.append(ESC + "[3;%dH" % W0 + ESC + "[1;36;40m" + "╠" + "═" * inner + "╣")
for row in range(4, 22):
    ans.append(ESC + "[%d;%dH" % (row, W0) + "║" + ESC + "[%d;%dH" % (row, W1) + "║")
ans.append(ESC + "[22;%dH" % W0 + "╚" + "═" * inner + "╝")
# The date label is drawn over the rule, so the width of the date cannot move the corner.
ans.append(ESC + "[22;%dH" % (W0 + 6) + "╡ " + ESC + "[1;33m" + "@SYSDATE@" + ESC + "[1;36m" + " ╞")
ans.append(ESC + "[23;%dH" % (W0 + 1) + ESC + "[0;36m" + "Lines fade in one by one - a key hurries them along." + ESC + "[0m")
write("demo/news/moxnews.ans", ans)

# --- the bulletin -----------------------------------------------------------
news = ["5", "40", "2",
        "@X0EGood day, @USERFIRST@, and welcome to the news.",
        "",
        "You have @TIMELEFT@ minutes left today; this bulletin",
        "takes only a couple of them.",
        "",
        "Today is @SYSDATE@, and here is what changed on the board.",
        "~",
        "@X0EFile areas",
        "",
        "A new area, Retro Utilities, holds packers, editors",
        "and a few tools for keeping an old machine healthy.",
        "",
        "The uploads of last week have been checked and moved.",
        "Thanks to everyone who sent in descriptions with them.",
        "~",
        "@X0EMessage bases",
        "",
        "The Hardware base was split in two: Building and Repair.",
        "Please post new threads in the base that fits best.",
        "",
        "@X0BThe sysop reads every base once a day.",
        "",
        "That is all for now. Happy calling!",
        ]
# Lines are centred on their length as written, codes included. Leading blanks
# as many as the codes are longer than what they usually show keep the shown
# text centred (for a caller name of four letters and a two-digit time left).
shown = {"@USERFIRST@": "John", "@TIMELEFT@": "46", "@SYSDATE@": "23/12/26", "@X0E": "", "@X0B": ""}
def centred(line):
    extra = sum((len(code) - len(value)) * line.count(code) for code, value in shown.items())
    return " " * extra + line
news = news[:3] + [centred(l) if l and l != "~" else l for l in news[3:]]
write("demo/news/moxnews.txt", news)

# --- prompts -----------------------------------------------------------------
# 1. a colour cycle: one text, its colours running through the rainbow.
text = "Press [ENTER] to continue"
cols = ["1;31", "1;33", "1;32", "1;36", "1;34", "1;35"]
frames = []
for i in range(len(cols)):
    s = ""
    for j, ch in enumerate(text):
        s += ESC + "[" + cols[(j // 5 + i) % len(cols)] + "m" + ch
    frames.append(s)
write("demo/prompts/ENTERCYC.ANS", ["%d No-loop 3 27" % len(frames)] + frames)

# 2. a marquee: the message slides through a window of 34 columns.
msg = "  ... more news ahead ... press ENTER to read on ...  "
width = 34
frames = []
for i in range(len(msg)):
    window = (msg * 2)[i:i + width]
    frames.append(ESC + "[0;36m[" + ESC + "[1;37m" + window + ESC + "[0;36m]")
write("demo/prompts/ENTERMRQ.ANS", ["%d Nope 1 22" % len(frames)] + frames)

# 3. a spinner beside the prompt.
spin = ["|", "/", "-", "\\"]
frames = [ESC + "[1;33m" + s + ESC + "[0;37m Hit " + ESC + "[1;37mENTER" + ESC + "[0;37m for the next page " +
          ESC + "[1;33m" + s for s in spin]
write("demo/prompts/ENTERSPN.ANS", ["%d N 2 26" % len(frames)] + frames)

# 4. a bouncing block, played forward and back.
track = 20
frames = []
for pos in range(track - 2):
    bar = "·" * pos + "███" + "·" * (track - 3 - pos)
    frames.append(ESC + "[0;34m«" + ESC + "[1;35m" + bar + ESC + "[0;34m» " + ESC + "[1;37mENTER" + ESC + "[0m")
write("demo/prompts/ENTERBAR.ANS", ["%d Yes 0 28" % len(frames)] + frames)
