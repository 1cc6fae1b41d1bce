/*
 * Holds the shared message settings, starting at twice the base delay.
 */
#include "script/runner/message_speed.h"

int32_t MessageSpeedPercent = 200;
int32_t SkipPageDelay = 600;
uint32_t SettingsChangedBits = 0;
