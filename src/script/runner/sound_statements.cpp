#include "script/runner/sound_statements.h"

#include <cstring>
#include <string>
#include <string_view>

#include "main/core/error.h"
#include "main/core/input.h"
#include "main/core/settings.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "script/runner/gui_script.h"
#include "sound/sound_manager.h"
#include "sound/stream_channel.h"

SoundChannel SoundChannels[kGameChannelCount] = {};

namespace {

Archive* g_sound_archive = nullptr;

// Held input that means the player is skipping: the right button and the skip keys.
constexpr InputBits kSkipHeldBits = kInputRightButton | kInputLeftShift | kInputRightShift;

bool IsSkipping() {
  return SkipMode != 0 || (InputHeld & kSkipHeldBits) != 0;
}

int32_t LevelFor(int32_t channel) {
  return channel == kBgmChannel ? BgmLevel() : channel == kVoiceChannel ? VoiceLevel() : SeLevel();
}

// Sets a playing channel to `level`; a channel without a buffer is left alone.
void ApplyLevel(int32_t channel, int32_t level) {
  SetChannelVolume(channel, VolumeToDecibels(level));
}

}  // namespace

void SetGameSoundArchive(Archive* archive) {
  g_sound_archive = archive;
}

Archive* GetGameSoundArchive() {
  return g_sound_archive;
}

int32_t BgmLevel() {
  return Settings.EnableBgm ? TenthLevelFromPercent(Settings.BgmVolume) : 0;
}

int32_t VoiceLevel() {
  return Settings.EnableVoice ? LevelFromPercent(Settings.VoiceVolume) : 0;
}

int32_t SeLevel() {
  return Settings.EnableSe ? TenthLevelFromPercent(Settings.SeVolume) : 0;
}

bool IsPlayableSoundName(const char* name, int32_t channel) {
  size_t limit = channel == kBgmChannel || channel == kVoiceChannel ? kMaxChannelSoundName
                 : channel == kSe1Channel || channel == kSe2Channel ? kMaxSeSoundName
                                                                    : 0;
  if (!limit || !IsValidSoundName(name, limit)) return false;
  // '.' is never a trail byte, so a byte search is exact.
  return std::strstr(name, "..") == nullptr;
}

int32_t PlaySoundFile(const char* name, Archive* archive, int32_t channel, int32_t loop,
                      int32_t rate_ratio, int32_t volume, int32_t pan) {
  if (!name || !*name || !archive) return -1;
  if (channel < 0 || channel >= kGameChannelCount) return -1;
  std::string file = std::string(name) + ".ogg";
  if (const char* folder = GetArchiveFolder(archive)) {
    // The sound folder: the loose file below it, opened without an archive.
    std::string path = std::string(folder) + "/" + file;
    return PlayOgg(nullptr, path.c_str(), channel, loop, rate_ratio, volume, pan);
  }
  return PlayOgg(archive, file.c_str(), channel, loop, rate_ratio, volume, pan);
}

int32_t PlayBgmOrVoice(int32_t channel, const char* name, int32_t forced) {
  if (channel != kBgmChannel && channel != kVoiceChannel) return -1;
  if (!IsPlayableSoundName(name, channel)) {
    DebugLog("sound name refused: '%s'\n", name ? name : "");
    return -1;
  }
  SoundLockGuard lock;
  if (channel == kVoiceChannel) {
    if (!Settings.EnableVoice) {
      StopChannel(kVoiceChannel);
      return -1;
    }
    if (!forced) {
      StopChannel(kVoiceChannel);
      if (IsSkipping()) return -1;
    }
  }
  SoundChannel& record = SoundChannels[channel];
  if (GetChannelState(channel) == 1 && platform::CompareNoCaseCp932(record.name, name) == 0)
    return channel;

  StopChannel(channel);
  int32_t level = LevelFor(channel);
  record.state = 0;
  record.level = level;
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name, std::strlen(name));  // at most 19 bytes: checked above
  std::string file = (channel == kVoiceChannel ? "voice/" : "bgm/") + std::string(name);
  return PlaySoundFile(file.c_str(), g_sound_archive, channel, channel == kBgmChannel ? 1 : 0,
                       kRateRatioUnity, VolumeToDecibels(level), 0);
}

int32_t PlaySe(int32_t channel, const char* name, int32_t loop) {
  if (channel != kSe1Channel && channel != kSe2Channel) return -1;
  if (!IsPlayableSoundName(name, channel)) {
    DebugLog("sound name refused: '%s'\n", name ? name : "");
    return -1;
  }
  SoundLockGuard lock;
  StopChannel(channel);
  std::string file = "se/" + std::string(name);
  return PlaySoundFile(file.c_str(), g_sound_archive, channel, loop ? 1 : 0, kRateRatioUnity,
                       VolumeToDecibels(SeLevel()), 0);
}

void SetBgmEnabled(int32_t on) {
  ApplyLevel(kBgmChannel, on ? TenthLevelFromPercent(Settings.BgmVolume) : 0);
}

void SetVoiceEnabled(int32_t on) {
  ApplyLevel(kVoiceChannel, on ? LevelFromPercent(Settings.VoiceVolume) : 0);
}

void SetSeEnabled(int32_t on) {
  int32_t level = on ? TenthLevelFromPercent(Settings.SeVolume) : 0;
  ApplyLevel(kSe1Channel, level);
  ApplyLevel(kSe2Channel, level);
}
