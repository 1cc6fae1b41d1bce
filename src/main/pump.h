// The frame pump: one call is one frame (messages, menu requests, input, tasks, render).
#pragma once

void PumpFrame();
