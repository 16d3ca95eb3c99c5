"""What the analysis measures of a grid cell, shared by the generator and the cell measurer."""


def percent(v):
    return (127 + 100 * int(v)) // 255


def highlight(hist, n):
    """The 99.5 % highlight: the largest c with at most 99.5 % of the n pixels below it."""
    below = n
    for c in range(255, -1, -1):
        below -= hist[c]
        if below * 200 <= 199 * n:
            return c
    return 0
