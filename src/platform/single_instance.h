// One running copy per user: "a window of this class already exists" becomes a claim on an
// abstract Unix socket named after the window class and the user. The claim lasts until it is
// released or the process ends (the system frees the name with the process).
#pragma once

#include <string>

namespace platform {

// Claims the name for this process. False when another claim holds it (another copy runs);
// true also when this process holds it already.
bool ClaimSingleInstance(const std::string& class_name);
// Gives the claim up (nothing when none is held).
void ReleaseSingleInstance();

// The claim's socket also takes a request from a later copy to show the running copy's window:
// the later copy connects to it (AskRunningCopyToShow: true when a running copy took the
// request), and a thread of the claim's own notes it for TakeShowRequest, which the running
// copy asks on its main thread (true once per request).
bool AskRunningCopyToShow(const std::string& class_name);
bool TakeShowRequest();

// The socket name used for a class (without the leading NUL of the abstract namespace).
std::string SingleInstanceName(const std::string& class_name);
// Tests: a word added to every name, so that test processes running side by side (and a game
// running on the same machine) never see each other. Empty restores the plain names.
void SetSingleInstanceScope(const std::string& scope);

// Holds a claim of its own, independent of ClaimSingleInstance (tests use it to stand for
// "another copy").
class InstanceClaim {
 public:
  explicit InstanceClaim(const std::string& class_name);
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
