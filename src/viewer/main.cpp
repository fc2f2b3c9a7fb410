/*
 * Sets up platform and parameters, then runs the viewer.
 */
#include "kit/session/startup.h"
#include "platform/real_platform.h"
#include "viewer/viewer.h"

using namespace dudazir;
using namespace moxnews;

int main(int argc, char** argv) {
  InstallRealPlatform();
  SetProgramParams(argc, argv);
  // Never returns; a normal run ends in EndProgram(0).
  ViewerMain();
}
