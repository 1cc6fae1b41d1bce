// The name dialog (116, "主人公名変更"): the protagonist's family and given names of the system
// data; and the flag-number dialog (112), where a number from 0 to 2047 is typed in and kept
// between openings.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

constexpr size_t kNameEditLimit = 8;
constexpr int32_t kFlagNumberMax = 2047;

// The number of the flag-number dialog (initially 0); nothing else reads it.
extern int32_t FlagNumber;

// 1 when the names were changed, -1 when cancelled.
int NameChangeDialog();
intptr_t NameChangeDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                              intptr_t lparam);

// 1 closed with the button, -1 cancelled; the number is kept either way.
int FlagNumberDialog();
intptr_t FlagNumberDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                              intptr_t lparam);
