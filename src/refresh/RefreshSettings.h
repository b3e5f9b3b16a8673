#pragma once

#include "refresh/RefreshScheduler.h"

#include <chrono>

class DataRoot;

// How saved feeds are refreshed, in <root>/tarnel-rss.conf:
//   [refresh]
//   interval=60        minutes between two refreshes of a feed; at least 5; 0: only when asked
//   [notify]
//   new-items=true     a desktop notice when a refresh brought new items
struct RefreshSettings {
    std::chrono::minutes interval = RefreshScheduler::Settings().interval;
    bool notifyNewItems = true;

    static RefreshSettings read(const DataRoot& root);

    RefreshScheduler::Settings schedule() const;
};
