// The sysop's status line on row 25.
#pragma once

// Stores the page in the session record and draws it (pages 1-10).
void DrawStatusLine(int page);
