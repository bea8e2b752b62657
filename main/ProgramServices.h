#pragma once
// What the program block plugs into the main window: the dialog service for its questions, the
// launch routine and the disk units. Tests plug the same to drive the window as the program does.

namespace kvr::mainprog {

class TForm1;

void connectProgramServices(TForm1& form);

} // namespace kvr::mainprog
