// The host's configuration files.
#pragma once

void ReadHostFiles();
