#pragma once

// The forecast ticker's movement, in twips. The label scrolls leftwards through a strip of fixed
// width and, once it has left the strip completely, enters again at the strip's right edge.
struct Ticker {
    // The speed the ticker has always had: 5 twips every 5 ms.
    static constexpr int TwipsPerSecond = 1000;
    static constexpr int StripWidth = 4155;
    static constexpr int StartLeft = 2460;
    // Where the label starts again after a new location code has been fetched.
    static constexpr int RestartLeft = 2100;
    // A frame after a longer pause (the machine busy, the program stopped in a debugger) moves
    // the label no further than this many milliseconds would, so it does not jump.
    static constexpr int LongestStepMs = 100;

    // The distance, in whole twips, that `elapsedMs` moves the label, carrying the fraction of a
    // twip left over in `carriedMicroTwips` (thousandths of a twip) to the next frame.
    static constexpr int distance(long long elapsedMs, int& carriedMicroTwips)
    {
        const long long ms = elapsedMs < 0               ? 0
                             : elapsedMs > LongestStepMs ? LongestStepMs
                                                         : elapsedMs;
        const long long microTwips = ms * TwipsPerSecond + carriedMicroTwips;
        carriedMicroTwips = int(microTwips % 1000);
        return int(microTwips / 1000);
    }

    // The label's left edge after moving `distance` twips. The wrap is checked after the move, so
    // a label that just reaches -width jumps to the right edge within the same frame.
    static constexpr int nextLeft(int left, int width, int distance)
    {
        const int moved = left - distance;
        return moved <= -width ? StripWidth : moved;
    }
};
