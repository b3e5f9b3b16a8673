#pragma once

// The forecast ticker's movement, in twips. The label scrolls leftwards through a strip of fixed
// width and, once it has left the strip completely, enters again at the strip's right edge.
struct Ticker {
    static constexpr int Step = 5;
    static constexpr int StripWidth = 4155;
    static constexpr int StartLeft = 2460;
    // Where the label starts again after a new location code has been fetched.
    static constexpr int RestartLeft = 2100;

    // The label's left edge after one tick. The wrap is checked after the move, so a label that
    // just reaches -width jumps to the right edge within the same tick.
    static constexpr int nextLeft(int left, int width)
    {
        const int moved = left - Step;
        return moved <= -width ? StripWidth : moved;
    }
};
