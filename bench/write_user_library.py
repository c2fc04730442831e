#!/usr/bin/python3
# Writes a library shaped like a user's into a data folder, for trying the
# program on a first start (ZELMOR_DATA_DIR=<folder>) and checking its
# searches: N distinct items, each with every standard field filled (titles,
# descriptions and notes of a few to 40 words from a small vocabulary with
# "the", "and", "of" in most values; semicolon-delimited keywords; a date, a
# source, a role and a flag), one of each target kind in turn, a small
# picture of its own in the four stored tiers (JPEG, one in eight a PNG with
# alpha), and one board (env/board.env) placing the first PLACED items.
# Every item's values go to TRUTH (one JSON object a line), so that a
# search's hits can be counted straight from what was written.
#
# The item files are laid out byte for byte with Qt's own QDataStream
# through PyQt6, as the tests' outside writer lays them out.
#
#   /usr/bin/python3 bench/write_user_library.py FOLDER N [PROCS] [PLACED] [TRUTH]
#   /usr/bin/python3 bench/write_user_library.py --count TRUTH FIELD TERM
#
# --count prints how many items a "Contains" search of one field finds, as
# the program answers it: any case of ASCII letters, anywhere in the value;
# for the keywords, a keyword equal to TERM.
#
# 100,000 items take about 40 s on 6 processes and 1.5 GB.
import sys, os, json, random, struct, tempfile, multiprocessing as mp
os.environ["QT_QPA_PLATFORM"] = "offscreen"

def count(truth, field, term):
    def hit(row):
        if field == "keywords":
            return any(k.strip().lower() == term.lower() for k in row[field].split(";"))
        return term.lower() in row[field].lower()
    with open(truth) as lines:
        return sum(1 for line in lines if hit(json.loads(line)))

if len(sys.argv) == 5 and sys.argv[1] == "--count":
    print(count(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(0)

ROOT = sys.argv[1]
N = int(sys.argv[2])
PROCS = int(sys.argv[3]) if len(sys.argv) > 3 else 6
PLACED = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
TRUTH = sys.argv[5] if len(sys.argv) > 5 else os.path.join(os.path.dirname(os.path.abspath(ROOT)), "truth.jsonl")
VERSION = 20  # the data-stream version Qt 6.4 writes

COMMON = ["the", "and", "of", "a", "in", "to", "for", "on", "with", "from"]
VOCAB = """history science music river mountain garden painting photograph journey ocean
letter theory practice design city village winter summer autumn spring light shadow
memory dream engine machine network language grammar poetry novel chapter museum archive
library collection portrait landscape architecture bridge tower castle island forest desert
harbour station railway airport market kitchen recipe bread cheese wine coffee tea
physics chemistry biology geology astronomy planet star galaxy comet telescope microscope
algorithm compiler database server browser protocol interface keyboard monitor camera lens
film cinema theatre opera symphony concerto sonata guitar piano violin drum orchestra choir
football tennis cycling running swimming climbing sailing skiing chess puzzle game
philosophy ethics logic politics economy market trade finance budget contract law court
medicine health doctor hospital vaccine virus cell gene protein brain heart lung
children family mother father brother sister friend neighbour teacher student school
university lecture seminar course exam thesis research paper review journal article
report summary notes draft outline sketch model prototype experiment result analysis
survey interview study method data chart map atlas globe compass route travel guide
festival holiday wedding birthday party dinner lunch breakfast evening morning night
storm rain snow wind cloud sun moon sky sea lake valley hill meadow field farm
animal bird horse cat dog fish whale bee butterfly flower tree rose oak pine
stone iron gold silver copper glass paper wood cotton silk wool leather plastic
red blue green yellow black white grey orange purple brown ancient modern early late
northern southern eastern western central great small old new first last final complete
introduction overview reference example case tool background supplement appendix index
volume edition series episode season part section lesson tutorial workshop manual handbook
quantum mechanics relativity energy matter wave particle field force motion gravity
revolution empire kingdom republic war peace treaty battle army navy king queen
renaissance baroque romantic classical medieval gothic victorian industrial digital
""".split()
KEYWORDS = """history science music art travel cooking physics mathematics poetry fiction
biography philosophy politics economics medicine biology chemistry astronomy geology film
photography architecture design programming networks databases linux security hardware
gardening birds insects sailing hiking climbing chess football tennis opera jazz
classical folk rock painting sculpture drawing printmaking calligraphy typography maps
language linguistics grammar law finance taxes health fitness recipes wine coffee
sci-fi fantasy mystery crime thriller romance horror comedy drama documentary
renaissance medieval ancient modern victorian industrial digital quantum relativity""".split()
KEYWORDS += ["open source", "machine learning", "world war", "climate change", "deep sea", "space flight",
             "jazz age", "cold war", "old masters", "street food"]
ROLES = ["Introduction", "Overview", "Reference", "Primary Source", "Example", "Case Study", "Tool",
         "Deep Dive", "Exercise", "Background"]
FLAGS = ["None", "Unread", "Review", "Outdated"]
KINDS = ["file", "website/webvideo", "media (audio/video)", "document/e-book", "item search", "3d model", "board"]
FIRST = ["Anna", "Ben", "Clara", "David", "Elena", "Farid", "Greta", "Hugo", "Ines", "Jonas", "Kira", "Liam",
         "Mara", "Nils", "Olga", "Pavel", "Rosa", "Sami", "Tara", "Ulf", "Vera", "Wim", "Yara", "Zeno"]
LAST = ["Berg", "Costa", "Dahl", "Eriksen", "Fischer", "Garcia", "Horvat", "Ivanova", "Jensen", "Kowalski",
        "Lindqvist", "Moreau", "Novak", "Ortega", "Petrov", "Quinn", "Rossi", "Schmidt", "Tanaka", "Varga"]

F = {
    "title": "cd76c8f0-7c32-45cd-b325-9b26e57f08be",
    "description": "9a2490d8-09ad-4708-8a88-5e878dc02ef8",
    "keywords": "74804bfd-0a72-448b-9bd5-446179cf4ec3",
    "notes": "4432d787-0b0d-4249-9d49-bf4b78f2170c",
    "date": "b479359a-e3e8-4d0d-98c3-36badb4181cf",
    "link": "37688c0d-a2b7-493f-9e6c-a531d9240fc6",
    "role": "e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789",
    "flag": "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8",
}

# Zipf-like weights over the vocabulary.
WEIGHTS = [1.0 / (i + 1) ** 0.8 for i in range(len(VOCAB))]

def words(rng, lo, hi, common=0.8):
    n = rng.randint(lo, hi)
    out = rng.choices(VOCAB, WEIGHTS, k=n)
    if rng.random() < common and n >= 3:
        for _ in range(max(1, n // 6)):
            out.insert(rng.randrange(len(out) + 1), rng.choice(COMMON[:3] if rng.random() < 0.7 else COMMON))
    return out

def item_values(n, rng):
    title = words(rng, 2, 10, 0.7)
    title[0] = title[0].capitalize()
    title = " ".join(title) + (" %d" % rng.randint(1, 999) if rng.random() < 0.3 else "")
    desc = " ".join(words(rng, 5, 40, 0.9))
    kws = "; ".join(rng.sample(KEYWORDS, rng.randint(1, 6)))
    notes_words = words(rng, 8, 40, 0.9)
    cut = len(notes_words) // 2
    notes = " ".join(notes_words[:cut]) + "\n" + " ".join(notes_words[cut:])
    author = rng.choice(FIRST) + " " + rng.choice(LAST)
    return {
        "title": title, "description": desc + " by " + author, "keywords": kws, "notes": notes,
        "source": [author + " " + rng.choice(VOCAB), "https://example.org/%s/%d" % (rng.choice(VOCAB), n)],
        "role": rng.choice(ROLES), "flag": rng.choice(FLAGS),
        "date": [rng.randint(1950, 2026), rng.randint(1, 12), rng.randint(1, 28)],
        "kind": KINDS[n % len(KINDS)],
    }

def target_of(kind, n, name):
    if kind == "file":
        return "file", "/home/user/Documents/notes/%s.txt" % name
    if kind == "website/webvideo":
        return kind, "https://www.example.com/watch/%d" % n
    if kind == "media (audio/video)":
        return kind, "/home/user/Music/%s.mp3" % name
    if kind == "document/e-book":
        return kind, "/home/user/Books/%s.pdf" % name
    if kind == "item search":
        return kind, ""
    if kind == "3d model":
        return kind, "/home/user/Models/%s.stl" % name
    return "file", os.path.join(ROOT, "env", "board.env")

def worker(args):
    lo, hi, out_path = args
    from PyQt6.QtCore import QByteArray, QDataStream, QIODevice, QDate, QTime, QDateTime, Qt, QBuffer, QRectF, QPointF
    from PyQt6.QtGui import QGuiApplication, QColor, QFont, QImage, QPainter, QLinearGradient
    app = QGuiApplication(sys.argv[:1])

    def encode(img, fmt, q):
        ba = QByteArray()
        buf = QBuffer(ba)
        buf.open(QIODevice.OpenModeFlag.WriteOnly)
        img.save(buf, fmt, q)
        return bytes(ba)

    def picture(n, rng):
        w = rng.randint(80, 220)
        h = rng.randint(60, 200)
        alpha = n % 8 == 3
        img = QImage(w, h, QImage.Format.Format_ARGB32 if alpha else QImage.Format.Format_RGB32)
        img.fill(QColor(0, 0, 0, 0) if alpha else QColor(255, 255, 255))
        p = QPainter(img)
        g = QLinearGradient(0, 0, w, h)
        g.setColorAt(0, QColor.fromHsv((n * 37) % 360, 160, 230))
        g.setColorAt(1, QColor.fromHsv((n * 91) % 360, 200, 120))
        if alpha:
            p.setBrush(g); p.setPen(Qt.PenStyle.NoPen); p.drawEllipse(QRectF(2, 2, w - 4, h - 4))
        else:
            p.fillRect(0, 0, w, h, g)
        p.setPen(QColor(255, 255, 255))
        f = QFont("DejaVu Sans", 11); p.setFont(f)
        p.drawText(QRectF(0, 0, w, h), Qt.AlignmentFlag.AlignCenter, str(n))
        p.end()
        if alpha:
            # PNG at level ~6 (Qt quality 30) keeps it small.
            b = encode(img, "PNG", 30)
            return [b, b, b, b]
        return [encode(img, "JPEG", 85), encode(img, "JPEG", 90), encode(img, "JPEG", 90), encode(img, "JPEG", 95)]

    def var(s, type_id, write):
        s.writeUInt32(type_id); s.writeInt8(0); write(s)

    def text_list(t):
        return (9, lambda s: (s.writeUInt32(1), var(s, 10, lambda s: s.writeQString(t))))

    truth = open(out_path, "w")
    for n in range(lo, hi):
        rng = random.Random(n * 7919 + 17)
        v = item_values(n, rng)
        name = "%06d-%s" % (n, rng.choice(VOCAB))
        ttype, target = target_of(v["kind"], n, name)
        v["name"] = name
        truth.write(json.dumps(v) + "\n")
        d = v["date"]
        values = [
            (F["title"], text_list(v["title"])),
            (F["description"], text_list(v["description"])),
            (F["keywords"], text_list(v["keywords"])),
            (F["notes"], text_list(v["notes"])),
            (F["date"], (16, lambda s, d=d: s << QDateTime(QDate(d[0], d[1], d[2]), QTime(12, 0)))),
            (F["link"], (9, lambda s, src=v["source"]: (s.writeUInt32(1), var(s, 11, lambda s: s.writeQStringList(src))))),
            (F["role"], text_list(v["role"])),
            (F["flag"], text_list(v["flag"])),
        ]
        settings = []
        tiers = picture(n, rng)
        data = QByteArray()
        s = QDataStream(data, QIODevice.OpenModeFlag.WriteOnly)
        s.writeUInt32(0x5A49544D); s.writeUInt32(4); s.writeUInt32(VERSION)
        s.setVersion(VERSION)
        for _ in range(8):
            s.writeInt64(0)
        s.writeQString(ttype); s.writeQString(target); s.writeQString(v["title"][:40])
        s << QFont(); s << QColor(); s << QColor()
        s.writeInt32(0x84); s.writeInt32(1); s.writeInt8(0)
        s.writeQString("standard")
        s.writeUInt32(len(values))
        for key, (tid, w) in values:
            s.writeQString(key); var(s, tid, w)
        s.writeInt8(1)                          # has a picture
        s.writeInt8(1 if n % 3 else 0)          # label shown on two in three
        s.writeUInt32(len(settings))
        for key, (tid, w) in settings:
            s.writeQString(key); var(s, tid, w)
        s.writeQString(None)
        body = bytes(data)
        table = b""
        blob = b""
        at = len(body)
        for t in tiers:
            table += struct.pack(">qq", at, len(t)); blob += t; at += len(t)
        body = body[:12] + table + body[12 + 64:] + blob
        with open(os.path.join(ROOT, "itm", name + ".itm"), "wb") as fh:
            fh.write(body)
    truth.close()
    return hi - lo

def board(names):
    from PyQt6.QtCore import QByteArray, QDataStream, QIODevice, QPointF, QSize
    data = QByteArray()
    s = QDataStream(data, QIODevice.OpenModeFlag.WriteOnly)
    s.setByteOrder(QDataStream.ByteOrder.BigEndian)
    s.setFloatingPointPrecision(QDataStream.FloatingPointPrecision.DoublePrecision)
    s.writeUInt32(0x5A454E56); s.writeUInt32(5); s.writeUInt32(VERSION); s.setVersion(VERSION)
    s.writeQString("")           # background
    s.writeQStringList([])       # route keys
    s.writeQString(""); s.writeQString("")
    s.writeQStringList([])       # playlist keys
    s.writeQString(""); s.writeQString("")
    s.writeDouble(100.0); s.writeDouble(25.0)
    for i, name in enumerate(names):
        s.writeQString(name); s.writeDouble(1.0); s << QSize(-1, -1)
        s << QPointF(260.0 * (i % 50), 260.0 * (i // 50))
    open(os.path.join(ROOT, "env", "board.env"), "wb").write(bytes(data))

if __name__ == "__main__":
    for sub in ("itm", "env"):
        os.makedirs(os.path.join(ROOT, sub), exist_ok=True)
    step = (N + PROCS * 4 - 1) // (PROCS * 4)
    parts = tempfile.mkdtemp()
    jobs = [(lo, min(N, lo + step), os.path.join(parts, "%09d.jsonl" % lo)) for lo in range(0, N, step)]
    with mp.Pool(PROCS) as pool:
        done = sum(pool.map(worker, jobs))
    names = []
    with open(TRUTH, "w") as out:
        for _, _, path in jobs:
            for line in open(path):
                out.write(line)
                if len(names) < PLACED:
                    names.append(json.loads(line)["name"])
            os.remove(path)
    os.rmdir(parts)
    board(names)
    print("wrote", done, "items")
