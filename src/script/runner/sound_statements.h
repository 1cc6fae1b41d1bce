// The game's music, voices and effects by name: a name becomes an Ogg Vorbis file of the sound
// archive ("bgm/", "voice/" or "se/" + name + ".ogg"), the channel's level comes from the
// settings, and what plays is remembered so that a repeated request does nothing and a saved
// game can restart it. The statements WAV, VOI (also "@"), S1A, S1B, S1M, S2A, S2B and S2M,
// the message window's voices, the game run's restore of a loaded scene and the title, extras
// and sound settings screens all play through here.
//
// Game channels: 0 BGM, 1 and 2 effects, 3 voice.
//
// Levels (0..255) from the settings, every division cut toward zero:
//   voice         VoiceVolume x 255 / 100
//   BGM           (BgmVolume x 255 / 100) / 10
//   effects       (SeVolume x 255 / 100) / 10
// and 0 while the channel's switch (EnableVoice, EnableBgm, EnableSe) is off.
//
// Names come from scripts and saves: a name of any length is played when it holds no '/', '\',
// "..", or control character. A refused name plays nothing and changes no record. The records
// keep at most 19 bytes of a BGM or voice name (the channel record) and 30 bytes of a name in
// the scene records, cut at a character boundary: a longer name plays, and a save made while
// it plays restores what the cut name still finds.
#pragma once

#include <cstddef>
#include <cstdint>

class Archive;

constexpr int32_t kBgmChannel = 0;
constexpr int32_t kSe1Channel = 1;
constexpr int32_t kSe2Channel = 2;
constexpr int32_t kVoiceChannel = 3;
constexpr int32_t kGameChannelCount = 4;

// The longest names the records hold: BGM and voices (the channel record), every sound in the
// scene records.
constexpr size_t kMaxChannelSoundName = 19;
constexpr size_t kMaxSeSoundName = 30;

// What was last started on a game channel. Only BGM and voice requests fill it; the names
// stay after the channel has stopped.
struct SoundChannel {
  int32_t state;  // always 0
  int32_t level;  // 0..255, given when it was started
  char name[20];  // NUL-terminated, as passed to PlayBgmOrVoice (without the folder)
};
extern SoundChannel SoundChannels[kGameChannelCount];

// The archive the game's sounds come from: the game start's sound archive ("sound.saf", or
// the folder "script/sound"). Borrowed, not owned: the game start sets it after mounting and
// clears it (null) before closing the archive. While it is null nothing plays.
void SetGameSoundArchive(Archive* archive);
Archive* GetGameSoundArchive();

// Starts `name` + ".ogg": inside `archive` when it is a pack file, otherwise the loose file
// of that name in the archive's folder. Returns PlayOgg's result: the channel, or -1 when
// nothing started (no archive, a channel out of 0..3, a missing or unreadable file).
int32_t PlaySoundFile(const char* name, Archive* archive, int32_t channel, int32_t loop,
                      int32_t rate_ratio, int32_t volume, int32_t pan);

// Plays a BGM (channel 0, looping, "bgm/" + name) or a voice (channel 3, once, "voice/" +
// name) from the game sound archive. A voice is not started while EnableVoice is 0, nor,
// unless `forced`, while skipping (SkipMode, or the skip keys or the right button held); an
// unforced voice always stops the one before it. The piece already playing on the channel
// under the same name (without regard to case) is not restarted. Returns the channel, or -1
// when nothing was started (also for a channel other than 0 and 3, or a refused name).
int32_t PlayBgmOrVoice(int32_t channel, const char* name, int32_t forced);

// Plays the effect "se/" + name on channel 1 or 2, once or looping, after stopping what plays
// there. Returns the channel, or -1 when nothing was started.
int32_t PlaySe(int32_t channel, const char* name, int32_t loop);

// Sets channel 0 (BGM), 3 (voice), or 1 and 2 (effects) to the level of its kind when `on`,
// to silence when not. A channel that plays nothing is left alone. The switches in Settings
// are the caller's.
void SetBgmEnabled(int32_t on);
void SetVoiceEnabled(int32_t on);
void SetSeEnabled(int32_t on);

// The level of each kind from the settings, switch included (0..255).
int32_t BgmLevel();
int32_t VoiceLevel();
int32_t SeLevel();

// Whether `name` may be played on a channel of that kind (see above).
bool IsPlayableSoundName(const char* name, int32_t channel);
