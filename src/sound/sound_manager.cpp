/*
 * Starts and stops sound and keeps it going from a background thread. InitSound clears old state,
 * opens the device, publishes it through SetSoundDevice and then starts a thread that repeats
 * ServicePass until told to stop. ShutdownSound joins that thread before it releases the buffers
 * and the device. The channel calls work on the same channels as the thread, so they take the
 * sound lock before they look at one.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/error.h"
#include "platform/audio.h"
#include "sound/music_player.h"
#include "sound/static_sound.h"
#include "sound/stream_channel.h"

namespace {

// Shared by the main thread and the sound thread.
struct SoundThreadState {
  std::atomic<int32_t> stop{0};
  std::atomic<int32_t> stopped{0};
  std::atomic<int32_t> priority{1};
  std::atomic<uint32_t> passes{0};
};

SoundThreadState g_thread_state;
std::thread g_thread;
std::atomic<bool> g_thread_running{false};
std::atomic<int32_t> g_manual_thread{0};

std::unique_ptr<MusicPlayer> g_music;

// The lock is held for the whole pass, so a main-thread caller inside the lock sees no half-done
// service. Exceptions are caught because one that leaves a std::thread function ends the program;
// a failed pass still counts.
void ServicePass() {
  SoundLockGuard guard;
  try {
    ServiceStaticSounds();
    ServiceStreamChannels();
  } catch (...) {
    DebugLog("sound thread: a service pass failed\n");
  }
  g_thread_state.passes.fetch_add(1);
}

void SoundThreadProc(SoundThreadState* state) {
  // The priority is recorded; raising a thread's priority needs privileges that a game does
  // not have here, so the thread runs at the normal priority.
  while (!state->stop.load()) {
    ServicePass();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  state->stopped.store(1);
}

bool InRange(int32_t channel) {
  return channel >= 0 && channel < kStreamChannelCount;
}

}  // namespace

MusicPlayer* GetMusicPlayer() {
  return g_music.get();
}

int32_t InitSound(void* window, const SoundInitParams& params) {
  if (IsSoundEnabled()) ShutdownSound();
  {
    // ShutdownSound returns early after a silent start, so sounds loaded while silent are cleared
    // here.
    SoundLockGuard lock;
    ClearStaticSounds();
    ResetChannels();
  }
  // Reset before the thread starts: a stop flag left at 1 by the last shutdown would end the new
  // thread at once.
  g_thread_state.stop.store(0);
  g_thread_state.stopped.store(0);
  g_thread_state.passes.store(0);
  g_thread_state.priority.store(params.high_priority ? 2 : 1);

  if (!params.enabled) return 0;
  std::shared_ptr<platform::AudioDevice> device = platform::OpenAudioDevice();
  if (!device) return 0;  // no device: the game runs silent

  int32_t hr = device->SetPrimaryFormat(platform::MakePcmFormat(
      static_cast<uint32_t>(std::max(params.sample_rate, 0)), params.channels, params.bits));
  if (hr != platform::kAudioOk) {
    ShowMessage(false, "DirectSound", "SetPrimaryFormat(%x)", static_cast<unsigned>(hr));
    return hr;
  }
  // From here ShutdownSound has work to do. The error return above leaves sound off and drops the
  // device with its local pointer.
  SetSoundDevice(std::move(device));
  GetSoundDevice()->PlayPrimary();

  if (params.music) {
    g_music = std::make_unique<MusicPlayer>();
    g_music->Init(GetSoundDevice(), nullptr);  // 0 only means that music is unavailable
  }
  (void)window;

  if (!g_manual_thread.load()) {
    g_thread = std::thread(SoundThreadProc, &g_thread_state);
    g_thread_running.store(true);
  }
  return 0;
}

void ShutdownSound() {
  if (!IsSoundEnabled()) return;
  // The holder keeps a raw device pointer, so it goes while the device still exists.
  if (g_music) {
    g_music->StopAll();
    g_music->ReleaseAll();
    g_music.reset();
  }
  if (g_thread_running.load()) {
    // Joined without the sound lock, which the thread may need to finish its pass. For the same
    // reason the caller must not hold the lock, or the join would not return.
    g_thread_state.stop.store(1);
    g_thread.join();  // returns once the thread has set its stopped flag and ended
    g_thread_running.store(false);
  }
  {
    // The game stops its channels before this; whatever is left is released rather than
    // left behind.
    SoundLockGuard lock;
    ReleaseAllChannels();
    ClearStaticSounds();
  }
  GetSoundDevice()->StopPrimary();
  SetSoundDevice(nullptr);
}

void SetMainVolume(int32_t hundredths) {
  if (platform::AudioDevice* d = GetSoundDevice())
    d->SetPrimaryVolume(std::clamp(hundredths, platform::kVolumeSilent, platform::kVolumeFull));
}

int32_t SetChannelVolume(int32_t channel, int32_t hundredths) {
  if (!IsSoundEnabled()) return 1;
  if (!InRange(channel)) return 0;
  SoundLockGuard lock;
  StreamChannel* c = GetChannel(channel);
  if (!c->buffer) return 0;
  c->buffer->SetVolume(std::clamp(hundredths, platform::kVolumeSilent, platform::kVolumeFull));
  return 1;
}

int32_t IsChannelPlaying(int32_t channel) {
  if (!InRange(channel)) return 0;
  SoundLockGuard lock;
  StreamChannel* c = GetChannel(channel);
  return (c->buffer && (c->flags & kChannelPlaying)) ? 1 : 0;
}

int32_t GetChannelState(int32_t channel) {
  if (!InRange(channel)) return 0;
  SoundLockGuard lock;
  StreamChannel* c = GetChannel(channel);
  if (!c->buffer) return 0;
  // Tested first, so a channel that is both playing and fading reports 2.
  if (c->flags & kChannelFading) return 2;
  return (c->flags & kChannelPlaying) ? 1 : 0;
}

void StopChannel(int32_t channel) {
  if (!InRange(channel)) return;
  SoundLockGuard lock;
  StreamChannel* c = GetChannel(channel);
  if (!c->buffer || !(c->flags & kChannelPlaying)) return;
  // SoundStream::Update looks at this flag before its event; the service call below saves waiting
  // for the thread's next pass.
  c->flags |= kChannelStopRequested;
  ServiceStreamChannels();
}

ScopedManualSoundThread::ScopedManualSoundThread() {
  // A count rather than a flag, so nested objects keep the thread off until the last one ends.
  g_manual_thread.fetch_add(1);
}
ScopedManualSoundThread::~ScopedManualSoundThread() {
  g_manual_thread.fetch_sub(1);
}

void RunSoundThreadPass() {
  ServicePass();
}
bool IsSoundThreadRunning() {
  return g_thread_running.load();
}
uint32_t SoundThreadPasses() {
  return g_thread_state.passes.load();
}
