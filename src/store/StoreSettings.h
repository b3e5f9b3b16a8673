#pragma once

class DataRoot;

// How much of a feed the store keeps, in <root>/tarnel-rss.conf:
//   [store]
//   keep-items=500   of the items no longer in the feed, the newest this many ...
//   keep-days=90     ... or those of this many last days, whichever keeps more
// Every item of the feed's latest copy is kept whatever these say.
struct StoreSettings {
    int keepItems = 500;
    int keepDays = 90;

    // The settings of root; a value that is missing or no whole number from 0 keeps its
    // default.
    static StoreSettings read(const DataRoot& root);
};
