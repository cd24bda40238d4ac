#pragma once

#include <chrono>
#include <thread>

// The time keeping of the small X clients that the end-to-end tests run beside the saver.
namespace tavik::x11_clients {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tavik::x11_clients
