// The demo game's content generator: pictures and sounds, written into three staging folders
// that the build packs into "system.saf", "script.saf" and "sound.saf".
#pragma once

#include <string>

namespace demogen {

// The interface sheet "SYSTEM" into `system_dir`; backgrounds, CG layers, characters and the
// screens' sheets into `script_dir`. False when a file could not be written.
bool WritePictures(const std::string& system_dir, const std::string& script_dir);
// "SUBMIT.WAV" and "CANCEL.WAV" into `system_dir`; bgm/, voice/ and se/ into `sound_dir`.
bool WriteSounds(const std::string& system_dir, const std::string& sound_dir);

}  // namespace demogen
