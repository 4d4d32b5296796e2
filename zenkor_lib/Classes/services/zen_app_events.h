// The framework's hooks of the application's background and foreground events.
#pragma once

/// Runs when the game has gone to the background (after the frame loop stopped); does nothing.
void __doMyBGEvent();
/// Runs when the game is back in the foreground: the promotion dialog and the periodic
/// refresh of the device report.
void __doMyFGEvent();
