// The loopback proxy of the network tests as a program of its own, for the
// Windows programs under Wine (tools/windows-tests.sh):
//
//   stall_proxy TARGET_PORT SILENCE_AFTER_BYTES
//
// Prints its port, then "silent" once the connections have gone silent, and
// runs until it is ended.

#include "support/StallProxy.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stall_proxy TARGET_PORT SILENCE_AFTER_BYTES\n");
        return 2;
    }
    talviron::testing::StallProxy proxy(std::stoi(argv[1]));
    proxy.silenceAfter(std::stoull(argv[2]));
    std::printf("%d\n", proxy.port());
    std::fflush(stdout);
    while (!proxy.struck())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("silent\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
