// Start-up's wiring of the main window's menu: the accelerator translation and the command
// handler in the frame pump's and the window's hooks, and every menu action that opens a
// dialog or a screen of the game.
#pragma once

void InstallMenuActions();
