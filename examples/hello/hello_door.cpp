// The smallest door worth running: it greets the caller by name, says how
// much time is left, waits for a key and goes back to the BBS.
//
//   hello_door /D=<drop file or its directory>     (or /B /P /N)
//   hello_door /L      anywhere, with no drop file: the sysop is the caller
#include <dudazir/dudazir.h>

// Every call and type of the kit is in namespace dudazir.
using namespace dudazir;

int main(int argc, char** argv) {
  StartDoor(argc, argv);  // the real platform and the kit's defaults
  SetDoorVersion("1.0");
  ParseCommandLine();  // opens the caller's line; /? shows the help
  ReadHostFiles();     // the session record: who is calling
  WriteNodeActivity("Saying hello");

  ClearScreen();
  WriteLineColour(PcColour::kBlack, PcColour::kYellow, 0, "Hello, @USERFIRST@, and welcome to @BOARDNAME@!");
  WriteLineColour(PcColour::kBlack, PcColour::kLightGrey, 0, "You have @TIMELEFT@ minutes left today.");
  // What the caller's record says, read from it directly. The format's own
  // text keeps its colour codes; the city (the caller's text) is shown as it
  // stands, whatever codes it may hold.
  const ShortString city = CallerRecord().Str(ExitInfo::location);
  if (!city.empty()) EmitFormat("@X0BGreetings to {}!\r\n", city);
  WriteColour(PcColour::kBlack, PcColour::kLightCyan, 0, "Press any key to return to the board...");
  GetKey();  // a lost carrier, the time limit or the sysop ends the door in here
  EmitText("\r\n");

  CloseSession();  // the session record goes back to the host
  EndProgram(0);
}
