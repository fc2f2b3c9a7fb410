#include "kit/session/host_files.h"

#include "kit/session/host_state.h"

void ReadHostFiles() { Host.HostFilesLoaded = true; }
