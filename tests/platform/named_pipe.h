// A named pipe put where a file is expected, and a guard that runs a read of it on a thread:
// a read that waits for a writer is released (by opening and closing the writing end) and
// fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

inline bool MakeNamedPipe(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

template <class Read>
auto WithoutWaitingOn(const std::string& fifo, Read read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the read waited on the named pipe " << fifo;
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);  // the waiting open returns and its reads find the end
  }
  return done.get();
}
