#pragma once

#include <atomic>
#include <thread>
#include <vector>

/** Keeps every core busy at the ordinary priority while it lives, as a compile or a browser tab would. */
class BusyCores {
public:
    BusyCores();
    /** Ends the busy threads. */
    ~BusyCores();

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};
