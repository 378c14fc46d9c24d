"""What the test media hold, read independently of the program: the frame number drawn into
each picture's pixels (scripts/gen-fixtures.sh: the top half is a row of 16 blocks, 20 pixels
wide on the 320-pixel picture, block k white when bit k of the number is set; luma at the
block's centre, threshold 128), pictures decoded by ffmpeg, and the comparison of a picture on
the screen with one decoded from the file."""

import subprocess

from desktop import Image, StepFailed

BLOCKS = 16


def decode_gray(path, first_only=False):
    """The pictures of the file's first video stream in display order, as 8-bit luma rows:
    (width, height, [bytes per picture])."""
    size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                           "-of", "csv=p=0:s=x", path], capture_output=True, text=True, timeout=60)
    if size.returncode != 0 or "x" not in size.stdout:
        raise StepFailed(f"ffprobe cannot read {path}: {size.stderr.strip()}")
    w, h = (int(v) for v in size.stdout.split()[0].split("x")[:2])
    argv = ["ffmpeg", "-hide_banner", "-v", "error", "-threads", "1", "-i", path, "-map", "0:v:0", "-fps_mode",
            "passthrough"]
    if first_only:
        argv += ["-frames:v", "1"]
    r = subprocess.run(argv + ["-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"], capture_output=True, timeout=120)
    if r.returncode != 0:
        raise StepFailed(f"ffmpeg cannot decode {path}: {r.stderr.decode(errors='replace').strip()}")
    n = w * h
    return w, h, [r.stdout[i:i + n] for i in range(0, len(r.stdout) - n + 1, n)]


def number_in(luma_at, width, height):
    """The frame number drawn into a picture whose luma luma_at(x, y) gives, for a picture
    shown width x height."""
    n = 0
    for k in range(BLOCKS):
        x = int((20 * k + 10) * width / 320)
        y = int(60 * height / 240)
        if luma_at(x, y) > 128:
            n |= 1 << k
    return n


def frame_numbers(path):
    """The numbers of every picture of the file, in display order."""
    w, h, pictures = decode_gray(path)
    return [number_in(lambda x, y, p=p: p[y * w + x], w, h) for p in pictures]


def grid(luma_at, width, height, cols=32, rows=24):
    """Mean luma of a cols x rows grid of cells: a signature that survives scaling."""
    out = []
    for j in range(rows):
        y0, y1 = j * height // rows, (j + 1) * height // rows
        for i in range(cols):
            x0, x1 = i * width // cols, (i + 1) * width // cols
            # Cells shrink by a pixel each side: the scaled picture's edges blur into them.
            xs = range(x0 + 1, max(x0 + 2, x1 - 1))
            ys = range(y0 + 1, max(y0 + 2, y1 - 1))
            total = sum(luma_at(x, y) for y in ys for x in xs)
            out.append(total / (len(xs) * len(ys)))
    return out


def first_picture(path):
    """The file's first picture as (luma function, width, height)."""
    w, h, pictures = decode_gray(path, first_only=True)
    if not pictures:
        raise StepFailed(f"{path} has no picture")
    p = pictures[0]
    return (lambda x, y: p[y * w + x]), w, h


def first_picture_grid(path):
    return grid(*first_picture(path))


def screen_picture(image: Image, rect):
    """The luma function and size of the picture at rect of a screenshot."""
    x0, y0, w, h = rect
    return (lambda x, y: image.luma(x0 + x, y0 + y)), w, h


def grid_distance(a, b):
    """Mean absolute difference of two signatures, in luma steps."""
    return sum(abs(p - q) for p, q in zip(a, b)) / len(a)


def aspect(path):
    """The shown width over the height of the file's first video stream."""
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                        "stream=width,height,sample_aspect_ratio", "-of", "default=nw=1", path],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise StepFailed(f"ffprobe cannot read {path}: {r.stderr.strip()}")
    v = {}
    for line in r.stdout.split():
        if "=" in line:
            v.setdefault(*line.split("=", 1))
    sar = v.get("sample_aspect_ratio", "1:1")
    num, den = (int(s) for s in sar.split(":")) if ":" in sar and not sar.startswith("0") else (1, 1)
    return int(v["width"]) * num / (int(v["height"]) * den)


def stream_count(path):
    """How many streams the file holds, as ffprobe counts them."""
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=index", "-of", "csv=p=0", path],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise StepFailed(f"ffprobe cannot read {path}: {r.stderr.strip()}")
    return len(r.stdout.split())
