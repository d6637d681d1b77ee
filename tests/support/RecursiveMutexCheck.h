// A recursive mutex watched from a second thread: held after two locks and one
// unlock, free after the second. Every wait is bounded, so a fault fails the
// test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qltest {

// Waits up to limit for done() to hold.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// False when a thread is still blocked at the end: the mutex must then be left
// alive (the threads are detached and keep their own state).
inline bool ExpectRecursiveMutexHolds(std::function<void()> lock, std::function<void()> unlock) {
  struct State {
    std::atomic<int> ownerStep{0};  // 1: locked twice, unlocked once; 2: unlocked again
    std::atomic<bool> release{false};
    std::atomic<bool> contenderHolds{false};
  };
  auto state = std::make_shared<State>();
  const auto limit = std::chrono::milliseconds(10000);

  std::thread owner([state, lock, unlock] {
    lock();
    lock();
    unlock();
    state->ownerStep = 1;
    while (!state->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unlock();
    state->ownerStep = 2;
  });
  if (!WaitFor([&] { return state->ownerStep >= 1; }, limit)) {
    ADD_FAILURE() << "the owner's second lock did not return";
    owner.detach();
    return false;
  }
  std::thread contender([state, lock, unlock] {
    lock();
    state->contenderHolds = true;
    unlock();
  });
  // Still held by the owner: the contender waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(state->contenderHolds) << "one unlock of two freed the mutex";
  state->release = true;
  const bool freed = WaitFor([&] { return state->ownerStep == 2 && state->contenderHolds; }, limit);
  EXPECT_TRUE(freed) << "the mutex stayed held after the second unlock";
  if (!freed) {
    owner.detach();
    contender.detach();
    return false;
  }
  owner.join();
  contender.join();
  return true;
}

}  // namespace qltest
