#include "platform/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "platform/dialog_host.h"
#include "platform/startup_box.h"
#include "platform/text.h"

namespace platform {
namespace {

std::atomic<MessageBoxService*> g_service{nullptr};
std::atomic<void*> g_owner{nullptr};

MessageAnswer DefaultAnswer(const MessageBoxRequest& r) {
  if (r.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return r.default_button == 1 ? MessageAnswer::No : MessageAnswer::Yes;
}

void WriteToStderr(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

Uint32 SdlIconFlags(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return SDL_MESSAGEBOX_ERROR;
    case MessageIcon::Warning:
      return SDL_MESSAGEBOX_WARNING;
    default:
      return SDL_MESSAGEBOX_INFORMATION;
  }
}

MessageAnswer ShowReal(const MessageBoxRequest& r) {
  std::string text = Cp932ToUtf8(r.text);
  std::string caption = Cp932ToUtf8(r.caption);
  // A notice (an OK box: the errors that end the program among them) is kept on stderr too.
  bool notice = r.buttons == MessageButtons::Ok;
  if (notice) WriteToStderr(caption, text);
  // With a window the box is drawn inside it and the player answers it there.
  MessageAnswer answer = MessageAnswer::Ok;
  if (RunMessageBoxView(r, &answer)) return answer;
  // No window (yet, or any more): the system's box, unless there is no display.
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  bool headless =
      driver && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
  if (!headless) {
    // A window of the box's own, drawn as the boxes in the game's window are.
    if (RunStartupBoxView(r, &answer)) return answer;
    // SDL's own box (X core fonts: Japanese may not show) when even that window cannot be made.
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    if (r.buttons == MessageButtons::Ok) {
      buttons[0] = {
          SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0,
          "OK"};
      count = 1;
    } else {
      Uint32 yes_flags = r.default_button == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
      Uint32 no_flags = (r.default_button == 1 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                        SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      buttons[0] = {yes_flags, 1, "はい"};
      buttons[1] = {no_flags, 2, "いいえ"};
      count = 2;
    }
    SDL_MessageBoxData data{};
    data.flags = SdlIconFlags(r.icon);
    data.window = r.owned ? static_cast<SDL_Window*>(g_owner.load()) : nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int id = -1;
    if (SDL_ShowMessageBox(&data, &id) == 0 && id >= 0) {
      if (id == 0) return MessageAnswer::Ok;
      return id == 1 ? MessageAnswer::Yes : MessageAnswer::No;
    }
  }
  // Nobody can be asked: the question is on stderr and its default is taken.
  if (!notice) WriteToStderr(caption, text);
  return DefaultAnswer(r);
}

}  // namespace

MessageBoxService* SetMessageBoxService(MessageBoxService* service) {
  return g_service.exchange(service);
}

void SetMessageBoxOwnerWindow(void* sdl_window) {
  g_owner.store(sdl_window);
}

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
  if (MessageBoxService* s = g_service.load()) return s->Show(request);
  return ShowReal(request);
}

MessageAnswer ScriptedMessageBox::Show(const MessageBoxRequest& request) {
  requests_.push_back(request);
  if (!answers_.empty()) {
    MessageAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return DefaultAnswer(request);
}

}  // namespace platform
