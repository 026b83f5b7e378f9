/*
 * Spins one thread per reported core, at least one, until the destructor sets the shared stop flag
 * and joins them all.
 */
#include "support/busy_cores.h"

#include <algorithm>

BusyCores::BusyCores()
{
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        threads.emplace_back([this] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    }
}

BusyCores::~BusyCores()
{
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
}
