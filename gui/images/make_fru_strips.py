#!/usr/bin/env python3
"""Draws the SIM detail window's status images: for SIMs, disks, fans and
power supplies one XPM strip each of five 18 x 18 images, in the statuses
normal, uninstalled, warning, failed and critical, with the same badges as
the main window's tree. The window's four status pictures show the same
images, scaled."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tree_strip import H, PALETTE, W, badge, blank, disc, rect, sim_body  # noqa: E402


def disk_body():
    img = blank()
    rect(img, 2, 0, 13, 13, 'k', 'g')  # a drive carrier
    disc(img, 7, 6, 4, 'l')
    img[6][7] = 'k'
    rect(img, 3, 12, 12, 13, 'k', 'b')  # the tray handle
    return img


def fan_body():
    img = blank()
    rect(img, 0, 0, 14, 14, 'k', 'l')
    disc(img, 7, 7, 6, 'g')
    for d in range(-5, 6):  # two blades across
        img[7 + d][7 + d // 2] = 'b'
        img[7 + d // 2][7 - d] = 'b'
    disc(img, 7, 7, 1, 'k')
    return img


def ps_body():
    img = blank()
    rect(img, 0, 1, 15, 13, 'k', 'g')
    for x, y in ((3, 4), (4, 5), (5, 6), (4, 7), (3, 8), (4, 9), (5, 10)):  # a lightning bolt
        img[y][x + 3] = 'Y'
        img[y][x + 4] = 'Y'
    rect(img, 11, 3, 13, 5, 'k', 'l')  # the inlet
    return img


def strip(name, body):
    images = []
    for status in range(5):
        img = body()
        badge(img, status)
        images.append(img)
    rows = [''.join(''.join(img[y]) for img in images) for y in range(H)]
    lines = [f'static const char* const {name}[] = {{', f'"{W * len(images)} {H} {len(PALETTE)} 1",']
    lines += [f'"{k} c {v}",' for k, v in PALETTE.items()]
    lines += [f'"{r}",' for r in rows]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    return lines


def main(out):
    lines = ['/* XPM */']
    for name, body in (('fru_sim_xpm', sim_body), ('fru_disk_xpm', disk_body),
                       ('fru_fan_xpm', fan_body), ('fru_ps_xpm', ps_body)):
        lines += strip(name, body)
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
