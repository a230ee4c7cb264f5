// The headless UI layer a test needs for the test window and for keys the
// console poll reads: scripted keys reach the notebook's headless terminal.
#pragma once

// TRUE when the layer stands: 1024 x 768, graphics, the terminal and the
// mouse started, the notebook a headless terminal of 24 x 80.
bool StartHeadlessUi();
// Shuts the test window and the layer and drops the keys not read.
void StopHeadlessUi();
