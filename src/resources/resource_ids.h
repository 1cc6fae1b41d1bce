// The ids of the program's resources: the menu and its commands, the accelerator table, the
// dialogs and their controls.
#pragma once

#include <cstdint>

// Menu 110 and accelerator table 128.
constexpr int kMenuMain = 110;
constexpr int kAcceleratorsMain = 128;

// Commands.
enum : uint32_t {
  kCmdQuit = 40000,            // 終了(&X)
  kCmdFullScreen = 40001,      // Alt+Enter
  kCmdF10 = 40002,             // F10 (nothing; keeps F10 from opening the menu)
  kCmdBackToTitle = 40003,     // タイトルに戻る(&X)
  kCmdDrawNormal = 40004,      // 描画速度: 通常
  kCmdDraw2 = 40005,           // ２倍速
  kCmdDraw4 = 40006,           // ４倍速
  kCmdDraw8 = 40007,           // ８倍速
  kCmdDraw16 = 40008,          // １６倍速
  kCmdDrawAuto = 40009,        // 自動
  kCmdSave = 40010,            // セーブする(&S)
  kCmdLoad = 40011,            // ロードする(&L)
  kCmdStepBackKey = 40012,     // Ctrl+Z
  kCmdVariables = 40013,       // 変数表示
  kCmdFlagNumber = 40014,      // no item and no key
  kCmdSpeedSlow = 40017,       // メッセージ → 表示 → 遅い
  kCmdSpeedNormal = 40018,     // 普通
  kCmdSpeedFast = 40019,       // 速い
  kCmdSpeedFastest = 40020,    // 最速
  kCmdSkipNone = 40021,        // メッセージ → スキップ → しない
  kCmdSkipSlow = 40022,        // 遅い
  kCmdSkipNormal = 40023,      // 普通
  kCmdSkipFast = 40024,        // 速い
  kCmdSkipFastest = 40025,     // 最速
  kCmdSoundSettings = 40027,   // サウンド設定
  kCmdSystemSettings = 40028,  // システム設定
  kCmdNameChange = 40029,      // 名前変更
  kCmdManual = 40030,          // マニュアル
};

// Dialogs.
constexpr int kDialogSaveLoad = 110;
constexpr int kDialogFlagNumber = 112;
constexpr int kDialogSystemSettings = 113;
constexpr int kDialogSoundSettings = 115;
constexpr int kDialogNameChange = 116;
constexpr int kDialogDebug = 117;
constexpr int kDialogVariableList = 118;

// Controls of the save/load dialog 110.
enum : int {
  kIdSlotList = 1021,
  kIdComment = 1023,
  kIdRewrite = 1024,  // 修正
  kIdDelete = 1025,   // 削除(&D)
  kIdThumbnail = 1058,
};

// Flag-number dialog 112.
enum : int { kIdFlagUpDown = 1026, kIdFlagNumber = 1027, kIdFlagOn = 1028, kIdFlagOff = 1029 };

// System settings dialog 113.
enum : int {
  kIdWindowMode = 1028,
  kIdFullScreenMode = 1029,
  kIdSpeedNormal = 1030,
  kIdSpeedFast = 1031,
  kIdRed = 1032,
  kIdGreen = 1033,
  kIdBlue = 1034,
  kIdAlpha = 1035,
  kIdDefaultColour = 1036,
  kIdFont = 1037,
  kIdTextSkip1 = 1043,
  kIdTextSkip2 = 1044,
  kIdColourPreview = 1045,
};

// Sound settings dialog 115.
enum : int {
  kIdVoiceOn = 1046,
  kIdVoiceOff = 1047,
  kIdBgmOn = 1048,
  kIdBgmOff = 1049,
  kIdSeOn = 1050,
  kIdSeOff = 1051,
  kIdMainVolume = 1052,
  kIdBgmVolume = 1053,
  kIdVoiceVolume = 1054,
  kIdSeVolume = 1055,
  kIdVoiceTest = 1056,
  kIdSeTest = 1057,
};

// Name dialog 116.
enum : int { kIdFamilyName = 1061, kIdGivenName = 1062 };

// Debug window 117 and the list dialog 118.
enum : int {
  kIdVarName = 1063,
  kIdVarValue = 1064,
  kIdVarShow = 1065,
  kIdVarChange = 1066,
  kIdLabelName = 1067,
  kIdJump = 1068,
  kIdChr = 1069,
  kIdGrp = 1070,
  kIdWav = 1071,
  kIdS1 = 1072,
  kIdS2 = 1073,
  kIdVarList = 1074,
  kIdChl = 1075,
  kIdSceneFlags = 1076,
  kIdLine = 1077,
  kIdListBox118 = 1071,
};
