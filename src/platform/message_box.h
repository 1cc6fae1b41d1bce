// Modal message boxes. Texts and captions are CP932. The real service draws the box inside the
// game window (the dialog layer, answered by mouse and keys); while no window exists it draws
// the box the same way in a small window of its own (startup_box.h), falling back to an SDL
// message box when that window cannot be made, and to stderr when none can be shown. A box with
// only an OK button is also written to stderr. Tests install a scripted responder that records
// every box and answers from a queue.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace platform {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };
enum class MessageIcon { None, Error, Warning, Question, Information };

struct MessageBoxRequest {
  std::string text;     // CP932
  std::string caption;  // CP932
  MessageButtons buttons = MessageButtons::Ok;
  int default_button = 0;  // 0 = first button (OK or Yes), 1 = second (No)
  bool owned = false;      // owned by the main window (false: the desktop or no owner)
  MessageIcon icon = MessageIcon::None;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual MessageAnswer Show(const MessageBoxRequest& request) = 0;
};

// Installs a service (null restores the real one). Returns the previous one.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);
// The window that owned boxes belong to (an SDL_Window*, kept opaque here); null for none.
void SetMessageBoxOwnerWindow(void* sdl_window);

// Records every request; answers with the queued answers in order, then with the default
// button's answer.
class ScriptedMessageBox : public MessageBoxService {
 public:
  MessageAnswer Show(const MessageBoxRequest& request) override;
  void QueueAnswer(MessageAnswer a) { answers_.push_back(a); }
  const std::vector<MessageBoxRequest>& requests() const { return requests_; }
  void Clear() { requests_.clear(); }

 private:
  std::vector<MessageBoxRequest> requests_;
  std::deque<MessageAnswer> answers_;
};

class ScopedMessageBoxFake {
 public:
  ScopedMessageBoxFake() : previous_(SetMessageBoxService(&fake_)) {}
  ~ScopedMessageBoxFake() { SetMessageBoxService(previous_); }
  ScriptedMessageBox& fake() { return fake_; }

 private:
  ScriptedMessageBox fake_;
  MessageBoxService* previous_;
};

}  // namespace platform
