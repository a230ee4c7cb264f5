/*
 * Starts the headless platform before the layers that draw on it, and on stopping shuts it down
 * last, after the test window and the notebook's terminal are gone.
 */
#include "HeadlessUi_fixture.h"

#include "platform/UIPlatform.h"
#include "platform/headless/Headless.h"
#include "selftest/T3TestGraphics.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"

bool StartHeadlessUi() {
  if (!UIPlatform::InitModule(Headless::Ops(), 1024, 768)) return false;
  Graphics::InitModule();
  if (!Graphics::Initialize() || !ANSITerm::Initialize()) return false;
  Mouse::Initialize();
  // Cleared so that a value left by an earlier test does not carry over.
  MacEnv::Terminated = false;
  EditState::ListConsole = ANSITerm::CreateHeadless(24, 80);
  return true;
}

void StopHeadlessUi() {
  T3TestGraphics::Shutdown();
  T3TestGraphics::InitModule();
  ANSITerm::Close(EditState::ListConsole);
  Graphics::InitModule();
  Headless::ClearSteps();
  UIPlatform::Shutdown();
}
