#include "script/runner/sound_statements.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "script/runner/gui_script.h"
#include "sound/sound_manager.h"
#include "sound/stream_channel.h"

SoundChannel SoundChannels[kGameChannelCount] = {};

namespace {

Archive* g_sound_archive = nullptr;

// The whole name last started on channels 0 and 3 when it was longer than their records hold:
// the record keeps it cut, so that the same-name test can tell a long name from another one
// that begins the same way.
std::string g_long_names[kGameChannelCount];

// Whether `name` is what the channel's record says was started last (without regard to case).
// A record that was cleared or changed since no longer matches the whole name kept beside it.
bool IsLastStarted(int32_t channel, const char* name) {
  const SoundChannel& record = SoundChannels[channel];
  char cut[sizeof record.name];
  platform::CopyCp932(cut, sizeof cut, name);
  if (platform::CompareNoCaseCp932(record.name, cut) != 0) return false;
  if (std::strlen(name) <= kMaxChannelSoundName) return true;
  return platform::CompareNoCaseCp932(g_long_names[channel].c_str(), name) == 0;
}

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
  if (channel < 0 || channel >= kGameChannelCount) return false;
  // Any length: only the copies in the records are cut.
  if (!IsValidSoundName(name, SIZE_MAX)) return false;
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
  if (GetChannelState(channel) == 1 && IsLastStarted(channel, name)) return channel;

  StopChannel(channel);
  int32_t level = LevelFor(channel);
  record.state = 0;
  record.level = level;
  std::memset(record.name, 0, sizeof record.name);
  platform::CopyCp932(record.name, sizeof record.name, name);
  if (std::strlen(name) > kMaxChannelSoundName)
    g_long_names[channel] = name;
  else
    g_long_names[channel].clear();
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
