// Places an interleaving of two threads through the simulated driver, not
// by timing: the requests that a test picks stop inside the driver, on the
// threads that sent them, until the test lets each of them go.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "SimCamera.h"

class RequestGate {
 public:
  using Match = std::function<bool(const sim::IoctlCall&)>;

  explicit RequestGate(Match match) : match_(std::move(match)) {
    sim::Driver::Instance().SetRequestHook([this](const sim::IoctlCall& request) {
      if (!match_(request)) return static_cast<DWORD>(ERROR_SUCCESS);
      std::unique_lock lock(mutex_);
      const int number = ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_ || (number < kMaxHeld && released_[number]); });
      return static_cast<DWORD>(ERROR_SUCCESS);
    });
  }
  ~RequestGate() {
    Open();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    sim::Driver::Instance().SetRequestHook(nullptr);
  }
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // Waits until `count` requests have stopped at the gate (1 the first).
  bool WaitHeld(int count, DWORD timeoutMs = 10000) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return held_ >= count; });
  }
  // Lets the request that stopped as the `number`-th go on.
  void Release(int number) {
    std::lock_guard lock(mutex_);
    if (number > 0 && number < kMaxHeld) released_[number] = true;
    changed_.notify_all();
  }
  // Runs `call` on a thread that the gate owns. When the gate goes, it opens
  // before it joins the thread, so a failed check while the thread's request
  // is held ends the test, not the program.
  void Run(std::function<void()> call) { threads_.emplace_back(std::move(call)); }
  // Waits for the thread that Run started as the `number`-th (1 the first).
  void Join(int number) { threads_.at(static_cast<size_t>(number) - 1).join(); }
  // Lets every request go on, now and from now on.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr int kMaxHeld = 64;
  Match match_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool open_ = false;
  bool released_[kMaxHeld] = {};
  std::vector<std::thread> threads_;
};

// A bulk write whose command starts with `code`.
inline RequestGate::Match BulkCommandStartingWith(uint8_t code) {
  return [code](const sim::IoctlCall& request) {
    return request.code == IOCTL_EZUSB_BULK_WRITE && !request.out.empty() && request.out[0] == code;
  };
}
