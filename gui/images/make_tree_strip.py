#!/usr/bin/env python3
"""Draws the tree's status images as one XPM strip of 18 x 18 images:
five JBOD images (a drive shelf), then five SIM images (a controller card),
each in the statuses normal, uninstalled, warning, failed and critical.
The status shows at a glance as a badge: a green dot, a grey ring, an amber
triangle with "!", a red disc with a cross, a dark red disc with a cross."""
import sys

W = H = 18
PALETTE = {
    ' ': 'None', 'k': '#202020', 'g': '#9aa3ad', 'l': '#d9dee3', 'b': '#3b6ea5',
    'G': '#2eaa3f', 'Y': '#f2b705', 'R': '#d8232a', 'D': '#7a0010', 'w': '#ffffff',
    'o': '#8c8c8c',
}


def blank():
    return [[' '] * W for _ in range(H)]


def rect(img, x0, y0, x1, y1, c, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                img[y][x] = c
            elif fill:
                img[y][x] = fill


def jbod_body():
    img = blank()
    rect(img, 0, 1, 15, 12, 'k', 'g')
    for y in (3, 6, 9):  # three drive bays with their lamps
        rect(img, 2, y, 13, y + 1, 'k', 'l')
        img[y][12] = 'b'
    return img


def sim_body():
    img = blank()
    rect(img, 1, 0, 14, 12, 'k', 'b')
    for x in range(3, 13, 2):  # the card's edge connector
        img[13][x] = 'k'
    rect(img, 4, 3, 9, 7, 'k', 'l')  # a chip
    return img


def disc(img, cx, cy, r, c):
    for y in range(H):
        for x in range(W):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1:
                img[y][x] = c


def badge(img, status):
    cx, cy, r = 13, 13, 4
    if status == 0:
        disc(img, cx, cy, r, 'w')
        disc(img, cx, cy, r - 1, 'G')
    elif status == 1:
        disc(img, cx, cy, r, 'o')
        disc(img, cx, cy, r - 2, 'w')
    elif status == 2:
        for row in range(9):
            y = 9 + row
            half = row // 2
            for x in range(cx - half, cx + half + 1):
                img[y][x] = 'Y'
        for y in (12, 13, 14, 16):
            img[y][cx] = 'k'
    else:
        disc(img, cx, cy, r, 'w')
        disc(img, cx, cy, r - 0, 'R' if status == 3 else 'D')
        for d in range(-2, 3):
            img[cy + d][cx + d] = 'w'
            img[cy + d][cx - d] = 'w'


def main(out):
    images = []
    for body in (jbod_body, sim_body):
        for status in range(5):
            img = body()
            badge(img, status)
            images.append(img)
    rows = [''.join(''.join(img[y]) for img in images) for y in range(H)]
    lines = ['/* XPM */', 'static const char* const tree_strip_xpm[] = {',
             f'"{W * len(images)} {H} {len(PALETTE)} 1",']
    lines += [f'"{k} c {v}",' for k, v in PALETTE.items()]
    lines += [f'"{r}",' for r in rows]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
