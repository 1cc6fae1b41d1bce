// The sound manager: the audio device, its primary buffer and the sound thread. Sound starts
// once at program start; from then on the sound thread wakes every 10 ms to refill the
// streamed channels and to look after the static sounds. Every main-thread call that touches
// a channel and every pass of the thread are serialised by the sound lock (recursive).
//
// Volumes travel as hundredths of a decibel (0 full, -10000 silent); the game keeps levels
// 0..255 and converts them with VolumeToDecibels. Channels: 0 BGM, 1 and 2 effects, 3 voice.
//
// With sound switched off, or when no audio device can be opened, nothing is created, the
// thread is not started, every play request fails quietly and the game runs silent.
#pragma once

#include <cstdint>

#include "sound/sound_device.h"

class MusicPlayer;

struct SoundInitParams {
  int32_t enabled = 1;            // 0: sound off
  int32_t sample_rate = 44100;    // primary rate in Hz
  uint16_t channels = 2;          // primary channels
  uint16_t bits = 16;             // primary bits per sample
  int32_t cooperative_level = 2;  // kept for the device; the game passes 2
  int32_t high_priority = 0;      // non-zero: the sound thread asks for the highest priority
  int32_t music = 0;              // non-zero: also build the music holder
};

// Starts sound for the window (an opaque window pointer, may be null). 0 when running or
// running silent; otherwise the failing call's error code after a "DirectSound" message box.
int32_t InitSound(void* window, const SoundInitParams& params);
// Stops the sound thread (and waits for it), stops the primary buffer and releases the
// device. Nothing when sound is off.
void ShutdownSound();
// The primary buffer's volume (hundredths of a decibel); takes no lock.
void SetMainVolume(int32_t hundredths);
// 1 when sound is off (no effect); 0 for channel -1, a channel out of range or one without a
// buffer; otherwise sets the buffer's volume (clamped to -10000..0) and returns 1.
int32_t SetChannelVolume(int32_t channel, int32_t hundredths);
// 1 when the channel has a buffer and is playing.
int32_t IsChannelPlaying(int32_t channel);
// 0 no buffer, 2 fading, else 1 playing / 0 not.
int32_t GetChannelState(int32_t channel);
// Stops a playing channel at once: it is free when this returns.
void StopChannel(int32_t channel);
// The music holder when one was asked for.
MusicPlayer* GetMusicPlayer();

// Tests: while an object of this class lives, InitSound starts no sound thread; the test
// runs the thread's passes itself with RunSoundThreadPass.
class ScopedManualSoundThread {
 public:
  ScopedManualSoundThread();
  ~ScopedManualSoundThread();
  ScopedManualSoundThread(const ScopedManualSoundThread&) = delete;
  ScopedManualSoundThread& operator=(const ScopedManualSoundThread&) = delete;
};
// One pass of the sound thread: static sounds, then the stream channels, inside the lock.
void RunSoundThreadPass();
bool IsSoundThreadRunning();
// Number of passes the sound thread has made since InitSound.
uint32_t SoundThreadPasses();
